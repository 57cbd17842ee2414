#include "services/demo_ad_network.h"
#include "engine/engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>

namespace KorvanMobileAds {

using SteadyClock = std::chrono::steady_clock;

namespace {
SteadyClock::duration Seconds(float s) {
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<float>(std::max(0.f, s)));
}
}  // namespace

// The network's own thread runs timed tasks in order of their due time; without threads (the
// browser) the frame pump runs the tasks that are due, once a frame. The state shared with
// the frame loop and the front end sits behind one mutex, which is never held while an ad's
// handler runs (a handler may post back to the network).
class DemoAdNetwork::Core {
public:
    Core(DemoAdSettings settings, WorkMode mode) : settings_(std::move(settings)), rng_(settings_.seed) {
        if (mode == WorkMode::FrameLoop)
            step_ = FramePump::Add([this] { RunDue(); });
        else
            thread_ = std::thread([this] { Run(); });
    }
    ~Core() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        if (step_) FramePump::Remove(step_);
        if (thread_.joinable()) thread_.join();
    }

    void Post(float delaySeconds, std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.emplace(SteadyClock::now() + Seconds(delaySeconds), std::move(task));
        }
        cv_.notify_all();
    }

    DemoAdSettings Settings() const {
        std::lock_guard lock(mutex_);
        return settings_;
    }
    // One setting, without copying the rest (the adapter list allocates): loads and shows
    // read these in play.
    template <class T>
    T Setting(T DemoAdSettings::*member) const {
        std::lock_guard lock(mutex_);
        return settings_.*member;
    }
    void SetSettings(const DemoAdSettings& s) {
        std::lock_guard lock(mutex_);
        settings_ = s;
    }

    // On the network's thread: does this load fill?
    std::optional<AdError> DrawLoadResult() {
        std::lock_guard lock(mutex_);
        if (settings_.failToLoad) {
            ++loadFailures_;
            return AdError{0, "Internal error."};
        }
        std::uniform_real_distribution<float> draw(0.f, 1.f);
        if (draw(rng_) >= settings_.fillRate) {
            ++loadFailures_;
            return AdError{3, "No fill."};
        }
        ++loadsFilled_;
        return std::nullopt;
    }

    // --- cards
    struct Shown {
        DemoAdKind kind = DemoAdKind::None;
        std::string adUnitId;
        SteadyClock::time_point start;
        float length = 0.f;
        float skippableAfter = 0.f;
        bool earned = false;
        std::uint64_t id = 0;
        std::function<void()> earn;   // grants the reward (rewarded kinds)
        std::function<void()> close;  // raises the close event
    };

    // From a show call: puts the card up, or reports a failure to show. Returns at once.
    void ShowCard(DemoAdKind kind, std::string adUnitId, std::function<void()> earn, std::function<void()> close,
                  std::function<void(const AdError&)> failed) {
        ++shows_;
        std::uint64_t id = 0;
        float length = 0.f;
        bool refused = false;
        {
            std::lock_guard lock(mutex_);
            refused = settings_.failToShow || card_.has_value();
            if (!refused) {
                length = kind == DemoAdKind::Interstitial ? settings_.interstitialSeconds : settings_.rewardedSeconds;
                Shown s;
                s.kind = kind;
                s.adUnitId = std::move(adUnitId);
                s.start = SteadyClock::now();
                s.length = length;
                s.skippableAfter = settings_.skippableAfterSeconds;
                s.id = id = ++nextCardId_;
                s.earn = std::move(earn);
                s.close = std::move(close);
                card_ = std::move(s);
            }
        }
        if (refused) {
            Post(0.f, [failed] {
                if (failed) failed(AdError{1, "The ad could not be shown."});
            });
            return;
        }
        Post(length, [this, id] { CardEnded(id); });
    }

    bool Settled() const {
        std::lock_guard lock(mutex_);
        if (running_ > 0) return false;
        return tasks_.empty() || tasks_.begin()->first > SteadyClock::now();
    }

    DemoAdCard Card() const {
        DemoAdCard c;
        Card(c);
        return c;
    }

    void Card(DemoAdCard& c) const {
        std::lock_guard lock(mutex_);
        if (!card_) {
            c.kind = DemoAdKind::None;
            c.adUnitId.clear();
            c.secondsLeft = 0.f;
            c.rewardEarned = false;
            c.skippable = false;
            return;
        }
        const float elapsed = std::chrono::duration<float>(SteadyClock::now() - card_->start).count();
        c.kind = card_->kind;
        c.adUnitId.assign(card_->adUnitId);
        c.secondsLeft = std::max(0.f, card_->length - elapsed);
        c.rewardEarned = card_->earned;
        c.skippable = elapsed >= card_->skippableAfter;
    }

    // Close (watched false) or watch to the end (true), on the network's thread.
    void Finish(bool watched) {
        Post(0.f, [this, watched] {
            std::function<void()> earn, close;
            {
                std::lock_guard lock(mutex_);
                if (!card_) return;
                if (watched && !card_->earned) {
                    card_->earned = true;
                    earn = std::move(card_->earn);
                }
                close = std::move(card_->close);
                card_.reset();
            }
            if (earn) earn();
            if (close) close();
        });
    }

    bool Skippable() const {
        std::lock_guard lock(mutex_);
        if (!card_) return false;
        return std::chrono::duration<float>(SteadyClock::now() - card_->start).count() >= card_->skippableAfter;
    }

    // --- banner strip
    void SetBanner(const void* view, bool onScreen) {
        std::lock_guard lock(mutex_);
        if (onScreen)
            bannerOnScreen_ = view;
        else if (bannerOnScreen_ == view)
            bannerOnScreen_ = nullptr;
    }
    bool BannerOnScreen() const {
        std::lock_guard lock(mutex_);
        return bannerOnScreen_ != nullptr;
    }

    // --- next-frame actions
    void AddAction(std::function<void()> action) {
        std::lock_guard lock(mutex_);
        actions_.push_back(std::move(action));
    }
    void RunActions() {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(actions_);
        }
        for (auto& a : batch)
            if (a) a();
    }

    std::atomic<int> loads_{0};
    std::atomic<int> shows_{0};
    std::atomic<int> loadsFilled_{0};
    std::atomic<int> loadFailures_{0};
    std::atomic<int> rewards_{0};

