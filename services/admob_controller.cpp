#include "services/admob_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/handle.h"
#include "engine/log.h"
#include "engine/object.h"
#include "ports/reachability.h"
#include "services/bridge_controller.h"
#include "services/demo_ad_network.h"
#include "services/internet_requirement.h"
#include "services/vast_ad_network.h"

namespace KorvanMobileAds {

namespace {
constexpr const char* kTimeShowAdDefaultKey = "TimeShowAdDefault";
constexpr const char* kOpenAdsOnAwakeKey = "OpenAdsOnAwake";
constexpr float kDefaultGapSeconds = 45.f;

// Taken by the first controller to wake, and cleared in Shutdown only by the controller it refers
// to.
engine::Ref<AdmobController> g_instance;

// Numbers in log lines read like the platform's own number text: "45", "2.5" (what a stream
// writes by default: six significant digits, as %g). Built on the stack, since these lines
// fire on every ad request in play.
void LogWithNumber(std::string_view text, double value) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%.*s%g", static_cast<int>(std::min<std::size_t>(text.size(), 96)),
                                text.data(), value);
    engine::LogDebug(
        std::string_view(line, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof line) - 1))));
}

// 2, 4, 8 ... 64 seconds for a count of consecutive failures (capped at 2^6), worked out in
// double precision and passed on as a float like every other delay.
float BackOffSeconds(int failures) { return static_cast<float>(std::pow(2.0, std::min(6, failures))); }

// Wraps a handler for the network's thread so that it never runs into a controller that has
// gone away.
template <class... Args, class F>
std::function<void(Args...)> Guarded(AdHandlerLink* link, F f) {
    // The lambda holds the link, which is never freed, so the gate can still be asked after the
    // controller is gone. Whatever f captured, the controller included, is touched only between
    // Enter and Leave.
    return [link, f = std::move(f)](Args... args) {
        if (!link->gate.Enter()) return;
        f(args...);
        link->gate.Leave();
    };
}

// Makes the link through which one controller's handlers reach it. The links sit behind
// unique_ptr, so the pointer returned stays valid when the vector grows; the mutex covers both the
// growth and the back() calls.
AdHandlerLink* NewHandlerLink(AdmobController* controller) {
    static std::mutex mutex;
    static auto* links = new std::vector<std::unique_ptr<AdHandlerLink>>();  // never freed, see AdHandlerLink
    std::lock_guard lock(mutex);
    links->push_back(std::make_unique<AdHandlerLink>());
    links->back()->controller = controller;
    return links->back().get();
}
}  // namespace

// A handler of the ads made for every load and show: a link and the ad's serial, 16 bytes
// that std::function keeps in place, guarded like the others.
template <auto Method, class... Args>
struct AdHandler {
    AdHandlerLink* link;
    std::uint64_t serial;
    // Method is a template argument and takes no room in the object; the serial goes first, so the
    // method can tell which load the event belongs to.
    void operator()(Args... args) const {
        if (!link->gate.Enter()) return;
        (link->controller->*Method)(serial, args...);
        link->gate.Leave();
    }
};

// ---------------------------------------------------------------- gate

bool AdHandlerGate::Enter() {
    // Counted in before the closed flag is read. With these sequentially consistent atomics,
    // either this handler sees the gate closed or Close sees the count and waits; checking first
    // would let a handler slip in after Close had returned.
    inflight_.fetch_add(1);
    if (closed_.load()) {
        inflight_.fetch_sub(1);
        return false;
    }
    return true;
}

// Must follow each successful Enter exactly once: a missing call leaves Close waiting for ever,
// and a call after a refused Enter would let Close return too early.
void AdHandlerGate::Leave() { inflight_.fetch_sub(1); }

// Shuts the gate for good and returns once no handler is inside. It must not be called from within
// a guarded handler or posted action, since that call's own entry would keep the count above zero.
void AdHandlerGate::Close() {
    closed_.store(true);
    // Handlers only flip flags and post work, so a running one finishes in moments.
    while (inflight_.load() != 0) std::this_thread::yield();
}

