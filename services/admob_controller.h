#pragma once
// Drives the ad network for the four kinds of advertisement (banner, interstitial, rewarded,
// rewarded interstitial): keeps one of each loaded, reloads after every show and after failed
// loads with a bounded back-off, keeps a minimum gap between interstitials, and reports each
// show to its caller through the caller's callback lists.
//
// It sits on the service hub's object (or below it) and lives for the whole run. The network
// delivers its events on a thread of its own: the handlers only raise the atomic hand-over
// flags and change the failure counts; the frame step (Update) acts on them, and only while
// the game is not waiting behind the connectivity overlay: a close that arrives offline
// reaches the game on the first frame after it, or, while the overlay shows, on the first
// frame after the overlay has gone. Reloads asked for after a failed load wait for the network.
//
// One full-screen ad at a time. From the moment an interstitial, rewarded or rewarded
// interstitial ad is shown until its outcome has been handed over to its caller, no other
// full-screen ad is shown (such a request is answered as if no ad were ready) and the game
// clock is held, as a phone stops the game while an ad covers it. So every hand-over belongs
// to the request whose ad produced it, each caller's lists run once, never while their ad is
// still on screen, and the game does not move on (an offer's countdown, say) before it hears
// the outcome. Events of an ad object that is not the one on screen are dropped.
//
// Installed for the bridge with
//     AdServices::Provide([] { return AdmobController::instance(); });
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/callback_list.h"
#include "engine/component.h"
#include "services/ad_sdk.h"
#include "services/ad_service.h"

namespace KorvanMobileAds {

class DemoAdNetwork;
class VastAdNetwork;

// Lets the network's thread find out whether the controller is still there, and lets the
// controller wait, when it goes away, for a handler that is already running to finish.
class AdHandlerGate {
public:
    // True when the handler may run; pair every true with Leave().
    bool Enter();
    void Leave();
    // After Close returns no handler is running and none will start.
    void Close();
    bool IsClosed() const { return closed_.load(); }

private:
    std::atomic<int> inflight_{0};
    std::atomic<bool> closed_{false};
};

class AdmobController;

// What a handler given to the network reaches the controller through. It is never freed (it
// is a few bytes per controller ever made), so a handler can hold a plain pointer to it and
// stay small enough for std::function to keep without allocating, and a handler that runs
// after the controller has gone finds the gate closed.
struct AdHandlerLink {
    AdHandlerGate gate;
    AdmobController* controller = nullptr;
};

class AdmobController final : public engine::Component, public AdService {
public:
    // The first controller created; a later one never replaces a live one.
    static AdmobController* instance();

    // --- settings (ad unit ids of the demo network unless the scene sets others)
    std::string bannerId = "demo-banner";
    std::string interstitialId = "demo-interstitial";
    std::string rewardedInterstitialId;
    std::string rewardedVideoId = "demo-rewarded";
    std::string nativeId;
    std::string testDeviceId = "HEPTAD-DESKTOP";

    // The network to drive. When nothing is set before the first frame the controller makes
    // its own demo network (see DemoNetwork()).
    std::shared_ptr<AdSdk> sdk;

    // --- the ads and the callers' lists
    std::shared_ptr<BannerView> bannerView;
    std::shared_ptr<InterstitialAd> interstitial;
    std::shared_ptr<RewardedInterstitialAd> rewardedInterstitialAd;
    std::shared_ptr<RewardedAd> rewardedVideo;
    engine::CallbackListPtr onRewardedComplete;
    engine::CallbackListPtr onRewardClose;
    engine::CallbackListPtr onInterstitialClose;
    engine::CallbackListPtr onRewardInterstitialClose;
    engine::CallbackListPtr onRewardedInterstitialComplete;

    float lastTimeShowAds = 0.f;  // frame-clock time the interstitial gap counts from

    // --- hand-over flags and counters, shared with the network's thread
    std::atomic<bool> bannerLoaded{false};
    std::atomic<bool> isinterstitialclosed{false};
    std::atomic<bool> isrewardclose{false};
    std::atomic<bool> isrewardcompleted{false};
    std::atomic<bool> isrewardinterclose{false};
    std::atomic<bool> rewardedInterstitialEarned{false};
    std::atomic<bool> initialized{false};
    std::atomic<bool> retryFailedLoads{false};  // scene setting: false never retries a failed load
    static constexpr float kReloadSeconds = 20.f;
    static constexpr int kMaxRetryCount = 10;
    std::atomic<int> currentRetryBanner{0};
    std::atomic<int> currentRetryRewardedVideo{0};
    std::atomic<int> currentRetryInterstitial{0};
    std::atomic<int> currentRetryRewardInterstitial{0};
    std::atomic<bool> interstitialFailedToLoad{false};
    std::atomic<bool> rewardedVideoFailedToLoad{false};
    bool startShow = false;                // an interstitial has been shown in this run
    std::atomic<int> retriesScheduled{0};  // reloads scheduled after failed loads, for reports

    // --- preference-backed values ("OpenAdsOnAwake" 0 and "TimeShowAdDefault" 45 when absent)
    int OpenAdsOnAwake() const;
    float TimeShowAdDefault() const;