private:
    void CardEnded(std::uint64_t id) {
        std::function<void()> earn, close;
        {
            std::lock_guard lock(mutex_);
            if (!card_ || card_->id != id) return;
            if (card_->kind != DemoAdKind::Interstitial && !card_->earned) {
                card_->earned = true;
                earn = std::move(card_->earn);
            }
            if (settings_.autoClose) {
                close = std::move(card_->close);
                card_.reset();
            }
        }
        if (earn) earn();
        if (close) close();
    }

    // Runs the first task (due) with the lock let go meanwhile; `lock` holds mutex_.
    void RunFirst(std::unique_lock<std::mutex>& lock) {
        auto first = tasks_.begin();
        std::function<void()> task = std::move(first->second);
        tasks_.erase(first);
        ++running_;
        lock.unlock();
        task();
        lock.lock();
        --running_;
    }

    // The frame pump's step: the tasks due by now, in order. A task they post (even one due
    // at once) waits for the next frame, as it would come from a thread.
    void RunDue() {
        const SteadyClock::time_point now = SteadyClock::now();
        std::unique_lock lock(mutex_);
        while (!stop_ && !tasks_.empty() && tasks_.begin()->first <= now) RunFirst(lock);
    }

    void Run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (tasks_.empty()) {
                cv_.wait(lock);
            } else if (const auto due = tasks_.begin()->first; due > SteadyClock::now()) {
                cv_.wait_until(lock, due);
            } else {
                RunFirst(lock);
                engine::RequestWake();  // an ad's event waits for the frame loop
            }
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::multimap<SteadyClock::time_point, std::function<void()>> tasks_;
    bool stop_ = false;
    int running_ = 0;
    DemoAdSettings settings_;
    std::mt19937 rng_;
    std::optional<Shown> card_;
    std::uint64_t nextCardId_ = 0;
    const void* bannerOnScreen_ = nullptr;
    std::vector<std::function<void()>> actions_;
    FramePump::Id step_ = 0;
    std::thread thread_;  // last: starts after everything above exists
};

