#include "scenes/game_scene_parts.h"

namespace scenes {

void BuildProgression(GameSceneContext& /*ctx*/) {}

}  // namespace scenes
