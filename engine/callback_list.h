#pragma once
// An ordered list of listeners invoked together (the observer pattern). Callers may pass a
// null CallbackList*; Invoke on null does nothing.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    Event() = default;
    ~Event() {
        if (destroyed_) *destroyed_ = true;  // tells a running Invoke to touch nothing more
    }
    // Copies take the listeners only (never the state of an Invoke running on the original).
    Event(const Event& other) : listeners_(other.listeners_) {}
    Event& operator=(const Event& other) {
        if (this != &other) {
            if (invoking_ > 0) {
                ClearLater();
                added_ = other.listeners_;
            } else {
                listeners_ = other.listeners_;
            }
        }
        return *this;
    }

    // While the list is being invoked, a change waits for the invoke to end: the listener
    // that is running is never moved or destroyed under it.
    void AddListener(Listener l) {
        if (invoking_ > 0)
            added_.push_back(std::move(l));
        else
            listeners_.push_back(std::move(l));
    }
    void RemoveAllListeners() {
        if (invoking_ > 0)
            ClearLater();
        else
            listeners_.clear();
    }
    bool HasListeners() const { return Count() != 0; }
    std::size_t Count() const { return (clearPending_ ? 0 : listeners_.size()) + added_.size(); }

    // Runs the listeners the list holds when the call starts, in order, without copying them.
    // Listeners added while invoking run from the next Invoke on; a clear while invoking lets
    // this invoke finish with the listeners it started with. A listener may even destroy the
    // list (the owner of a shared list let go of it).
    void Invoke(Args... args) const {
        Running running(*this);
        const std::size_t count = listeners_.size();
        for (std::size_t i = 0; i < count && !running.destroyed; ++i)
            if (listeners_[i]) listeners_[i](args...);
    }

private:
    // One Invoke in progress (they may nest); ends it however the listeners return.
    struct Running {
        explicit Running(const Event& e) : event(e), outer(e.destroyed_) {
            event.destroyed_ = &destroyed;
            ++event.invoking_;
        }
        ~Running() {
            if (destroyed) {
                if (outer) *outer = true;
                return;
            }
            event.destroyed_ = outer;
            if (--event.invoking_ == 0) event.ApplyLater();
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

        const Event& event;
        bool* const outer;
        bool destroyed = false;
    };

    void ClearLater() const {
        clearPending_ = true;
        added_.clear();  // what was added before the clear goes with it
    }
    void ApplyLater() const {
        if (clearPending_) listeners_.clear();
        clearPending_ = false;
        if (added_.empty()) return;
        for (Listener& l : added_) listeners_.push_back(std::move(l));
        added_.clear();
    }

    // Mutable: Invoke is const for its callers, but changes made meanwhile land at its end.
    mutable std::vector<Listener> listeners_;
    mutable std::vector<Listener> added_;  // while invoking
    mutable bool clearPending_ = false;
    mutable int invoking_ = 0;
    mutable bool* destroyed_ = nullptr;  // the running Invoke's flag
};

using CallbackList = Event<>;

// Invokes a list that may be absent.
inline void InvokeIfAny(const CallbackList* list) {
    if (list) list->Invoke();
}

// Lists handed from one component to another (to run after an advertisement, say) are
// shared: the receiver may keep one until it runs. Null means "no list".
using CallbackListPtr = std::shared_ptr<CallbackList>;

inline CallbackListPtr MakeCallbacks(std::function<void()> listener) {
    auto list = std::make_shared<CallbackList>();
    list->AddListener(std::move(listener));
    return list;
}

inline void InvokeIfAny(const CallbackListPtr& list) {
    // Held for the call: a listener may drop the last other reference to it.
    if (CallbackListPtr held = list) held->Invoke();
}

}  // namespace engine
