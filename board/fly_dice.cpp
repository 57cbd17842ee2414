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
    target_ = target;
    // The callback captures one pointer, which std::function holds without allocating: a
    // merge sends several dice on every drop.
    engine::TweenPosition(o, {target.x, target.y, 0.f}, kFlyDuration)
        .SetEase(engine::Ease::InOutSine)
        .SetDelay(delay)
        .OnComplete([fly = this] {
            engine::Object* self = &fly->GetObject();
            engine::SpriteRenderer* sr = fly->spriteRenderer;
            const engine::Vec2 hole = fly->target_;
            // Into the hole: one unit down while shrinking and fading; hiding it frees it.
            engine::TweenPosition(*self, {hole.x, hole.y - 1.f, 0.f}, kDropDuration).SetEase(engine::Ease::InQuad);
            engine::TweenHandle shrink = engine::TweenScale(*self, {0.5f, 0.5f, 0.5f}, kDropDuration);
            if (sr)
                engine::TweenAlpha(*sr, 0.f, kDropDuration).OnComplete([self] { self->SetActive(false); });
            else
                shrink.OnComplete([self] { self->SetActive(false); });
        });
}