    // --- operations
    void InitializeAds();
    void HandleInitCompleteAction(const InitializationStatus& initstatus);
    void SetAdsData(float interstitialGapSeconds, int openAdsOnAwake);
    bool InterstitialGapPassed() override;
    AdRequest CreateAdRequest() const { return AdRequest{}; }
    void LoadBanner();
    void LoadInterstitial();
    void LoadRewardedVideo();
    void LoadRewardedInterstitial();
    bool IsBannerAvailable() const;
    bool IsInterstitialAvailable() override;
    bool IsRewardInterstitialAvailable() const;
    bool IsRewardVideoAvailable() const;
    bool ShowBanner() override;
    void HideBanner() override;
    bool ShowInterstitial(engine::CallbackListPtr onCloseEvent) override;
    bool ShowRewarded(engine::CallbackListPtr onCompletedEvent, engine::CallbackListPtr onCloseEvent) override;
    bool ShowRewardedInterstitialAd(engine::CallbackListPtr onCompletedEvent, engine::CallbackListPtr onCloseEvent);

    // --- network event handlers (on the network's thread unless noted)
    void BannerLoadSucceeded();                   // frame loop (handed over)
    void BannerLoadFailed(const AdError& error);  // frame loop (handed over)
    void InterstitialLoaded();
    void InterstitialFailed(const AdError& error);
    void InterstitialClosed();
    void RewardedVideoLoaded();
    void RewardedVideoFailed(const AdError& error);
    void RewardOnAdFailedToShow(const AdError& error);
    void OnAdClosed();
    void RewardOnUserEarnedReward(const Reward& reward);

    // A full-screen ad is on screen or its outcome waits for the hand-over (frame loop).
    bool FullScreenBusy() const { return onScreen_ != FullScreenKind::None; }

    // The demo network when that is what the controller drives (the front ends draw its
    // cards), else none.
    DemoAdNetwork* DemoNetwork() const;
    // The VAST network when that is what the controller drives (its player draws its ads), else none.
    VastAdNetwork* VastNetwork() const;

    AdmobController();
    ~AdmobController() override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    enum class FullScreenKind { None, Interstitial, Rewarded, RewardedInterstitial };

    float Now() const;
    // An ad's outcome is raised and the connectivity overlay holds it back.
    bool HandOverWaiting() const;
    // Marks the ad with that serial as on screen and holds the game clock (frame loop).
    void BeginFullScreen(FullScreenKind kind, std::uint64_t serial);
    // The outcome of the ad on screen has been handed over: lets the game clock go.
    void EndFullScreen();
    // True (and logs) when the ad with this serial is not the one on screen: its event is stale.
    bool Stale(std::uint64_t serial, const char* what) const;
    // True once for the close (or show failure) of the ad on screen: a stale or repeated
    // report is dropped (network's thread).
    bool FirstEnd(std::uint64_t serial, const char* what);
    void RewardedInterstitialRetry();
    // The outcome of a rewarded kind's ad, once its close is raised (frame loop): the lists are
    // taken, the ad on screen is over, and the complete list runs when that very ad's reward
    // was earned (`rewarded`), the close list otherwise.
    void HandOverReward(FullScreenKind kind, std::atomic<bool>& rewarded, engine::CallbackListPtr& onComplete,
                        engine::CallbackListPtr& onClose);
    void Shutdown();
    // Handlers for the network, of the per-load ads: (serial, the event's arguments).
    void OnInterstitialLoaded(std::uint64_t serial);
    void OnInterstitialFailedToLoad(std::uint64_t serial, const AdError& error);
    void OnInterstitialClosed(std::uint64_t serial);
    void OnInterstitialFailedToShow(std::uint64_t serial, const AdError& error);
    void OnReloadInterstitial(std::uint64_t serial);
    void OnRewardedLoaded(std::uint64_t serial);
    void OnRewardedFailedToLoad(std::uint64_t serial, const AdError& error);
    void OnRewardedFailedToShow(std::uint64_t serial, const AdError& error);
    void OnRewardedClosed(std::uint64_t serial);
    void OnRewardEarned(std::uint64_t serial, const Reward& reward);
    void OnReloadRewarded(std::uint64_t serial);
    template <auto Method, class... Args>
    friend struct AdHandler;

    AdHandlerLink* link_;

    FullScreenKind onScreen_ = FullScreenKind::None;
    bool clockHeld_ = false;
    // Every ad object gets a serial when it is made (or delivered); the one on screen is
    // named here, for the network's thread to check its events against. 0 is none.
    std::uint64_t nextSerial_ = 1;
    std::uint64_t interstitialSerial_ = 0;
    std::uint64_t rewardedSerial_ = 0;
    std::uint64_t rewardedInterstitialSerial_ = 0;
    std::atomic<std::uint64_t> onScreenSerial_{0};
    std::atomic<std::uint64_t> rewardEarnedSerial_{0};  // the ad whose reward was earned last
    std::atomic<std::uint64_t> endedSerial_{0};         // the ad whose end was reported last
};

}  // namespace KorvanMobileAds
