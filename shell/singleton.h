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
