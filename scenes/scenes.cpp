/*
 * Hands the engine the app's two scenes, each as a build index, a name and a builder function.
 */
#include "scenes/scenes.h"

#include "scenes/boot_scene.h"
#include "scenes/game_scene.h"
#include "scenes/scene_indices.h"

namespace scenes {

void RegisterScenes(engine::Engine& engine) {
    engine.RegisterScene(kBoot, "Boot", BuildBootScene);
    engine.RegisterScene(kGame, "Game", BuildGameScene);
}

}  // namespace scenes