namespace {

using Core = DemoAdNetwork::Core;

// Ad objects post to the network while it exists; after it has gone their calls do nothing.
class DemoBanner final : public BannerView, public std::enable_shared_from_this<DemoBanner> {
public:
    DemoBanner(std::weak_ptr<Core> core, std::string unit) : core_(std::move(core)), unit_(std::move(unit)) {}
    void LoadAd(const AdRequest&) override {
        auto core = core_.lock();
        if (!core) return;
        ++core->loads_;
        loaded_ = false;
        std::weak_ptr<DemoBanner> self = weak_from_this();
        Core* c = core.get();
        core->Post(core->Setting(&DemoAdSettings::loadSeconds), [self, c] {
            auto me = self.lock();
            if (!me || me->destroyed_) return;
            if (auto error = c->DrawLoadResult()) {
                if (me->OnBannerAdLoadFailed) me->OnBannerAdLoadFailed(*error);
            } else {
                me->loaded_ = true;
                if (me->shown_) c->SetBanner(me.get(), true);
                if (me->OnBannerAdLoaded) me->OnBannerAdLoaded();
            }
        });
    }
    void Show() override {
        shown_ = true;
        if (auto core = core_.lock(); core && loaded_) core->SetBanner(this, true);
    }
    void Hide() override {
        shown_ = false;
        if (auto core = core_.lock()) core->SetBanner(this, false);
    }
    void Destroy() override {
        destroyed_ = true;
        Hide();
    }
private:
    std::weak_ptr<Core> core_;
    std::string unit_;
    std::atomic<bool> loaded_{false};
    std::atomic<bool> shown_{false};
    std::atomic<bool> destroyed_{false};
};

// Shared by the interstitial and the rewarded ad: load, show as a card.
template <class Base>
class DemoFullScreen final : public Base, public std::enable_shared_from_this<DemoFullScreen<Base>> {
public:
    DemoFullScreen(std::weak_ptr<Core> core, std::string unit, DemoAdKind kind)
        : core_(std::move(core)), unit_(std::move(unit)), kind_(kind) {}

    void LoadAd(const AdRequest&) override {
        auto core = core_.lock();
        if (!core) return;
        ++core->loads_;
        loaded_ = false;
        std::weak_ptr<DemoFullScreen> self = this->weak_from_this();
        Core* c = core.get();
        core->Post(core->Setting(&DemoAdSettings::loadSeconds), [self, c] {
            auto me = self.lock();
            if (!me || me->destroyed_) return;
            if (auto error = c->DrawLoadResult()) {
                if (me->OnAdFailedToLoad) me->OnAdFailedToLoad(*error);
            } else {
                me->loaded_.store(true, std::memory_order_release);
                if (me->OnAdLoaded) me->OnAdLoaded();
            }
        });
    }
    bool IsLoaded() const override { return loaded_.load(std::memory_order_acquire); }
    void Show() override {
        auto core = core_.lock();
        if (!core) return;
        std::weak_ptr<DemoFullScreen> self = this->weak_from_this();
        auto alive = [self]() -> std::shared_ptr<DemoFullScreen> {
            auto me = self.lock();
            return me && !me->destroyed_ ? me : nullptr;
        };
        auto failed = [alive](const AdError& e) {
            if (auto me = alive(); me && me->OnAdFailedToShow) me->OnAdFailedToShow(e);
        };
        if (!IsLoaded()) {
            core->Post(0.f, [failed] { failed(AdError{1, "The ad has not loaded."}); });
            return;
        }
        loaded_.store(false, std::memory_order_release);  // a shown ad is spent
        std::function<void()> earn;
        if constexpr (std::is_same_v<Base, RewardedAd>) {
            const double amount = core->Setting(&DemoAdSettings::rewardAmount);
            earn = [alive, amount, weak = std::weak_ptr<Core>(core)] {
                if (auto c = weak.lock()) ++c->rewards_;
                if (auto me = alive(); me && me->OnUserEarnedReward) me->OnUserEarnedReward(Reward{"reward", amount});
            };
        }
        auto close = [alive] {
            if (auto me = alive(); me && me->OnAdClosed) me->OnAdClosed();
        };
        core->ShowCard(kind_, unit_, std::move(earn), std::move(close), std::move(failed));
    }
    void Destroy() override { destroyed_ = true; }

private:
    std::weak_ptr<Core> core_;
    std::string unit_;
    DemoAdKind kind_;
    std::atomic<bool> loaded_{false};
    std::atomic<bool> destroyed_{false};
};

class DemoRewardedInterstitial final : public RewardedInterstitialAd,
                                       public std::enable_shared_from_this<DemoRewardedInterstitial> {
public:
    DemoRewardedInterstitial(std::weak_ptr<Core> core, std::string unit) : core_(std::move(core)), unit_(std::move(unit)) {}
    void Show(std::function<void(const Reward&)> onUserEarnedReward) override {
        auto core = core_.lock();
        if (!core) return;
        std::weak_ptr<DemoRewardedInterstitial> self = weak_from_this();
        auto alive = [self]() -> std::shared_ptr<DemoRewardedInterstitial> {
            auto me = self.lock();
            return me && !me->destroyed_ ? me : nullptr;
        };
        auto failed = [alive](const AdError& e) {
            if (auto me = alive(); me && me->OnAdFullScreenContentFailed) me->OnAdFullScreenContentFailed(e);
        };
        if (shown_.exchange(true)) {
            core->Post(0.f, [failed] { failed(AdError{1, "The ad has already been shown."}); });
            return;
        }
        const double amount = core->Setting(&DemoAdSettings::rewardAmount);
        auto earn = [alive, onUserEarnedReward, amount] {
            if (alive() && onUserEarnedReward) onUserEarnedReward(Reward{"reward", amount});
        };
        auto close = [alive] {
            if (auto me = alive(); me && me->OnAdFullScreenContentClosed) me->OnAdFullScreenContentClosed();
        };
        // Opened is raised on the network's thread, ahead of the reward and the close.
        core->Post(0.f, [alive] {
            if (auto me = alive(); me && me->OnAdFullScreenContentOpened) me->OnAdFullScreenContentOpened();
        });
        core->ShowCard(DemoAdKind::RewardedInterstitial, unit_, std::move(earn), std::move(close), std::move(failed));
    }
    void Destroy() override { destroyed_ = true; }

private:
    std::weak_ptr<Core> core_;
    std::string unit_;
    std::atomic<bool> shown_{false};
    std::atomic<bool> destroyed_{false};
};

}  // namespace

