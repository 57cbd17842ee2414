#pragma once
// The first scene (build index 0): the service layer, which survives every later scene load,
// and the start-up step that sets the screen up and loads the game scene.
#include "engine/engine.h"

namespace scenes {

void BuildBootScene(engine::Engine& engine);

}  // namespace scenes
