#include "services/demo_ad_network.h"
#include "engine/engine.h"
#include "ports/reachability.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <type_traits>
#include <utility>

namespace KorvanMobileAds {

using SteadyClock = std::chrono::steady_clock;

namespace {
SteadyClock::duration Seconds(float s) {
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<float>(std::max(0.f, s)));
}
}  // namespace

// What the network raises on one of its ad objects, on its thread.
enum class AdEvent { LoadDone, NotLoaded, AlreadyShown, Refused, Opened, Earned, Closed };

// The part of an ad object that the network's queue and card call back. An object of the
// interstitial and rewarded kinds is handed out again for a later load once nothing refers
// to it any more: its generation tells its events apart from those of an earlier use.
class DemoAd {
public:
    explicit DemoAd(DemoAdKind kind) : kind_(kind) {}
    virtual ~DemoAd() = default;
    DemoAd(const DemoAd&) = delete;
    DemoAd& operator=(const DemoAd&) = delete;
    virtual void Raise(AdEvent event, std::uint64_t generation) = 0;
    DemoAdKind Kind() const { return kind_; }

private:
    DemoAdKind kind_;
};

// The network's own thread runs timed tasks in order of their due time; without threads (the
// browser) the frame pump runs the tasks that are due, once a frame. The state shared with
// the frame loop and the front end sits behind one mutex, which is never held while an ad's
// handler runs (a handler may post back to the network).
//
// Loads and shows happen in play: the events they post name their ad object (no closure is
// made), the queue's entries are reused, and the card keeps its buffers.
class DemoAdNetwork::Core {
public:
    Core(DemoAdSettings settings, WorkMode mode) : settings_(std::move(settings)), rng_(settings_.seed) {
        // Entries for the queue made up front: a load, a show and a card's end are queued
        // in play, a few at a time, but the end of a card closed early stays queued for the
        // card's whole length, and a game faster than the clock (the simulator) shows many
        // cards in that time.
        spareTasks_.reserve(128);
        made_.reserve(16);
        for (int i = 0; i < 64; ++i)
            spareTasks_.push_back(tasks_.extract(tasks_.emplace(SteadyClock::time_point{}, Task{})));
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
        Task t;
        t.call = std::move(task);
        Insert(delaySeconds, std::move(t));
    }
    // Raises `event` on the ad after the delay, if it is still in the same use then.
    void PostEvent(float delaySeconds, std::shared_ptr<DemoAd> ad, AdEvent event, std::uint64_t generation) {
        Task t;
        t.ad = std::move(ad);
        t.event = event;
        t.generation = generation;
        Insert(delaySeconds, std::move(t));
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

    // On the network's thread: does this load fill? A load asked for while the device was
    // offline fails, as a real network's does (it cannot fetch an ad).
    std::optional<AdError> DrawLoadResult(bool offline) {
        std::lock_guard lock(mutex_);
        if (offline) {
            ++loadFailures_;
            return AdError{2, "Network error."};
        }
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

    // --- ad objects handed out again
    // An earlier object of this kind that nothing but the network refers to (no caller, no
    // pending event, no card), or none.
    std::shared_ptr<DemoAd> TakeSpare(DemoAdKind kind) {
        // Under the lock: the network's thread lets go of the objects it raised events on
        // under it too, so what those events read happened before the object is reused.
        std::lock_guard lock(mutex_);
        for (const std::shared_ptr<DemoAd>& ad : made_)
            if (ad->Kind() == kind && ad.use_count() == 1) return ad;
        return nullptr;
    }
    void Keep(std::shared_ptr<DemoAd> ad) {
        std::lock_guard lock(mutex_);
        made_.push_back(std::move(ad));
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
        std::shared_ptr<DemoAd> ad;  // raises the reward (rewarded kinds) and the close
        std::uint64_t generation = 0;
    };

    // From a show call: puts the card up, or reports a failure to show. Returns at once.
    void ShowCard(DemoAdKind kind, const std::string& adUnitId, std::shared_ptr<DemoAd> ad, std::uint64_t generation) {
        ++shows_;
        std::uint64_t id = 0;
        float length = 0.f;
        bool refused = false;
        {
            std::lock_guard lock(mutex_);
            refused = settings_.failToShow || carded_;
            if (!refused) {
                length = kind == DemoAdKind::Interstitial ? settings_.interstitialSeconds : settings_.rewardedSeconds;
                card_.kind = kind;
                card_.adUnitId.assign(adUnitId);
                card_.start = SteadyClock::now();
                card_.length = length;
                card_.skippableAfter = settings_.skippableAfterSeconds;
                card_.earned = false;
                card_.id = id = ++nextCardId_;
                card_.ad = std::move(ad);
                card_.generation = generation;
                carded_ = true;
            }
        }
        if (refused) {
            PostEvent(0.f, std::move(ad), AdEvent::Refused, generation);
            return;
        }
        Task end;
        end.call = [this, id] { CardEnded(id); };
        Insert(length, std::move(end), true);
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
        if (!carded_) {
            c.kind = DemoAdKind::None;
            c.adUnitId.clear();
            c.secondsLeft = 0.f;
            c.rewardEarned = false;
            c.skippable = false;
            return;
        }
        const float elapsed = std::chrono::duration<float>(SteadyClock::now() - card_.start).count();
        c.kind = card_.kind;
        c.adUnitId.assign(card_.adUnitId);
        c.secondsLeft = std::max(0.f, card_.length - elapsed);
        c.rewardEarned = card_.earned;
        c.skippable = elapsed >= card_.skippableAfter;
    }

    // Close (watched false) or watch to the end (true), on the network's thread.
    void Finish(bool watched) {
        Post(0.f, [this, watched] {
            std::shared_ptr<DemoAd> ad;
            std::uint64_t generation = 0;
            bool earn = false;
            {
                std::lock_guard lock(mutex_);
                if (!carded_) return;
                DropCardEnd();
                if (watched && !card_.earned) {
                    card_.earned = true;
                    earn = card_.kind != DemoAdKind::Interstitial;
                }
                ad = std::move(card_.ad);
                generation = card_.generation;
                carded_ = false;
            }
            Raise(ad, earn, true, generation);
        });
    }

    bool Skippable() const {
        std::lock_guard lock(mutex_);
        if (!carded_) return false;
        return std::chrono::duration<float>(SteadyClock::now() - card_.start).count() >= card_.skippableAfter;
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
    // Frame loop. The batch is a list kept for it, so both lists keep their room; an action
    // that runs the pending actions itself takes them into a list of its own.
    void RunActions() {
        std::vector<std::function<void()>> nested;
        std::vector<std::function<void()>>& batch = runningActions_ ? nested : batch_;
        {
            std::lock_guard lock(mutex_);
            if (actions_.empty()) return;
            batch.swap(actions_);
        }
        const bool outer = !runningActions_;
        runningActions_ = true;
        for (std::size_t i = 0; i < batch.size(); ++i)
            if (batch[i]) batch[i]();
        batch.clear();
        if (outer) runningActions_ = false;
    }

    std::atomic<int> loads_{0};
    std::atomic<int> shows_{0};
    std::atomic<int> loadsFilled_{0};
    std::atomic<int> loadFailures_{0};
    std::atomic<int> rewards_{0};

private:
    struct Task {
        std::function<void()> call;  // or an event on an ad object:
        std::shared_ptr<DemoAd> ad;
        AdEvent event = AdEvent::LoadDone;
        std::uint64_t generation = 0;
    };
    using Tasks = std::multimap<SteadyClock::time_point, Task>;

    // cardEnd: the task is the end of the card on screen, taken out again if the card is
    // closed before it.
    void Insert(float delaySeconds, Task task, bool cardEnd = false) {
        const SteadyClock::time_point due = SteadyClock::now() + Seconds(delaySeconds);
        {
            std::lock_guard lock(mutex_);
            Tasks::iterator at;
            if (spareTasks_.empty()) {
                at = tasks_.emplace(due, std::move(task));
            } else {
                Tasks::node_type node = std::move(spareTasks_.back());
                spareTasks_.pop_back();
                node.key() = due;
                node.mapped() = std::move(task);
                at = tasks_.insert(std::move(node));
            }
            if (cardEnd) {
                cardEnd_ = at;
                cardEndQueued_ = true;
            }
        }
        cv_.notify_all();
    }

    // A card closed before its end: its end would find nothing to do, so its entry goes back
    // to the spares now rather than waiting out the card's length. Called under mutex_.
    void DropCardEnd() {
        if (!cardEndQueued_) return;
        cardEndQueued_ = false;
        Tasks::node_type node = tasks_.extract(cardEnd_);
        node.mapped() = Task{};
        spareTasks_.push_back(std::move(node));
    }

    // Raises the reward and/or the close on the card's ad, then lets go of it under the lock
    // (see TakeSpare).
    void Raise(std::shared_ptr<DemoAd>& ad, bool earn, bool close, std::uint64_t generation) {
        if (!ad) return;
        if (earn) ad->Raise(AdEvent::Earned, generation);
        if (close) ad->Raise(AdEvent::Closed, generation);
        std::lock_guard lock(mutex_);
        ad.reset();
    }

    void CardEnded(std::uint64_t id) {
        std::shared_ptr<DemoAd> ad;
        std::uint64_t generation = 0;
        bool earn = false, close = false;
        {
            std::lock_guard lock(mutex_);
            if (!carded_ || card_.id != id) return;
            if (card_.kind != DemoAdKind::Interstitial && !card_.earned) {
                card_.earned = true;
                earn = true;
            }
            generation = card_.generation;
            if (settings_.autoClose) {
                close = true;
                ad = std::move(card_.ad);
                carded_ = false;
            } else if (earn) {
                ad = card_.ad;
            }
        }
        Raise(ad, earn, close, generation);
    }

    // Runs the first task (due) with the lock let go meanwhile; `lock` holds mutex_. The
    // task's node goes back to the spares, and the task itself ends under the lock.
    void RunFirst(std::unique_lock<std::mutex>& lock) {
        if (cardEndQueued_ && tasks_.begin() == cardEnd_) cardEndQueued_ = false;
        Tasks::node_type node = tasks_.extract(tasks_.begin());
        Task task = std::move(node.mapped());
        node.mapped() = Task{};
        spareTasks_.push_back(std::move(node));
        ++running_;
        lock.unlock();
        if (task.ad)
            task.ad->Raise(task.event, task.generation);
        else if (task.call)
            task.call();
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
    Tasks tasks_;
    // The queued end of the card on screen (while cardEndQueued_), under mutex_.
    Tasks::iterator cardEnd_{};
    bool cardEndQueued_ = false;
    std::vector<Tasks::node_type> spareTasks_;
    bool stop_ = false;
    int running_ = 0;
    DemoAdSettings settings_;
    std::mt19937 rng_;
    Shown card_;
    bool carded_ = false;  // card_ is on screen
    std::uint64_t nextCardId_ = 0;
    const void* bannerOnScreen_ = nullptr;
    std::vector<std::function<void()>> actions_;
    std::vector<std::function<void()>> batch_;  // frame loop
    bool runningActions_ = false;               // frame loop
    std::vector<std::shared_ptr<DemoAd>> made_;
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
        const bool offline = !NetworkReachable();
        core->Post(core->Setting(&DemoAdSettings::loadSeconds), [self, c, offline] {
            auto me = self.lock();
            if (!me || me->destroyed_) return;
            if (auto error = c->DrawLoadResult(offline)) {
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

// Shared by the interstitial and the rewarded ad: load, show as a card. The network hands an
// object out again once nothing refers to it (see Core::TakeSpare): Renew makes it as new.
template <class Base>
class DemoFullScreen final : public Base, public DemoAd, public std::enable_shared_from_this<DemoFullScreen<Base>> {
public:
    static constexpr bool kRewarded = std::is_same_v<Base, RewardedAd>;

    DemoFullScreen(const std::shared_ptr<Core>& core, DemoAdKind kind) : DemoAd(kind), core_(core), raw_(core.get()) {
        unit_.reserve(64);  // an ad unit's name, set again each time the object is reused
    }

    void Renew(const std::string& unit) {
        unit_.assign(unit);
        loaded_.store(false, std::memory_order_release);
        destroyed_.store(false, std::memory_order_release);
        generation_.fetch_add(1, std::memory_order_acq_rel);
        this->OnAdLoaded = nullptr;
        this->OnAdFailedToLoad = nullptr;
        this->OnAdFailedToShow = nullptr;
        this->OnAdClosed = nullptr;
        if constexpr (kRewarded) this->OnUserEarnedReward = nullptr;
    }

    void LoadAd(const AdRequest&) override {
        auto core = core_.lock();
        if (!core) return;
        ++core->loads_;
        loaded_ = false;
        offline_.store(!NetworkReachable(), std::memory_order_release);
        core->PostEvent(core->Setting(&DemoAdSettings::loadSeconds), this->shared_from_this(), AdEvent::LoadDone,
                        generation_.load(std::memory_order_acquire));
    }
    bool IsLoaded() const override { return loaded_.load(std::memory_order_acquire); }
    void Show() override {
        auto core = core_.lock();
        if (!core) return;
        const std::uint64_t generation = generation_.load(std::memory_order_acquire);
        if (!IsLoaded()) {
            core->PostEvent(0.f, this->shared_from_this(), AdEvent::NotLoaded, generation);
            return;
        }
        loaded_.store(false, std::memory_order_release);  // a shown ad is spent
        if constexpr (kRewarded) amount_ = core->Setting(&DemoAdSettings::rewardAmount);
        core->ShowCard(Kind(), unit_, this->shared_from_this(), generation);
    }
    void Destroy() override { destroyed_ = true; }

    // On the network's thread, which runs while the network (raw_) exists.
    void Raise(AdEvent event, std::uint64_t generation) override {
        // A reward granted counts even when the ad has been let go of meanwhile.
        if (kRewarded && event == AdEvent::Earned) ++raw_->rewards_;
        if (destroyed_ || generation != generation_.load(std::memory_order_acquire)) return;
        switch (event) {
            case AdEvent::LoadDone:
                if (auto error = raw_->DrawLoadResult(offline_.load(std::memory_order_acquire))) {
                    if (this->OnAdFailedToLoad) this->OnAdFailedToLoad(*error);
                } else {
                    loaded_.store(true, std::memory_order_release);
                    if (this->OnAdLoaded) this->OnAdLoaded();
                }
                break;
            case AdEvent::NotLoaded:
                if (this->OnAdFailedToShow) this->OnAdFailedToShow(AdError{1, "The ad has not loaded."});
                break;
            case AdEvent::Refused:
                if (this->OnAdFailedToShow) this->OnAdFailedToShow(AdError{1, "The ad could not be shown."});
                break;
            case AdEvent::Earned:
                if constexpr (kRewarded) {
                    if (this->OnUserEarnedReward) this->OnUserEarnedReward(Reward{"reward", amount_});
                }
                break;
            case AdEvent::Closed:
                if (this->OnAdClosed) this->OnAdClosed();
                break;
            case AdEvent::AlreadyShown:
            case AdEvent::Opened: break;
        }
    }

private:
    std::weak_ptr<Core> core_;
    Core* raw_;  // for the network's own thread only
    std::string unit_;
    double amount_ = 0.0;
    std::atomic<bool> loaded_{false};
    std::atomic<bool> destroyed_{false};
    std::atomic<bool> offline_{false};  // the device was offline when the load was asked for
    std::atomic<std::uint64_t> generation_{0};
};

// An object of the kind from the network's spares, or a new one it keeps for later.
template <class Base>
std::shared_ptr<Base> MakeFullScreen(const std::shared_ptr<Core>& core, DemoAdKind kind, const std::string& unit) {
    using Ad = DemoFullScreen<Base>;
    std::shared_ptr<Ad> ad = std::static_pointer_cast<Ad>(core->TakeSpare(kind));
    if (!ad) {
        ad = std::make_shared<Ad>(core, kind);
        core->Keep(ad);
    }
    ad->Renew(unit);
    return ad;
}

class DemoRewardedInterstitial final : public RewardedInterstitialAd,
                                       public DemoAd,
                                       public std::enable_shared_from_this<DemoRewardedInterstitial> {
public:
    DemoRewardedInterstitial(std::weak_ptr<Core> core, std::string unit)
        : DemoAd(DemoAdKind::RewardedInterstitial), core_(std::move(core)), unit_(std::move(unit)) {}
    void Show(std::function<void(const Reward&)> onUserEarnedReward) override {
        auto core = core_.lock();
        if (!core) return;
        if (shown_.exchange(true)) {
            core->PostEvent(0.f, shared_from_this(), AdEvent::AlreadyShown, 0);
            return;
        }
        amount_ = core->Setting(&DemoAdSettings::rewardAmount);
        onEarned_ = std::move(onUserEarnedReward);
        // Opened is raised on the network's thread, ahead of the reward and the close.
        core->PostEvent(0.f, shared_from_this(), AdEvent::Opened, 0);
        core->ShowCard(DemoAdKind::RewardedInterstitial, unit_, shared_from_this(), 0);
    }
    void Destroy() override { destroyed_ = true; }

    void Raise(AdEvent event, std::uint64_t) override {
        if (destroyed_) return;
        switch (event) {
            case AdEvent::AlreadyShown:
                if (OnAdFullScreenContentFailed)
                    OnAdFullScreenContentFailed(AdError{1, "The ad has already been shown."});
                break;
            case AdEvent::Refused:
                if (OnAdFullScreenContentFailed) OnAdFullScreenContentFailed(AdError{1, "The ad could not be shown."});
                break;
            case AdEvent::Opened:
                if (OnAdFullScreenContentOpened) OnAdFullScreenContentOpened();
                break;
            case AdEvent::Earned:
                if (onEarned_) onEarned_(Reward{"reward", amount_});
                break;
            case AdEvent::Closed:
                if (OnAdFullScreenContentClosed) OnAdFullScreenContentClosed();
                break;
            case AdEvent::LoadDone:
            case AdEvent::NotLoaded: break;
        }
    }

private:
    std::weak_ptr<Core> core_;
    std::string unit_;
    double amount_ = 0.0;
    std::function<void(const Reward&)> onEarned_;
    std::atomic<bool> shown_{false};
    std::atomic<bool> destroyed_{false};
};

}  // namespace

DemoAdNetwork::DemoAdNetwork(DemoAdSettings settings, WorkMode mode)
    : core_(std::make_shared<Core>(std::move(settings), mode)) {
    // Full-screen objects made up front: the game makes a new one for each load, while the
    // one before may still be held (by its card or a queued event), so play reuses these.
    constexpr int kMadeUpFront = 4;
    std::shared_ptr<InterstitialAd> interstitials[kMadeUpFront];
    std::shared_ptr<RewardedAd> rewarded[kMadeUpFront];
    for (int i = 0; i < kMadeUpFront; ++i) {
        interstitials[i] = CreateInterstitialAd({});
        rewarded[i] = CreateRewardedAd({});
    }
}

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
    return MakeFullScreen<InterstitialAd>(core_, DemoAdKind::Interstitial, adUnitId);
}

std::shared_ptr<RewardedAd> DemoAdNetwork::CreateRewardedAd(const std::string& adUnitId) {
    return MakeFullScreen<RewardedAd>(core_, DemoAdKind::Rewarded, adUnitId);
}

void DemoAdNetwork::LoadRewardedInterstitialAd(const std::string& adUnitId, const AdRequest&,
                                               RewardedInterstitialLoadCallback callback) {
    ++core_->loads_;
    Core* c = core_.get();
    std::weak_ptr<Core> weak = core_;
    const bool offline = !NetworkReachable();
    core_->Post(core_->Setting(&DemoAdSettings::loadSeconds),
                [c, weak, adUnitId, offline, callback = std::move(callback)] {
                    if (!callback) return;
                    if (auto error = c->DrawLoadResult(offline))
                        callback(nullptr, error);
                    else
                        callback(std::make_shared<DemoRewardedInterstitial>(weak, adUnitId), std::nullopt);
                });
}

}  // namespace KorvanMobileAds
