#pragma once
// The advertising interface of the platform, as the ad controller uses it. An implementation
// is an ad network (the demo network ships with the game; tests script their own).
//
// Threads. Every call below is made on the frame loop. Every event and result callback is
// delivered on a thread of the network's own, never on the frame loop, so a handler may only
// record what happened (atomic flags, counters) or hand work to ExecuteInUpdate. A handler is
// a plain std::function member: assign it before the Load/Show call that can raise it; the
// network reads it on its thread after that call. After Destroy() an object raises nothing
// more that has not already started.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KorvanMobileAds {

struct AdError {
    int code = 0;
    std::string message;
};

struct Reward {
    std::string type;
    double amount = 0.0;
};

// A plain request: this game asks for no targeting, keywords or extras.
struct AdRequest {};

enum class TagForChildDirectedTreatment { Unspecified, True, False };

struct RequestConfiguration {
    TagForChildDirectedTreatment tagForChildDirectedTreatment = TagForChildDirectedTreatment::Unspecified;
    std::vector<std::string> testDeviceIds;
};

enum class AdapterState { NotReady, Ready };

struct AdapterStatus {
    std::string name;
    AdapterState state = AdapterState::NotReady;
    std::string description;
};

// What Initialize reports: one entry per mediation adapter.
struct InitializationStatus {
    std::vector<AdapterStatus> adapters;
};

struct AdSize {
    int width = 320;
    int height = 50;
    static AdSize Banner() { return {320, 50}; }
};

enum class AdPosition { Top, Bottom };

class BannerView {
public:
    virtual ~BannerView() = default;
    std::function<void()> OnBannerAdLoaded;
    std::function<void(const AdError&)> OnBannerAdLoadFailed;

    virtual void LoadAd(const AdRequest& request) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Destroy() = 0;
};

class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    std::function<void()> OnAdLoaded;
    std::function<void(const AdError&)> OnAdFailedToLoad;
    std::function<void(const AdError&)> OnAdFailedToShow;
    std::function<void()> OnAdClosed;

    virtual void LoadAd(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;  // any thread
    virtual void Show() = 0;
    virtual void Destroy() = 0;
};

class RewardedAd {
public:
    virtual ~RewardedAd() = default;
    std::function<void()> OnAdLoaded;
    std::function<void(const AdError&)> OnAdFailedToLoad;
    std::function<void(const AdError&)> OnAdFailedToShow;
    std::function<void()> OnAdClosed;
    std::function<void(const Reward&)> OnUserEarnedReward;

    virtual void LoadAd(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;  // any thread
    virtual void Show() = 0;
    virtual void Destroy() = 0;
};

// Delivered already loaded by AdSdk::LoadRewardedInterstitialAd.
class RewardedInterstitialAd {
public:
    virtual ~RewardedInterstitialAd() = default;
    std::function<void()> OnAdFullScreenContentOpened;
    std::function<void()> OnAdFullScreenContentClosed;
    std::function<void(const AdError&)> OnAdFullScreenContentFailed;

    virtual void Show(std::function<void(const Reward&)> onUserEarnedReward) = 0;
    virtual void Destroy() = 0;
};

using RewardedInterstitialLoadCallback =
    std::function<void(std::shared_ptr<RewardedInterstitialAd> ad, std::optional<AdError> error)>;

class AdSdk {
public:
    virtual ~AdSdk() = default;

    virtual void SetiOSAppPauseOnBackground(bool pause) = 0;
    virtual void SetRequestConfiguration(const RequestConfiguration& configuration) = 0;
    virtual void Initialize(std::function<void(const InitializationStatus&)> onComplete) = 0;

    // Runs action on the frame loop at the next RunPendingActions (any thread may post).
    virtual void ExecuteInUpdate(std::function<void()> action) = 0;
    // Called once per frame on the frame loop by the network's client (the ad controller).
    virtual void RunPendingActions() = 0;

    virtual std::shared_ptr<BannerView> CreateBannerView(const std::string& adUnitId, AdSize size,
                                                         AdPosition position) = 0;
    virtual std::shared_ptr<InterstitialAd> CreateInterstitialAd(const std::string& adUnitId) = 0;
    virtual std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId) = 0;
    // Exactly one of ad and error is set when the callback runs.
    virtual void LoadRewardedInterstitialAd(const std::string& adUnitId, const AdRequest& request,
                                            RewardedInterstitialLoadCallback callback) = 0;
};

}  // namespace KorvanMobileAds
