#include "board/cell.h"

#include <algorithm>
#include <cmath>

#include "board/dice_collector.h"
#include "board/effect_pool.h"
#include "board/fly_dice.h"
#include "board/table.h"
#include "engine/object.h"
#include "shell/sound_manager.h"

using engine::Vec2;

namespace {
// Angles and distances are measured as the engine's 2D vectors measure them: in single
// precision, with this lower limit below which two directions count as parallel.
constexpr float kParallelEpsilon = 1e-15f;
constexpr float kNeighbourAngleDegrees = 4.f;
constexpr float kPlaceDuration = 0.25f;
constexpr float kCollectDuration = 0.125f;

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

// --- merge rules

std::vector<DiceLayer> Cell::GetCollectDices() {
    std::vector<DiceLayer> result;
    GetCollectDices(result);
    return result;
}

void Cell::GetCollectDices(std::vector<DiceLayer>& group) {
    group.clear();
    group.push_back({this, 0});
    CheckNeighBors(0, group);
}

void Cell::CheckNeighBors(int myLayer, std::vector<DiceLayer>& diceLayers) {
    // All new neighbours join before the walk descends into the first of them: that order
    // fixes every cell's ring number, which decides when its dice is collected.
    const std::size_t firstFound = diceLayers.size();
    for (Cell* n : neighbors_) {
        if (n->diceID() != diceID_ || DomDiceExtension::Contains(diceLayers, n)) continue;
        diceLayers.push_back({n, myLayer + 1});
    }
    const std::size_t lastFound = diceLayers.size();
    for (std::size_t i = firstFound; i < lastFound; ++i) diceLayers[i].cell->CheckNeighBors(myLayer + 1, diceLayers);
}

void Cell::CollectDice() {
    Vec2 offset{0.f, 0.f};
    for (const Cell* n : neighbors_) {
        if (n->diceID() == diceID_) {
            offset = n->WorldPos() - WorldPos();
            break;
        }
    }
    diceID_ = 0;
    if (!diceSR) return;
    engine::SpriteRenderer* sr = diceSR;
    engine::TweenLocalPosition(diceSR->GetObject(), {offset.x, offset.y, 0.f}, kCollectDuration)
        .SetEase(engine::Ease::Linear)
        .OnComplete([this, sr] {
            Table* table = Table::instance();
            sr->sprite = table ? table->GetDiceSprite(diceID_) : nullptr;
        });
}

void Cell::UpgradeDice() {
    if (diceID_ == 0) return;
    Table* table = Table::instance();
    const int top = table && !table->popularities.empty() ? static_cast<int>(table->popularities.size()) : 7;
    if (diceID_ == top) {
        explose();
        return;
    }
    ++diceID_;
    if (diceSR) diceSR->sprite = table ? table->GetDiceSprite(diceID_) : nullptr;
    if (table) table->UpgradeDice(diceID_);
}

void Cell::explose() {
    Table* table = Table::instance();
    SetDice(0);
    for (Cell* n : neighbors_) {
        if (n->diceID() <= 0) continue;
        if (table && table->diceCollector)
            n->t_flyDice = table->diceCollector->FlyToHole(n->WorldPos(), n->diceSR ? n->diceSR->sprite : nullptr);
        n->SetDice(0);
    }
    if (!table) return;
    if (table->explosePool) table->explosePool->PlayAt(WorldPos());
    if (SoundManager* sound = SoundManager::instance()) sound->PlaySfx(table->explosionClip, 0.f);
}