// ---------------------------------------------------------------- life

AdmobController* AdmobController::instance() { return g_instance.get(); }

// The link exists from construction on, so the gate can be closed even for a controller that never
// started.
AdmobController::AdmobController() : link_(NewHandlerLink(this)) {}

// A second controller leaves the first in place, yet still runs its own Start and loads its own
// ads.
void AdmobController::Awake() {
    if (!g_instance) g_instance = this;
}

void AdmobController::Start() { InitializeAds(); }

void AdmobController::OnDestroy() {
    // Whatever was on screen will never be handed over now: the game clock must not wait for it.
    if (FullScreenBusy()) engine::LogLine("Admob: controller removed while a full-screen ad was on screen");
    // Comes before Shutdown so that the clock hold is given back while the engine is still at
    // hand.
    EndFullScreen();
    Shutdown();
}

// Repeats the shutdown for a controller whose OnDestroy did not run. After OnDestroy it finds the
// ad pointers empty and the gate already closed, so it changes nothing.
AdmobController::~AdmobController() { Shutdown(); }

void AdmobController::Shutdown() {
    // Must come first: once Close returns, no handler is running or can start, so the ads below
    // can be destroyed and their pointers reset without a network thread using them.
    link_->gate.Close();
    if (bannerView) bannerView->Destroy();
    if (interstitial) interstitial->Destroy();
    if (rewardedVideo) rewardedVideo->Destroy();
    if (rewardedInterstitialAd) rewardedInterstitialAd->Destroy();
    bannerView.reset();
    interstitial.reset();
    rewardedVideo.reset();
    rewardedInterstitialAd.reset();
    if (g_instance.get() == this) g_instance.reset();
}

// Engine time in seconds as a float. lastTimeShowAds is taken from the same clock, so the two can
// be subtracted.
float AdmobController::Now() const { return static_cast<float>(GetEngine().Time().time); }

// Marks an ad as on screen, and must run before the ad's Show: the network may raise a reward or
// close at once from its own thread, and Stale would drop it if the serial were not yet published.
void AdmobController::BeginFullScreen(FullScreenKind kind, std::uint64_t serial) {
    onScreen_ = kind;
    // Cleared before the new serial is published, so a reward mark from an earlier show cannot
    // match this one.
    rewardEarnedSerial_.store(0, std::memory_order_release);
    onScreenSerial_.store(serial, std::memory_order_release);
    if (!clockHeld_) {
        GetEngine().HoldGameClock(*this);
        clockHeld_ = true;
    }
}

// Frees the screen for the next ad. With the serial back at 0, further events of the finished ad
// count as stale. Calling it with nothing on screen is harmless.
void AdmobController::EndFullScreen() {
    onScreen_ = FullScreenKind::None;
    onScreenSerial_.store(0, std::memory_order_release);
    if (clockHeld_) {
        // Dropped before the release, so each hold is given back only once even if this method
        // runs again.
        clockHeld_ = false;
        if (engine::Engine::HasCurrent()) GetEngine().ReleaseGameClock(*this);
    }
}

// True when an event must be ignored. Serial 0 means no ad, so it is stale even while nothing is
// shown. With ad 5 on screen, an event carrying 4 is logged and dropped, and one carrying 5 goes
// through.
bool AdmobController::Stale(std::uint64_t serial, const char* what) const {
    if (serial != 0 && serial == onScreenSerial_.load(std::memory_order_acquire)) return false;
    engine::LogLine(std::string("Admob: ") + what + " of an ad that is not on screen; ignored");
    return true;
}

// Lets through only the first ending, close or show failure, of the ad on screen. The serial stays
// published until Update hands the result over, so Stale alone would accept a second ending.
bool AdmobController::FirstEnd(std::uint64_t serial, const char* what) {
    if (Stale(serial, what)) return false;
    // The exchange decides atomically between threads. For ad 7 the first ending swaps 7 in and
    // gets an older serial back, so it passes; the next one gets 7 back and is dropped.
    if (endedSerial_.exchange(serial, std::memory_order_acq_rel) == serial) {
        engine::LogLine(std::string("Admob: ") + what + " reported twice; ignored");
        return false;
    }
    return true;
}

