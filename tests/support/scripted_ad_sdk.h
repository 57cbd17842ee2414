/*
 * Plays an ad network for tests by splitting each exchange in two: calls into ScriptedAdSdk and
 * its ads only leave a record or set flags, and the answers come when the test calls a Deliver
 * method or CompleteInit. Those pass a lambda through OnWorker to ScriptedWorker, which runs it on
 * its thread while the caller blocks. A handler can hand work back with ExecuteInUpdate, which
 * stays queued until RunPendingActions runs it on its caller's thread. The SDK object shares
 * ownership of the ads it makes and they refer back to it, so it has to outlive their use.
 */
#pragma once
// An ad network under a test's control. Every call the controller makes is recorded (with the
// time of the clock the test gives it); every event is delivered on the network's own worker
// thread, as a real network does, when the test asks for it. A delivery waits until the
// handler has returned, so the test then knows exactly what the controller has recorded.
//
//     auto sdk = std::make_shared<ScriptedAdSdk>();
//     sdk->clock = [&] { return harness.Time().time; };
//     controller.sdk = sdk;
//     ...
//     sdk->CompleteInit();                 // Initialize's completion, on the worker
//     sdk->Interstitial()->DeliverLoaded();  // the latest interstitial reports loaded
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "services/ad_sdk.h"

namespace heptad::testing {

using namespace KorvanMobileAds;

// A worker thread that runs what it is given and lets the caller wait for it.
class ScriptedWorker {
public:
    ScriptedWorker() : thread_([this] { Run(); }) {}
    // Stops the thread once the queue is empty: Run wakes on stop_ but returns only when no job is
    // left. The flag is set under the mutex so the thread can't miss it between testing its
    // condition and going to sleep.
    ~ScriptedWorker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    ScriptedWorker(const ScriptedWorker&) = delete;
    ScriptedWorker& operator=(const ScriptedWorker&) = delete;

    // Queues fn and blocks until the worker has run it. A job must not call this on its own
    // worker, since it would wait for one queued behind itself. fn must not throw: Run catches
    // nothing, so an exception would end the process.
    void RunAndWait(std::function<void()> fn) {
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        {
            std::lock_guard lock(mutex_);
            // Capturing locals by reference works because this function waits for finished before
            // it returns, so fn is still there while the job uses it.
            jobs_.push_back([&fn, &done] {
                fn();
                done.set_value();
            });
        }
        cv_.notify_all();
        finished.wait();
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            // The job runs unlocked so that other threads can queue work meanwhile; the lock is
            // taken back because cv_.wait needs it held.
            lock.unlock();
            job();
            lock.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    // Declared last because members are built in declaration order and Run uses the mutex, the
    // queue and the stop flag as soon as the thread starts.
    std::thread thread_;
};

struct ScriptedCall {
    std::string what;  // "LoadBanner", "LoadInterstitial", "ShowRewarded"...
    std::string adUnitId;
    double time = 0.0;
};

class ScriptedAdSdk;

class ScriptedBanner final : public BannerView {
public:
    ScriptedBanner(ScriptedAdSdk& sdk, std::string adUnit) : unit(std::move(adUnit)), sdk_(sdk) {}
    std::string unit;
    std::atomic<bool> visible{false};
    std::atomic<bool> destroyed{false};
    void LoadAd(const AdRequest&) override;
    void Show() override { visible = true; }
    void Hide() override { visible = false; }
    void Destroy() override {
        destroyed = true;
        visible = false;
    }
    void DeliverLoaded();
    void DeliverFailed(std::string message = "No fill.");

private:
    ScriptedAdSdk& sdk_;
};

class ScriptedInterstitial final : public InterstitialAd {
public:
    ScriptedInterstitial(ScriptedAdSdk& sdk, std::string adUnit) : unit(std::move(adUnit)), sdk_(sdk) {}
    std::string unit;
    // Set by DeliverLoaded and cleared by Show, so after a showing IsLoaded is false until another
    // load is delivered. Destroy leaves it as it is.
    std::atomic<bool> loaded{false};
    std::atomic<int> shows{0};
    std::atomic<bool> destroyed{false};
    void LoadAd(const AdRequest&) override;
    bool IsLoaded() const override { return loaded.load(); }
    void Show() override;
    void Destroy() override { destroyed = true; }
    void DeliverLoaded();
    void DeliverFailed(std::string message = "No fill.");
    void DeliverClosed();
    void DeliverFailedToShow();

private:
    ScriptedAdSdk& sdk_;
};

class ScriptedRewarded final : public RewardedAd {
public:
    ScriptedRewarded(ScriptedAdSdk& sdk, std::string adUnit) : unit(std::move(adUnit)), sdk_(sdk) {}
    std::string unit;
    std::atomic<bool> loaded{false};
    std::atomic<int> shows{0};
    std::atomic<bool> destroyed{false};
    void LoadAd(const AdRequest&) override;
    bool IsLoaded() const override { return loaded.load(); }
    void Show() override;
    void Destroy() override { destroyed = true; }
    void DeliverLoaded();
    void DeliverFailed(std::string message = "No fill.");
    void DeliverEarned(double amount = 1.0);
    void DeliverClosed();
    void DeliverFailedToShow();

private:
    ScriptedAdSdk& sdk_;
};

// Made by DeliverRewardedInterstitialLoaded instead of a Create method, so it exists only once
// loaded and has no loaded flag.
class ScriptedRewardedInterstitial final : public RewardedInterstitialAd {
public:
    explicit ScriptedRewardedInterstitial(ScriptedAdSdk& sdk) : sdk_(sdk) {}
    std::atomic<int> shows{0};
    std::atomic<bool> destroyed{false};
    std::function<void(const Reward&)> onEarned;  // from Show
    void Show(std::function<void(const Reward&)> onUserEarnedReward) override;
    void Destroy() override { destroyed = true; }
    void DeliverPresented();
    void DeliverEarned(double amount);
    void DeliverDismissed();
    void DeliverFailedToPresent();

private:
    ScriptedAdSdk& sdk_;
};

class ScriptedAdSdk final : public AdSdk {
public:
    // Time stamp for recorded calls (the test's engine clock, say).
    std::function<double()> clock;

