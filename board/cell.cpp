#include "board/cell.h"

#include <algorithm>
#include <cmath>

#include "board/table.h"
#include "engine/object.h"

using engine::Vec2;

namespace {
// Angles and distances are measured as the engine's 2D vectors measure them: in single
// precision, with this lower limit below which two directions count as parallel.
constexpr float kParallelEpsilon = 1e-15f;
constexpr float kNeighbourAngleDegrees = 4.f;
constexpr float kPlaceDuration = 0.25f;

float AngleDegrees(Vec2 from, Vec2 to) {
    const float denominator =
        static_cast<float>(std::sqrt(static_cast<double>(from.Dot(from)) * static_cast<double>(to.Dot(to))));
    if (denominator < kParallelEpsilon) return 0.f;
    const float cosine = std::clamp(from.Dot(to) / denominator, -1.f, 1.f);
    return static_cast<float>(std::acos(static_cast<double>(cosine))) * engine::kRad2Deg;
}
}  // namespace

void Cell::Start() {
    if (spriteRenderer) spriteRenderer->color = colors[0];
}

Vec2 Cell::WorldPos() const { return GetObject().Position().xy(); }

void Cell::SetDice(int diceID, Vec2 position) {
    Glow(false);
    diceID_ = diceID;
    if (!diceSR) return;
    if (diceID <= 0) {
        diceSR->sprite = nullptr;
        return;
    }
    engine::Object& dice = diceSR->GetObject();
    dice.SetPosition({position.x, position.y, 0.f});
    Table* table = Table::instance();
    diceSR->sprite = table ? table->GetDiceSprite(diceID) : nullptr;
    diceSR->sortingOrder += 1;
    engine::SpriteRenderer* sr = diceSR;
    tweener = engine::TweenLocalPosition(dice, {0.f, 0.f, 0.f}, kPlaceDuration)
                  .SetEase(engine::Ease::OutBack)
                  .OnComplete([sr] { sr->sortingOrder -= 1; });
}

void Cell::Glow(bool value) {
    if (glow_ == value) return;
    glow_ = value;
    if (spriteRenderer) spriteRenderer->color = colors[value ? 1 : 0];
}

Cell* Cell::GetEmptyNeighbor(Vec2 direction) const {
    const Vec2 here = WorldPos();
    for (Cell* n : neighbors_) {
        if (n->diceID() != 0) continue;
        if (AngleDegrees(direction, n->WorldPos() - here) < kNeighbourAngleDegrees) return n;
    }
    return nullptr;
}

bool Cell::HasEmptyNeighbor() const {
    return std::any_of(neighbors_.begin(), neighbors_.end(), [](const Cell* n) { return n->diceID() == 0; });
}