namespace {
constexpr const char* kBusyLine = "Admob: a full-screen ad is still on screen or waiting for its hand-over";
}  // namespace

DemoAdNetwork* AdmobController::DemoNetwork() const {
    if (auto* vast = VastNetwork()) return vast->Demo();  // it sends every unit without a tag there
    return dynamic_cast<DemoAdNetwork*>(sdk.get());
}

VastAdNetwork* AdmobController::VastNetwork() const { return dynamic_cast<VastAdNetwork*>(sdk.get()); }

// ---------------------------------------------------------------- preferences

int AdmobController::OpenAdsOnAwake() const { return GetEngine().Prefs().GetInt(kOpenAdsOnAwakeKey, 0); }

// Read from the preferences at every check, so a gap stored by SetAdsData counts from the next
// request on; 45 seconds apply until one is stored.
float AdmobController::TimeShowAdDefault() const {
    return GetEngine().Prefs().GetFloat(kTimeShowAdDefaultKey, kDefaultGapSeconds);
}

void AdmobController::SetAdsData(float interstitialGapSeconds, int openAdsOnAwake) {
    engine::PrefStore& prefs = GetEngine().Prefs();
    prefs.SetFloat(kTimeShowAdDefaultKey, interstitialGapSeconds);
    prefs.SetInt(kOpenAdsOnAwakeKey, openAdsOnAwake);
    lastTimeShowAds = Now();
}

// ---------------------------------------------------------------- start-up

void AdmobController::InitializeAds() {
    engine::LogDebug("Admob: -" + bannerId + "-" + interstitialId + "-" + rewardedInterstitialId + "-" +
                     rewardedVideoId + "-" + nativeId);
    if (initialized.load(std::memory_order_acquire)) return;
    if (!sdk) sdk = std::make_shared<DemoAdNetwork>();
    sdk->SetiOSAppPauseOnBackground(true);
    RequestConfiguration configuration;
    configuration.tagForChildDirectedTreatment = TagForChildDirectedTreatment::Unspecified;
    configuration.testDeviceIds = {"SIMULATOR", testDeviceId};
    sdk->SetRequestConfiguration(configuration);
    sdk->Initialize(Guarded<const InitializationStatus&>(
        link_, [this](const InitializationStatus& status) { HandleInitCompleteAction(status); }));
}

void AdmobController::HandleInitCompleteAction(const InitializationStatus& initstatus) {
    for (const AdapterStatus& adapter : initstatus.adapters) {
        if (adapter.state == AdapterState::NotReady)
            engine::LogDebug("Adapter: " + adapter.name + " not ready.");
        else
            engine::LogDebug("Adapter: " + adapter.name + " is initialized.");
    }
    sdk->ExecuteInUpdate(Guarded<>(link_, [this] {
        initialized.store(true, std::memory_order_release);
        if (!bannerId.empty()) LoadBanner();
        if (!interstitialId.empty()) LoadInterstitial();
        if (!rewardedInterstitialId.empty()) LoadRewardedInterstitial();
        if (!rewardedVideoId.empty()) LoadRewardedVideo();
    }));
}

// ---------------------------------------------------------------- banner

void AdmobController::LoadBanner() {
    if (bannerId.empty() || !sdk) return;
    if (bannerView) bannerView->Destroy();
    bannerView = sdk->CreateBannerView(bannerId, AdSize::Banner(), AdPosition::Bottom);
    // The banner's results are followed up on the frame loop; a result of a banner that has
    // been replaced since is dropped there.
    BannerView* view = bannerView.get();
    bannerView->OnBannerAdLoaded = Guarded<>(link_, [this, view] {
        sdk->ExecuteInUpdate(Guarded<>(link_, [this, view] {
            if (bannerView.get() == view) BannerLoadSucceeded();
        }));
    });
    bannerView->OnBannerAdLoadFailed = Guarded<const AdError&>(link_, [this, view](const AdError& error) {
        sdk->ExecuteInUpdate(Guarded<>(link_, [this, view, error] {
            if (bannerView.get() == view) BannerLoadFailed(error);
        }));
    });
    bannerView->LoadAd(CreateAdRequest());
}

