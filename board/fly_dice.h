#pragma once
// A dice sprite that flies off the board into the dice hole, then drops in while shrinking
// and fading. Pooled: a flying dice is free while its object is hidden.
#include "engine/assets.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/media.h"

class FlyDice final : public engine::Component {
public:
    engine::SpriteRenderer* spriteRenderer = nullptr;

    static constexpr float kFlyDuration = 0.4f;
    static constexpr float kDropDuration = 0.3f;

    bool Free() const;
    // Shows the dice at `position` with `sprite` and sends it to `target` after `delay`.
    void SetData(engine::Vec2 position, engine::Vec2 target, const engine::Sprite* sprite, float delay);

private:
    engine::Vec2 target_{};  // where the current flight ends
};
