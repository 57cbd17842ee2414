#pragma once
// The flash over what a rocket or an exploding 7 clears, the size of what it clears: a bar
// along the rocket's whole row or column, a cross over the 7's cell and its neighbours. It
// lights up at once and fades in a moment, on the game clock. The flashes are pooled (object
// pool pattern) like the points labels: a hidden flash is free, and the pool grows only when
// every flash is lit.
#include <cstddef>
#include <vector>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/media.h"

class ClearFlash final : public engine::Component {
public:
    // --- scene data
    const engine::Sprite* sprite = nullptr;  // a soft white tile, tinted
    float seconds = 0.45f;                   // the whole life of a flash
    float grow = 0.12f;                      // how much larger it ends than it starts
    int sortingLayer = 2;                    // over the board's dice, under the flying ones

    // Lights a flash of `size` (world units) centred on `centre`.
    void Show(engine::Vec2 centre, engine::Vec2 size, engine::Color color);

    // The flashes made so far, lit or not, and the lit ones (for tests that look at them).
    std::size_t PoolSize() const { return members_.size(); }
    const engine::SpriteRenderer* Member(std::size_t i) const { return members_[i].renderer; }
    std::size_t Showing() const;

protected:
    void Update() override;
    void OnDisable() override;

private:
    struct Flash {
        engine::Object* object = nullptr;
        engine::SpriteRenderer* renderer = nullptr;
        engine::Vec2 size{};
        engine::Color color{};
        float age = 0.f;
    };
    Flash& Free();
    void Place(Flash& f) const;

    std::vector<Flash> members_;
};