void AdmobController::BannerLoadSucceeded() {
    engine::LogDebug("Admob Banner Loaded");
    currentRetryBanner.store(0, std::memory_order_release);
    bannerLoaded.store(true, std::memory_order_release);
    if (Korvan::Bridge::BridgeController* bridge = Korvan::Bridge::BridgeController::instance())
        bridge->ShowBannerAd();
    else
        ShowBanner();
}

void AdmobController::BannerLoadFailed(const AdError& /*error*/) {
    bannerLoaded.store(false, std::memory_order_release);
    if (retryFailedLoads.load(std::memory_order_acquire) && currentRetryBanner.load() < kMaxRetryCount) {
        currentRetryBanner.fetch_add(1);
        retriesScheduled.fetch_add(1, std::memory_order_relaxed);
        Invoke([this] { LoadBanner(); }, kReloadSeconds);
    }
}

bool AdmobController::IsBannerAvailable() const { return bannerView && bannerLoaded.load(std::memory_order_acquire); }

bool AdmobController::ShowBanner() {
    engine::LogDebug("Admob Show banner");
    if (!IsBannerAvailable()) return false;
    bannerView->Show();
    return true;
}

void AdmobController::HideBanner() {
    if (bannerView) bannerView->Hide();
}

// ---------------------------------------------------------------- interstitial

void AdmobController::LoadInterstitial() {
    if (!sdk) return;
    if (interstitial) interstitial->Destroy();
    interstitial = sdk->CreateInterstitialAd(interstitialId);
    const std::uint64_t serial = nextSerial_++;
    // Kept for ShowIntersitial, which publishes it when the ad goes on screen. After a close the
    // reload can store a new serial here while onScreenSerial_ still holds the closed ad's, so the
    // two must stay separate.
    interstitialSerial_ = serial;
    // Kept in std::function's own buffer (libstdc++ keeps trivially copyable callables of up
    // to two pointers there): a handler made for a load allocates nothing. (The browser's
    // 32-bit standard library has less room: there a load costs a few small allocations.)
#if defined(__GLIBCXX__) && UINTPTR_MAX > 0xffffffffu
    static_assert(std::is_trivially_copyable_v<AdHandler<&AdmobController::OnInterstitialClosed>> &&
                  sizeof(AdHandler<&AdmobController::OnInterstitialClosed>) <= 2 * sizeof(void*));
#endif
    interstitial->OnAdLoaded = AdHandler<&AdmobController::OnInterstitialLoaded>{link_, serial};
    interstitial->OnAdFailedToLoad =
        AdHandler<&AdmobController::OnInterstitialFailedToLoad, const AdError&>{link_, serial};
    interstitial->OnAdClosed = AdHandler<&AdmobController::OnInterstitialClosed>{link_, serial};
    interstitial->OnAdFailedToShow =
        AdHandler<&AdmobController::OnInterstitialFailedToShow, const AdError&>{link_, serial};
    interstitial->LoadAd(CreateAdRequest());
}

