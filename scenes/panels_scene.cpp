#include "scenes/game_scene_parts.h"

namespace scenes {

void BuildPanels(GameSceneContext& /*ctx*/) {}

}  // namespace scenes
