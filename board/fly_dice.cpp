#include "board/fly_dice.h"

#include "engine/object.h"
#include "engine/tween.h"

bool FlyDice::Free() const { return !GetObject().ActiveSelf(); }

void FlyDice::SetData(engine::Vec2 position, engine::Vec2 target, const engine::Sprite* sprite, float delay) {
    engine::Object& o = GetObject();
    o.SetPosition({position.x, position.y, 0.f});
    if (spriteRenderer) {
        spriteRenderer->sprite = sprite;
        spriteRenderer->color = engine::Color::White();
    }
    o.SetLocalScale({1.f, 1.f, 1.f});
    o.SetActive(true);
    engine::Object* self = &o;
    engine::SpriteRenderer* sr = spriteRenderer;
    engine::TweenPosition(o, {target.x, target.y, 0.f}, kFlyDuration)
        .SetEase(engine::Ease::InOutSine)
        .SetDelay(delay)
        .OnComplete([self, sr, target] {
            // Into the hole: one unit down while shrinking and fading; hiding it frees it.
            engine::TweenPosition(*self, {target.x, target.y - 1.f, 0.f}, kDropDuration).SetEase(engine::Ease::InQuad);
            engine::TweenHandle shrink = engine::TweenScale(*self, {0.5f, 0.5f, 0.5f}, kDropDuration);
            if (sr)
                engine::TweenAlpha(*sr, 0.f, kDropDuration).OnComplete([self] { self->SetActive(false); });
            else
                shrink.OnComplete([self] { self->SetActive(false); });
        });
}