// Load results ignore the serial: they concern the retry count, not a show.
void AdmobController::OnInterstitialLoaded(std::uint64_t) { InterstitialLoaded(); }
void AdmobController::OnInterstitialFailedToLoad(std::uint64_t, const AdError& e) { InterstitialFailed(e); }
void AdmobController::OnInterstitialClosed(std::uint64_t serial) {
    // A close and a show failure of the same ad both come through FirstEnd, so only one of them
    // ends the request.
    if (FirstEnd(serial, "interstitial close")) InterstitialClosed();
}
// An interstitial that cannot be shown ends the request like a close: the caller's close
// list is its only way on (the next piece is dealt from it).
void AdmobController::OnInterstitialFailedToShow(std::uint64_t serial, const AdError& e) {
    if (!FirstEnd(serial, "interstitial show failure")) return;
    engine::LogLine("Admob Interstitial failed to show: " + e.message);
    InterstitialClosed();
}
// Runs on the frame loop as a posted action; the serial is there only to fit AdHandler.
void AdmobController::OnReloadInterstitial(std::uint64_t) { LoadInterstitial(); }

void AdmobController::InterstitialLoaded() { currentRetryInterstitial.store(0, std::memory_order_release); }

void AdmobController::InterstitialFailed(const AdError& /*error*/) {
    if (retryFailedLoads.load(std::memory_order_acquire) && currentRetryInterstitial.load() < kMaxRetryCount) {
        currentRetryInterstitial.fetch_add(1, std::memory_order_acq_rel);
        retriesScheduled.fetch_add(1, std::memory_order_relaxed);
        interstitialFailedToLoad.store(true, std::memory_order_release);
    }
}

void AdmobController::InterstitialClosed() {
    engine::LogDebug("Admob Reload Interstitial");
    isinterstitialclosed.store(true, std::memory_order_release);
    sdk->ExecuteInUpdate(AdHandler<&AdmobController::OnReloadInterstitial>{link_, 0});
}

bool AdmobController::IsInterstitialAvailable() { return interstitial && interstitial->IsLoaded(); }

bool AdmobController::InterstitialGapPassed() {
    const float gap = TimeShowAdDefault();
    LogWithNumber("timeShowAdsFinal   ", gap);
    if (Now() - lastTimeShowAds >= gap) return true;
    return !startShow && OpenAdsOnAwake() == 1;
}

bool AdmobController::ShowInterstitial(engine::CallbackListPtr onCloseEvent) {
    // The list is kept only while an ad it waits for is on screen: a request answered at once
    // must not take the place of one still waiting for its close.
    if (FullScreenBusy()) {
        engine::LogDebug(kBusyLine);
        engine::InvokeIfAny(onCloseEvent);
        return false;
    }
    if (IsInterstitialAvailable()) {
        if (InterstitialGapPassed()) {
            startShow = true;
            lastTimeShowAds = Now();
            engine::LogDebug("Admob: ShowInterstitialButtonClicked ADMOB");
            onInterstitialClose = std::move(onCloseEvent);
            BeginFullScreen(FullScreenKind::Interstitial, interstitialSerial_);
            interstitial->Show();
            return true;
        }
        if (onCloseEvent) {
            LogWithNumber("Time delay:", Now() - lastTimeShowAds);
            engine::InvokeIfAny(onCloseEvent);
        }
        return false;
    }
    engine::LogDebug("Admob: isInterstitialReady - False");
    engine::InvokeIfAny(onCloseEvent);
    return false;
}

// ---------------------------------------------------------------- rewarded

void AdmobController::LoadRewardedVideo() {
    engine::LogDebug("Admob Start Loading Rewarded Video");
    if (!sdk) return;
    if (rewardedVideo) rewardedVideo->Destroy();
    rewardedVideo = sdk->CreateRewardedAd(rewardedVideoId);
    const std::uint64_t serial = nextSerial_++;
    rewardedSerial_ = serial;
    rewardedVideo->OnAdLoaded = AdHandler<&AdmobController::OnRewardedLoaded>{link_, serial};
    rewardedVideo->OnAdFailedToLoad =
        AdHandler<&AdmobController::OnRewardedFailedToLoad, const AdError&>{link_, serial};
    rewardedVideo->OnAdFailedToShow =
        AdHandler<&AdmobController::OnRewardedFailedToShow, const AdError&>{link_, serial};
    rewardedVideo->OnAdClosed = AdHandler<&AdmobController::OnRewardedClosed>{link_, serial};
    rewardedVideo->OnUserEarnedReward = AdHandler<&AdmobController::OnRewardEarned, const Reward&>{link_, serial};
    rewardedVideo->LoadAd(CreateAdRequest());
}