    // --- what the controller asked (written on the frame loop, read by the test there)
    std::vector<ScriptedCall> calls;
    std::optional<RequestConfiguration> configuration;
    bool pauseOnBackground = false;
    int initializeCalls = 0;

    // Filters calls by exact name and keeps their order: with LoadBanner at 0, ShowRewarded at 2
    // and LoadBanner at 5, asking for LoadBanner gives {0, 5}, and Count gives 2.
    std::vector<double> TimesOf(const std::string& what) const {
        std::vector<double> out;
        for (const auto& c : calls)
            if (c.what == what) out.push_back(c.time);
        return out;
    }
    int Count(const std::string& what) const { return static_cast<int>(TimesOf(what).size()); }

    // Like the accessors below, returns the newest ad of its kind, or null before the first. A
    // test that wants an older ad has to keep its pointer.
    std::shared_ptr<ScriptedBanner> Banner() const { return banners_.empty() ? nullptr : banners_.back(); }
    std::shared_ptr<ScriptedInterstitial> Interstitial() const {
        return interstitials_.empty() ? nullptr : interstitials_.back();
    }
    std::shared_ptr<ScriptedRewarded> Rewarded() const { return rewardeds_.empty() ? nullptr : rewardeds_.back(); }
    std::shared_ptr<ScriptedRewardedInterstitial> RewardedInterstitial() const { return lastRewardedInterstitial_; }
    std::size_t BannerCount() const { return banners_.size(); }

    // --- deliveries on the worker thread (each waits for the handler to return)
    void OnWorker(std::function<void()> fn) { worker_.RunAndWait(std::move(fn)); }
    // By default one adapter is ready and one is not, so the handler sees a mixed status. The
    // callback is copied, not moved, so the same Initialize can be completed more than once;
    // before Initialize there is nothing to call.
    void CompleteInit(InitializationStatus status = {{{"ScriptedNetwork", AdapterState::Ready, ""},
                                                      {"ScriptedMediation", AdapterState::NotReady, ""}}}) {
        auto cb = initCompletion_;
        OnWorker([&] {
            if (cb) cb(status);
        });
    }
    // Answers the oldest waiting rewarded-interstitial load.
    void DeliverRewardedInterstitialLoaded() {
        auto cb = TakeRewardedInterstitialLoad();
        auto ad = std::make_shared<ScriptedRewardedInterstitial>(*this);
        // Stored before the callback runs, so RewardedInterstitial() already returns this ad
        // inside the handler. With no load waiting, the ad is stored all the same and no callback
        // runs.
        lastRewardedInterstitial_ = ad;
        OnWorker([&] {
            if (cb) cb(ad, std::nullopt);
        });
    }
    void DeliverRewardedInterstitialFailed(std::string message = "No fill.") {
        auto cb = TakeRewardedInterstitialLoad();
        OnWorker([&] {
            if (cb) cb(nullptr, AdError{3, message});
        });
    }
    int PendingRewardedInterstitialLoads() const { return static_cast<int>(riLoads_.size()); }

