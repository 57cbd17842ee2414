#pragma once
// Loader scenes: load a scene in the background, hold its activation back until the engine's
// loader reports it fully loaded (progress 0.9), then let it replace the loader's scene.
// The three loaders differ only in the scene their first frame loads.
#include <memory>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/routine.h"

class BackgroundSceneLoader : public engine::Component {
public:
    // Progress at which the engine's loader holds a loaded scene until activation is allowed.
    static constexpr float kReadyToActivate = 0.9f;

    // For scene controls: starts the background load of `scene`.
    void LoadLevel(int scene);
    // The background load of `scene` as a routine. Routines run eagerly, so the load begins
    // when this is called; hand the result to StartRoutine straight away.
    engine::Routine LoadAsyncGame(int scene);

    // The load in flight, if any (for screens that want to show it).
    const std::shared_ptr<engine::AsyncLoad>& Operation() const { return operation_; }

protected:
    void StartLoadOf(int scene) { LoadLevel(scene); }

private:
    std::shared_ptr<engine::AsyncLoad> operation_;
};

// The loader that opens scene 2.
class Loading final : public BackgroundSceneLoader {
public:
    static constexpr int kFirstScene = 2;

protected:
    void Start() override { StartLoadOf(kFirstScene); }
};
