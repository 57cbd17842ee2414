#pragma once
// The ad network the game ships with: a stand-in for a real one that serves the game's own
// "house" cards. It behaves like a real network where the ad controller can tell: loads take
// time and may not fill (and never fill when asked for while the device is offline: the
// reachability query is read when the load is asked for), shows may fail, and every event
// arrives on a thread of its own (in the browser, which has no threads, from the frame pump:
// services/background_work.h).
//
// A shown interstitial or rewarded ad is a full-screen card, the banner a strip at the bottom;
// a front end draws them from Card()/BannerOnScreen() and forwards the player's choice with
// Close(), Skip() or WatchToEnd(). Left alone, a card plays for its length and then (with
// autoClose) closes itself, a rewarded one after granting the reward, so a headless run never
// waits on a player who is not there.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/ad_sdk.h"
#include "services/background_work.h"

namespace KorvanMobileAds {

struct DemoAdSettings {
    float initSeconds = 0.05f;          // until Initialize reports (real seconds)
    float loadSeconds = 0.5f;           // until a load fills or fails
    float fillRate = 1.f;               // chance that a load fills, 0..1
    bool failToLoad = false;            // every load fails
    bool failToShow = false;            // every show fails
    float interstitialSeconds = 5.f;    // length of an interstitial card
    float rewardedSeconds = 15.f;       // length of a rewarded card (the reward needs all of it)
    float skippableAfterSeconds = 2.f;  // Skip() works from then on
    bool autoClose = true;              // a card closes itself at its end
    double rewardAmount = 1.0;
    std::uint32_t seed = 0x5eed;
    std::vector<AdapterStatus> adapters{{"HeptadDemoNetwork", AdapterState::Ready, "house ads"}};
};

enum class DemoAdKind { None, Banner, Interstitial, Rewarded, RewardedInterstitial };

// What is on screen, for the front end to draw.
struct DemoAdCard {
    DemoAdKind kind = DemoAdKind::None;  // None: no card
    std::string adUnitId;
    float secondsLeft = 0.f;
    bool rewardEarned = false;
    bool skippable = false;
};

class DemoAdNetwork final : public AdSdk {
public:
    explicit DemoAdNetwork(DemoAdSettings settings = {}, WorkMode mode = kDefaultWorkMode);
    ~DemoAdNetwork() override;
    DemoAdNetwork(const DemoAdNetwork&) = delete;
    DemoAdNetwork& operator=(const DemoAdNetwork&) = delete;

    // Settings apply to loads and shows made from then on. Any thread.
    void SetSettings(const DemoAdSettings& settings);
    DemoAdSettings Settings() const;

    // --- for front ends and tests (any thread)
    DemoAdCard Card() const;
    // The same into a card the caller keeps: its strings keep their buffers, so a front end
    // that reads the card every frame allocates nothing.
    void Card(DemoAdCard& into) const;
    bool BannerOnScreen() const;
    // The card's close button: closes at once; a rewarded card closed before its end gives no reward.
    void Close();
    // Closes the card without reward once it is skippable; false (and nothing) before that.
    bool Skip();
    // Plays the card to its end now: a rewarded card grants its reward, then the card closes.
    void WatchToEnd();
    // How many loads and shows were asked for (any kind), for the simulator's report.
    int LoadRequests() const;
    int ShowRequests() const;
    // Loads that filled and that failed (no fill or error), rewards granted (rewarded cards
    // watched to the end; the rewarded interstitial is not counted).
    // Nothing is due or running on the network's thread or pump step (later timed events may be waiting):
    // a tool that waits for this before each frame sees the same events on the same frames.
    bool Settled() const;
    int LoadsFilled() const;
    int LoadFailures() const;
    int RewardsGranted() const;

    // --- AdSdk
    void SetiOSAppPauseOnBackground(bool pause) override;
    void SetRequestConfiguration(const RequestConfiguration& configuration) override;
    void Initialize(std::function<void(const InitializationStatus&)> onComplete) override;
    void ExecuteInUpdate(std::function<void()> action) override;
    void RunPendingActions() override;
    std::shared_ptr<BannerView> CreateBannerView(const std::string& adUnitId, AdSize size,
                                                 AdPosition position) override;
    std::shared_ptr<InterstitialAd> CreateInterstitialAd(const std::string& adUnitId) override;
    std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId) override;
    void LoadRewardedInterstitialAd(const std::string& adUnitId, const AdRequest& request,
                                    RewardedInterstitialLoadCallback callback) override;

    class Core;  // the network's thread and state; the ad objects post to it

private:
    std::shared_ptr<Core> core_;
};

}  // namespace KorvanMobileAds
