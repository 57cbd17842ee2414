#pragma once
// Find-or-cache lookup of the scene-wide managers. The first read after the cached manager
// was destroyed (a scene change) searches the loaded scenes again; nothing is ever created
// by the lookup, so it answers none when no such manager is active.
#include <string>
#include <string_view>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/handle.h"

template <class T>
class Singleton : public engine::Component {
public:
    static T* instance() {
        if (T* cached = _instance.get()) return cached;
        engine::Engine& e = engine::Engine::Current();
        e.CountSearch();
        _instance = e.FindFirstActiveObjectOfType<T>();
        return _instance.get();
    }

    // Scene tooling names a manager's object after its class so it stands out in the tree.
    static std::string EditorName(std::string_view className) {
        return std::string(className) + std::string(33, ' ') + "[-]";
    }

private:
    static inline engine::Ref<T> _instance;
};

// The "first one wins" rule of the managers that must exist once for the whole run (the
// service hub, the bridge, the cross-promotion pair). The first copy to wake up becomes the
// instance; a copy that a later scene brings disables itself and asks for its object's removal
// (the engine holds a destroy asked for during a wake-up until that call is over). A destroyed
// instance reads as none, so the next copy to wake up takes its place.
//
//     static inline FirstOneWins<BridgeController> instance_;
//     void BridgeController::Awake() { if (!instance_.Claim(*this, SurvivesLoads::kYes)) return; ... }
enum class SurvivesLoads { kNo, kYes };

template <class T>
class FirstOneWins {
public:
    T* get() const { return live_.get(); }

    // True when `self` is (now) the instance; false when another one lives, and `self` is on its
    // way out and does nothing more.
    bool Claim(T& self, SurvivesLoads survives) {
        if (T* live = live_.get(); live && live != &self) {
            self.SetEnabled(false);
            self.GetEngine().Destroy(self.GetObject());
            return false;
        }
        live_ = &self;
        if (survives == SurvivesLoads::kYes) self.GetEngine().DontDestroyOnLoad(self.GetObject());
        return true;
    }

private:
    engine::Ref<T> live_;
};