    // Takes no lock, so the methods that record must run on the frame loop; a handler on the
    // worker should reach them through ExecuteInUpdate.
    void Record(std::string what, std::string unit) {
        calls.push_back({std::move(what), std::move(unit), clock ? clock() : 0.0});
    }

    // --- AdSdk
    void SetiOSAppPauseOnBackground(bool pause) override { pauseOnBackground = pause; }
    void SetRequestConfiguration(const RequestConfiguration& c) override { configuration = c; }
    // Only keeps the callback; initialization stays unfinished until CompleteInit. A second call
    // replaces the first callback.
    void Initialize(std::function<void(const InitializationStatus&)> onComplete) override {
        ++initializeCalls;
        initCompletion_ = std::move(onComplete);
    }
    void ExecuteInUpdate(std::function<void()> action) override {
        std::lock_guard lock(actionsMutex_);
        actions_.push_back(std::move(action));
    }
    void RunPendingActions() override {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(actionsMutex_);
            // The queue is swapped out and the lock released before anything runs. An action that
            // calls ExecuteInUpdate would otherwise lock a mutex its own thread holds; this way
            // its new action waits for the next RunPendingActions.
            batch.swap(actions_);
        }
        for (auto& a : batch) a();
    }
    std::shared_ptr<BannerView> CreateBannerView(const std::string& unit, AdSize, AdPosition position) override {
        bannerPosition = position;
        banners_.push_back(std::make_shared<ScriptedBanner>(*this, unit));
        return banners_.back();
    }
    std::shared_ptr<InterstitialAd> CreateInterstitialAd(const std::string& unit) override {
        // The list shares ownership, so the test can still deliver to an ad after the controller
        // has dropped its pointer.
        interstitials_.push_back(std::make_shared<ScriptedInterstitial>(*this, unit));
        return interstitials_.back();
    }
    std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& unit) override {
        rewardeds_.push_back(std::make_shared<ScriptedRewarded>(*this, unit));
        return rewardeds_.back();
    }
    // Only the callback is queued; there is no ad object yet. After loads A and B, the first
    // delivery, loaded or failed, answers A and leaves one pending.
    void LoadRewardedInterstitialAd(const std::string& unit, const AdRequest&,
                                    RewardedInterstitialLoadCallback callback) override {
        Record("LoadRewardedInterstitial", unit);
        riLoads_.push_back(std::move(callback));
    }

    AdPosition bannerPosition = AdPosition::Top;

private:
    // An empty queue gives an empty callback, which the deliveries test for before calling.
    // Popping means one load is answered at most once.
    RewardedInterstitialLoadCallback TakeRewardedInterstitialLoad() {
        if (riLoads_.empty()) return nullptr;
        auto cb = std::move(riLoads_.front());
        riLoads_.pop_front();
        return cb;
    }

    ScriptedWorker worker_;
    std::function<void(const InitializationStatus&)> initCompletion_;
    std::mutex actionsMutex_;
    std::vector<std::function<void()>> actions_;
    std::vector<std::shared_ptr<ScriptedBanner>> banners_;
    std::vector<std::shared_ptr<ScriptedInterstitial>> interstitials_;
    std::vector<std::shared_ptr<ScriptedRewarded>> rewardeds_;
    std::deque<RewardedInterstitialLoadCallback> riLoads_;
    std::shared_ptr<ScriptedRewardedInterstitial> lastRewardedInterstitial_;
};

// A destroyed object raises nothing, as with a real network.
inline void ScriptedBanner::LoadAd(const AdRequest&) { sdk_.Record("LoadBanner", unit); }
// destroyed is tested on the worker when the delivery runs, and an unset handler is skipped, so
// either case does nothing and still returns normally.
inline void ScriptedBanner::DeliverLoaded() {
    sdk_.OnWorker([this] {
        if (!destroyed && OnBannerAdLoaded) OnBannerAdLoaded();
    });
}
inline void ScriptedBanner::DeliverFailed(std::string message) {
    sdk_.OnWorker([this, &message] {
        if (!destroyed && OnBannerAdLoadFailed) OnBannerAdLoadFailed(AdError{3, message});
    });
}

