#include "shell/loading.h"

#include <string>

#include "engine/log.h"

void BackgroundSceneLoader::LoadLevel(int scene) { StartRoutine(LoadAsyncGame(scene)); }

engine::Routine BackgroundSceneLoader::LoadAsyncGame(int scene) {
    engine::Engine& e = GetEngine();
    if (!e.HasScene(scene)) {
        // Polling a load that can never start would keep this screen up for good.
        engine::LogLine("Loader: scene " + std::to_string(scene) + " does not exist; staying on this screen");
        co_return;
    }
    auto operation = e.LoadSceneAsync(scene);
    operation_ = operation;
    operation->allowSceneActivation = false;
    while (!operation->IsDone()) {
        // Exactly the loader's mark, as it reports it: anything short of it is still loading.
        if (operation->Progress() == kReadyToActivate) operation->allowSceneActivation = true;
        co_await engine::NextFrame();
    }
}