void AdmobController::OnRewardedLoaded(std::uint64_t) { RewardedVideoLoaded(); }
void AdmobController::OnRewardedFailedToLoad(std::uint64_t, const AdError& e) { RewardedVideoFailed(e); }
void AdmobController::OnRewardedFailedToShow(std::uint64_t serial, const AdError& e) {
    // Shares FirstEnd with the close, so a failed show followed by a close is answered once.
    if (FirstEnd(serial, "rewarded show failure")) RewardOnAdFailedToShow(e);
}
void AdmobController::OnRewardedClosed(std::uint64_t serial) {
    if (FirstEnd(serial, "rewarded close")) OnAdClosed();
}
// A reward is not an ending: it skips FirstEnd and still counts if it arrives just after the
// close, as long as Update has not handed the result over.
void AdmobController::OnRewardEarned(std::uint64_t serial, const Reward& r) {
    if (Stale(serial, "reward")) return;
    // Stored before RewardOnUserEarnedReward raises the flag, so when Update sees the flag it also
    // sees which ad earned it.
    rewardEarnedSerial_.store(serial, std::memory_order_release);
    RewardOnUserEarnedReward(r);
}
void AdmobController::OnReloadRewarded(std::uint64_t) { LoadRewardedVideo(); }

void AdmobController::RewardedVideoLoaded() { currentRetryRewardedVideo.store(0, std::memory_order_release); }

void AdmobController::RewardedVideoFailed(const AdError& /*error*/) {
    if (retryFailedLoads.load(std::memory_order_acquire) && currentRetryRewardedVideo.load() < kMaxRetryCount) {
        currentRetryRewardedVideo.fetch_add(1, std::memory_order_acq_rel);
        retriesScheduled.fetch_add(1, std::memory_order_relaxed);
        rewardedVideoFailedToLoad.store(true, std::memory_order_release);
    }
}

void AdmobController::RewardOnAdFailedToShow(const AdError& error) {
    // Answered like a close without reward: the caller waits for one of its lists, and the
    // spent ad is replaced so the next request can find one.
    engine::LogLine("Admob RewardedVideo failed to show: " + error.message);
    isrewardclose.store(true, std::memory_order_release);
    sdk->ExecuteInUpdate(AdHandler<&AdmobController::OnReloadRewarded>{link_, 0});
}

void AdmobController::OnAdClosed() {
    engine::LogDebug("Admob OnAdClosed");
    isrewardclose.store(true, std::memory_order_release);
    sdk->ExecuteInUpdate(AdHandler<&AdmobController::OnReloadRewarded>{link_, 0});
}

void AdmobController::RewardOnUserEarnedReward(const Reward& /*reward*/) {
    engine::LogDebug("Admob RewardedVideoWatched");
    isrewardcompleted.store(true, std::memory_order_release);
}

bool AdmobController::IsRewardVideoAvailable() const { return rewardedVideo && rewardedVideo->IsLoaded(); }

bool AdmobController::ShowRewarded(engine::CallbackListPtr onCompletedEvent, engine::CallbackListPtr onCloseEvent) {
    if (FullScreenBusy()) {
        engine::LogDebug(kBusyLine);
        engine::InvokeIfAny(onCloseEvent);
        return false;
    }
    if (IsRewardVideoAvailable()) {
        engine::LogDebug("Admob: ShowRewardedVideoButtonClicked ADMOB");
        onRewardedComplete = std::move(onCompletedEvent);
        onRewardClose = std::move(onCloseEvent);
        // A reward raised for an earlier ad is not this one's.
        isrewardcompleted.store(false, std::memory_order_release);
        BeginFullScreen(FullScreenKind::Rewarded, rewardedSerial_);
        rewardedVideo->Show();
        return true;
    }
    engine::LogDebug("Reward based video ad is not ready yet");
    engine::InvokeIfAny(onCloseEvent);
    return false;
}

