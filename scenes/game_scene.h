#pragma once
// The game scene (build index 1): camera, board, tray and panels with their scene data.
#include "engine/engine.h"
#include "engine/math.h"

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

}  // namespace scenes