DemoAdNetwork::DemoAdNetwork(DemoAdSettings settings, WorkMode mode)
    : core_(std::make_shared<Core>(std::move(settings), mode)) {}

DemoAdNetwork::~DemoAdNetwork() = default;

void DemoAdNetwork::SetSettings(const DemoAdSettings& settings) { core_->SetSettings(settings); }
DemoAdSettings DemoAdNetwork::Settings() const { return core_->Settings(); }
DemoAdCard DemoAdNetwork::Card() const { return core_->Card(); }
void DemoAdNetwork::Card(DemoAdCard& into) const { core_->Card(into); }
bool DemoAdNetwork::BannerOnScreen() const { return core_->BannerOnScreen(); }
void DemoAdNetwork::Close() { core_->Finish(false); }
bool DemoAdNetwork::Skip() {
    if (!core_->Skippable()) return false;
    core_->Finish(false);
    return true;
}
void DemoAdNetwork::WatchToEnd() { core_->Finish(true); }
int DemoAdNetwork::LoadRequests() const { return core_->loads_.load(); }
int DemoAdNetwork::ShowRequests() const { return core_->shows_.load(); }
bool DemoAdNetwork::Settled() const { return core_->Settled(); }
int DemoAdNetwork::LoadsFilled() const { return core_->loadsFilled_.load(); }
int DemoAdNetwork::LoadFailures() const { return core_->loadFailures_.load(); }
int DemoAdNetwork::RewardsGranted() const { return core_->rewards_.load(); }

// A house network has nothing to pause and serves no targeted ads: both are accepted as given.
void DemoAdNetwork::SetiOSAppPauseOnBackground(bool) {}
void DemoAdNetwork::SetRequestConfiguration(const RequestConfiguration&) {}

void DemoAdNetwork::Initialize(std::function<void(const InitializationStatus&)> onComplete) {
    const DemoAdSettings s = core_->Settings();
    InitializationStatus status{s.adapters};
    core_->Post(s.initSeconds, [onComplete = std::move(onComplete), status] {
        if (onComplete) onComplete(status);
    });
}

void DemoAdNetwork::ExecuteInUpdate(std::function<void()> action) { core_->AddAction(std::move(action)); }
void DemoAdNetwork::RunPendingActions() { core_->RunActions(); }

std::shared_ptr<BannerView> DemoAdNetwork::CreateBannerView(const std::string& adUnitId, AdSize, AdPosition) {
    return std::make_shared<DemoBanner>(core_, adUnitId);
}

std::shared_ptr<InterstitialAd> DemoAdNetwork::CreateInterstitialAd(const std::string& adUnitId) {
    return std::make_shared<DemoFullScreen<InterstitialAd>>(core_, adUnitId, DemoAdKind::Interstitial);
}

std::shared_ptr<RewardedAd> DemoAdNetwork::CreateRewardedAd(const std::string& adUnitId) {
    return std::make_shared<DemoFullScreen<RewardedAd>>(core_, adUnitId, DemoAdKind::Rewarded);
}

void DemoAdNetwork::LoadRewardedInterstitialAd(const std::string& adUnitId, const AdRequest&,
                                               RewardedInterstitialLoadCallback callback) {
    ++core_->loads_;
    Core* c = core_.get();
    std::weak_ptr<Core> weak = core_;
    core_->Post(core_->Setting(&DemoAdSettings::loadSeconds), [c, weak, adUnitId, callback = std::move(callback)] {
        if (!callback) return;
        if (auto error = c->DrawLoadResult())
            callback(nullptr, error);
        else
            callback(std::make_shared<DemoRewardedInterstitial>(weak, adUnitId), std::nullopt);
    });
}

}  // namespace KorvanMobileAds