inline void ScriptedInterstitial::LoadAd(const AdRequest&) { sdk_.Record("LoadInterstitial", unit); }
// Raises no event: a test that wants the ad closed or failed calls DeliverClosed or
// DeliverFailedToShow next.
inline void ScriptedInterstitial::Show() {
    sdk_.Record("ShowInterstitial", unit);
    ++shows;
    loaded = false;
}
inline void ScriptedInterstitial::DeliverLoaded() {
    sdk_.OnWorker([this] {
        if (destroyed) return;
        // Set before the handler so that IsLoaded is already true if the handler asks.
        loaded = true;
        if (OnAdLoaded) OnAdLoaded();
    });
}
inline void ScriptedInterstitial::DeliverFailed(std::string message) {
    sdk_.OnWorker([this, &message] {
        if (!destroyed && OnAdFailedToLoad) OnAdFailedToLoad(AdError{3, message});
    });
}
inline void ScriptedInterstitial::DeliverClosed() {
    sdk_.OnWorker([this] {
        if (!destroyed && OnAdClosed) OnAdClosed();
    });
}
inline void ScriptedInterstitial::DeliverFailedToShow() {
    sdk_.OnWorker([this] {
        if (!destroyed && OnAdFailedToShow) OnAdFailedToShow(AdError{1, "show failed"});
    });
}

inline void ScriptedRewarded::LoadAd(const AdRequest&) { sdk_.Record("LoadRewarded", unit); }
inline void ScriptedRewarded::Show() {
    sdk_.Record("ShowRewarded", unit);
    ++shows;
    loaded = false;
}
inline void ScriptedRewarded::DeliverLoaded() {
    sdk_.OnWorker([this] {
        if (destroyed) return;
        loaded = true;
        if (OnAdLoaded) OnAdLoaded();
    });
}
inline void ScriptedRewarded::DeliverFailed(std::string message) {
    sdk_.OnWorker([this, &message] {
        if (!destroyed && OnAdFailedToLoad) OnAdFailedToLoad(AdError{3, message});
    });
}
// Independent of Show and DeliverClosed: the test picks the order, so the reward can come before
// the close, after it or not at all.
inline void ScriptedRewarded::DeliverEarned(double amount) {
    sdk_.OnWorker([this, amount] {
        if (!destroyed && OnUserEarnedReward) OnUserEarnedReward(Reward{"coins", amount});
    });
}
inline void ScriptedRewarded::DeliverClosed() {
    sdk_.OnWorker([this] {
        if (!destroyed && OnAdClosed) OnAdClosed();
    });
}
inline void ScriptedRewarded::DeliverFailedToShow() {
    sdk_.OnWorker([this] {
        if (!destroyed && OnAdFailedToShow) OnAdFailedToShow(AdError{1, "show failed"});
    });
}

inline void ScriptedRewardedInterstitial::Show(std::function<void(const Reward&)> onUserEarnedReward) {
    sdk_.Record("ShowRewardedInterstitial", "");
    ++shows;
    // Each Show replaces the callback, and until the first one DeliverEarned has nothing to call.
    onEarned = std::move(onUserEarnedReward);
}
inline void ScriptedRewardedInterstitial::DeliverPresented() {
    sdk_.OnWorker([this] {
        if (!destroyed && OnAdFullScreenContentOpened) OnAdFullScreenContentOpened();
    });
}
inline void ScriptedRewardedInterstitial::DeliverEarned(double amount) {
    sdk_.OnWorker([this, amount] {
        if (!destroyed && onEarned) onEarned(Reward{"coins", amount});
    });
}
// Leaves onEarned in place, so a reward can still be delivered after the dismissal.
inline void ScriptedRewardedInterstitial::DeliverDismissed() {
    sdk_.OnWorker([this] {
        if (!destroyed && OnAdFullScreenContentClosed) OnAdFullScreenContentClosed();
    });
}
inline void ScriptedRewardedInterstitial::DeliverFailedToPresent() {
    sdk_.OnWorker([this] {
        if (!destroyed && OnAdFullScreenContentFailed) OnAdFullScreenContentFailed(AdError{1, "present failed"});
    });
}

}  // namespace heptad::testing
