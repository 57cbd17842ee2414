#pragma once
// The game scene (build index 1): camera, board, tray and panels with their scene data.
#include "engine/engine.h"
#include "engine/math.h"

class Table;

namespace scenes {

// Scene data of the board.
struct BoardLayout {
    static constexpr engine::Vec3 kBoardPosition{0.f, 1.2f, 0.f};
    static constexpr float kCellThickness = 1.8f;
    static constexpr float kSpace = 0.1f;
    static constexpr engine::Color kCellNormal{0.93f, 0.90f, 0.84f, 1.f};
    static constexpr engine::Color kCellGlow{0.99f, 0.86f, 0.45f, 1.f};
};

void BuildGameScene(engine::Engine& engine);

// The board of the game scene that `engine` built last, or none once that scene is gone (or
// before it is built). The builder keeps a handle to it as it builds the scene: this is how
// the front ends and the simulator reach the board, without a search of the scene.
Table* GameTable(const engine::Engine& engine);
// Writes the run on the board (when it is at rest) and waits for the preference store's save:
// what a front end does when the app is paused, hidden or closed, since the process may end
// right after. Without a game scene only the preferences are saved.
void SaveActiveRun(engine::Engine& engine);

}  // namespace scenes