// ---------------------------------------------------------------- rewarded interstitial

void AdmobController::LoadRewardedInterstitial() {
    if (!sdk) return;
    sdk->LoadRewardedInterstitialAd(
        rewardedInterstitialId, CreateAdRequest(),
        Guarded<std::shared_ptr<RewardedInterstitialAd>, std::optional<AdError>>(
            link_, [this](std::shared_ptr<RewardedInterstitialAd> ad, std::optional<AdError> error) {
                // Holding the ad and attaching its handlers happen on the frame loop, where the
                // show reads them.
                sdk->ExecuteInUpdate(Guarded<>(link_, [this, ad, error] {
                    if (error || !ad) {
                        engine::LogLine("RewardedInterstitialAd load failed, error: " +
                                        (error ? error->message : std::string("no ad")));
                        RewardedInterstitialRetry();
                        return;
                    }
                    if (rewardedInterstitialAd) rewardedInterstitialAd->Destroy();
                    rewardedInterstitialAd = ad;
                    const std::uint64_t serial = nextSerial_++;
                    rewardedInterstitialSerial_ = serial;
                    currentRetryRewardInterstitial.store(0, std::memory_order_release);
                    RewardedInterstitialAd* raw = ad.get();
                    ad->OnAdFullScreenContentOpened =
                        Guarded<>(link_, [] { engine::LogDebug("Rewarded interstitial ad has presented."); });
                    ad->OnAdFullScreenContentClosed = Guarded<>(link_, [this, raw, serial] {
                        if (!FirstEnd(serial, "rewarded interstitial dismissal")) return;
                        engine::LogDebug("Rewarded interstitial ad has dismissed presentation.");
                        sdk->ExecuteInUpdate(Guarded<>(link_, [this, raw] {
                            if (rewardedInterstitialAd.get() == raw) rewardedInterstitialAd.reset();
                            isrewardinterclose.store(true, std::memory_order_release);
                            LoadRewardedInterstitial();
                        }));
                    });
                    ad->OnAdFullScreenContentFailed =
                        Guarded<const AdError&>(link_, [this, raw, serial](const AdError&) {
                            if (!FirstEnd(serial, "rewarded interstitial presentation failure")) return;
                            engine::LogLine("Rewarded interstitial ad has failed to present.");
                            sdk->ExecuteInUpdate(Guarded<>(link_, [this, raw] {
                                if (rewardedInterstitialAd.get() == raw) rewardedInterstitialAd.reset();
                                // As with the rewarded ad: a caller waiting on this show gets its
                                // close list.
                                isrewardinterclose.store(true, std::memory_order_release);
                                RewardedInterstitialRetry();
                            }));
                        });
                }));
            }));
}

void AdmobController::RewardedInterstitialRetry() {
    if (retryFailedLoads.load(std::memory_order_acquire) && currentRetryRewardInterstitial.load() < kMaxRetryCount) {
        const int count = currentRetryRewardInterstitial.fetch_add(1) + 1;
        retriesScheduled.fetch_add(1, std::memory_order_relaxed);
        Invoke([this] { LoadRewardedInterstitial(); }, BackOffSeconds(count));
    }
}

bool AdmobController::IsRewardInterstitialAvailable() const { return rewardedInterstitialAd != nullptr; }

