#pragma once
// The game scene is built in parts, one per area of the game, all sharing this context.
#include <functional>

#include "engine/engine.h"
#include "engine/object.h"

class SoundManager;
class Table;

namespace scenes {

struct GameSceneContext {
    engine::Engine& engine;
    Table& table;
    engine::Object& canvas;         // the screen-space UI root (1080 x 1920 reference units)
    engine::Object& templates;      // inactive parent of the scene's templates
    SoundManager* sound = nullptr;  // the scene's sound manager, built with the tray
};

// The tray, the merge resolver with its flying dice and the four effect pools, and the
// board's dealing and sound data (scenes/tray_scene.cpp).
void BuildTrayAndResolver(GameSceneContext& ctx);
// Score labels, both meters with their buttons, the booster panel and the tutorial
// (scenes/progression_scene.cpp).
void BuildProgression(GameSceneContext& ctx);
// The pause button (scenes/panels_scene.cpp); before every panel and picker, so an open one
// covers it and takes the presses aimed at it.
void BuildPauseButton(GameSceneContext& ctx);
// The promoted app's icon in the top bar (scenes/cross_promotion_scene.cpp); with the HUD,
// below every panel and the booster picker.
void BuildCrossPromotionIcon(GameSceneContext& ctx);
// The continue, result and settings panels (scenes/panels_scene.cpp).
void BuildPanels(GameSceneContext& ctx);
// The cross-promotion video panels and the settings banner (scenes/cross_promotion_scene.cpp);
// after the panels, since the banner sits in the settings panel.
void BuildCrossPromotion(GameSceneContext& ctx);
// The settings panel's on/off buttons for music, sound, vibration and notifications and its
// rating button (scenes/settings_scene.cpp).
void BuildSettingsControls(engine::Engine& e, engine::Object& settingPanel, SoundManager* sound);
// What the rating button runs: the bridge's rating prompt, with no reward; false when there is
// no bridge (scenes/settings_scene.cpp).
std::function<bool()> BridgeRatePrompt();

}  // namespace scenes
