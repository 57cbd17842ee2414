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

// The colours the interface shares. Every caption keeps at least 4.5:1 contrast with the
// face it sits on, so it stays readable on a dim phone in daylight.
struct UiColours {
    static constexpr engine::Color kButtonFace{0.98f, 0.72f, 0.2f, 1.f};  // the yellow buttons
    static constexpr engine::Color kButtonInk{0.2f, 0.13f, 0.05f, 1.f};   // dark brown: light text fades on yellow
    static constexpr engine::Color kSwitchOn{0.1f, 0.47f, 0.22f, 1.f};    // deep enough green for a white "ON"
    static constexpr engine::Color kSwitchOff{0.36f, 0.37f, 0.44f, 1.f};
    static constexpr engine::Color kSwitchOffInk{0.92f, 0.92f, 0.94f, 1.f};
};

}  // namespace scenes
