#pragma once
// The game's sprites, made in code. Each look has a stable name so a renderer can draw it and
// tests can tell sprites apart.
#include <vector>

#include "engine/assets.h"

namespace scenes {

struct GameArt {
    const engine::Sprite* cellBackground = nullptr;
    std::vector<const engine::Sprite*> dice;  // ids 1 to 9 at 0 to 8
    const engine::Sprite* flyDice = nullptr;
    const engine::Sprite* hole = nullptr;
};

// Made once per process and kept in the global asset store.
const GameArt& Art();

}  // namespace scenes
