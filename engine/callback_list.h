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

    void AddListener(Listener l) { listeners_.push_back(std::move(l)); }
    void RemoveAllListeners() { listeners_.clear(); }
    bool HasListeners() const { return !listeners_.empty(); }
    std::size_t Count() const { return listeners_.size(); }

    // Listeners added while invoking run from the next Invoke on.
    void Invoke(Args... args) const {
        const std::vector<Listener> snapshot = listeners_;
        for (const Listener& l : snapshot)
            if (l) l(args...);
    }

private:
    std::vector<Listener> listeners_;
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
    if (list) list->Invoke();
}

}  // namespace engine
