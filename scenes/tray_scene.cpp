#include "scenes/game_scene_parts.h"

namespace scenes {

void BuildTrayAndResolver(GameSceneContext& /*ctx*/) {}

}  // namespace scenes