bool AdmobController::ShowRewardedInterstitialAd(engine::CallbackListPtr onCompletedEvent,
                                                 engine::CallbackListPtr onCloseEvent) {
    if (FullScreenBusy()) {
        engine::LogDebug(kBusyLine);
        return false;
    }
    if (!rewardedInterstitialAd) {
        engine::LogDebug("Rewarded ad is not ready yet.");
        return false;
    }
    onRewardedInterstitialComplete = std::move(onCompletedEvent);
    onRewardInterstitialClose = std::move(onCloseEvent);
    const std::uint64_t serial = rewardedInterstitialSerial_;
    rewardedInterstitialEarned.store(false, std::memory_order_release);
    BeginFullScreen(FullScreenKind::RewardedInterstitial, serial);
    rewardedInterstitialAd->Show(Guarded<const Reward&>(link_, [this, serial](const Reward& reward) {
        if (Stale(serial, "rewarded interstitial reward")) return;
        rewardEarnedSerial_.store(serial, std::memory_order_release);
        rewardedInterstitialEarned.store(true, std::memory_order_release);
        LogWithNumber("User Rewarded: ", reward.amount);
    }));
    return true;
}

// ---------------------------------------------------------------- frame step

bool AdmobController::HandOverWaiting() const {
    const bool raised = isinterstitialclosed.load(std::memory_order_acquire) ||
                        isrewardclose.load(std::memory_order_acquire) ||
                        isrewardinterclose.load(std::memory_order_acquire);
    return raised && InternetRequirement::AnyBlocking();
}

void AdmobController::Update() {
    if (sdk) sdk->RunPendingActions();
    // A reload asked for offline waits for the network: tried offline it would only fail
    // again and spend the retries the kind has.
    if (NetworkReachable()) {
        if (interstitialFailedToLoad.exchange(false, std::memory_order_acq_rel))
            Invoke([this] { LoadInterstitial(); },
                   BackOffSeconds(currentRetryInterstitial.load(std::memory_order_acquire)));
        if (rewardedVideoFailedToLoad.exchange(false, std::memory_order_acq_rel))
            Invoke([this] { LoadRewardedVideo(); },
                   BackOffSeconds(currentRetryRewardedVideo.load(std::memory_order_acquire)));
    }

    // An ad's outcome waits for the network only while the connectivity overlay tells the
    // player so. Otherwise it goes to the game on the first frame after the close, online or
    // not: the game clock is held until then, and a player who closed an ad offline would
    // look at a board that does nothing, with no word of why.
    if (HandOverWaiting()) return;

    // Each list is taken before it runs, so a second hand-over can never run it again.
    // The ad on screen is over once its lists are taken: the clock runs again and the next
    // full-screen ad may be shown, from those very lists too.
    if (isinterstitialclosed.exchange(false, std::memory_order_acq_rel)) {
        engine::CallbackListPtr list = std::move(onInterstitialClose);
        onInterstitialClose.reset();
        if (onScreen_ == FullScreenKind::Interstitial) EndFullScreen();
        engine::InvokeIfAny(list);
    }
    if (isrewardclose.exchange(false, std::memory_order_acq_rel))
        HandOverReward(FullScreenKind::Rewarded, isrewardcompleted, onRewardedComplete, onRewardClose);
    if (isrewardinterclose.exchange(false, std::memory_order_acq_rel))
        HandOverReward(FullScreenKind::RewardedInterstitial, rewardedInterstitialEarned, onRewardedInterstitialComplete,
                       onRewardInterstitialClose);
}

void AdmobController::HandOverReward(FullScreenKind kind, std::atomic<bool>& rewarded,
                                     engine::CallbackListPtr& onComplete, engine::CallbackListPtr& onClose) {
    engine::CallbackListPtr complete = std::move(onComplete);
    engine::CallbackListPtr close = std::move(onClose);
    onComplete.reset();
    onClose.reset();
    // Only a reward the ad on screen earned counts; one raised late by an earlier ad does not.
    const std::uint64_t shown = onScreenSerial_.load(std::memory_order_acquire);
    const bool earned = rewarded.exchange(false, std::memory_order_acq_rel) &&
                        rewardEarnedSerial_.load(std::memory_order_acquire) == shown;
    if (onScreen_ == kind) EndFullScreen();
    if (earned) {
        if (complete) {
            lastTimeShowAds = Now();
            complete->Invoke();
        }
    } else {
        engine::InvokeIfAny(close);
    }
}

}  // namespace KorvanMobileAds
