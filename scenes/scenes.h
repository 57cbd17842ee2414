#pragma once
#include "engine/engine.h"

namespace scenes {
// Registers every scene of the app with its build index.
void RegisterScenes(engine::Engine& engine);
}  // namespace scenes
