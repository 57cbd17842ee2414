#include "board/cell.h"

#include <algorithm>
#include <cmath>

#include "board/board_rules.h"
#include "board/clear_flash.h"
#include "board/effect_pool.h"
#include "board/fly_dice.h"
#include "board/merge_resolver.h"
#include "board/table.h"
#include "engine/log.h"
#include "engine/object.h"
#include "progression/dice_values.h"
#include "shell/sound_manager.h"

using engine::Vec2;

namespace {
// Angles and distances are measured as the engine's 2D vectors measure them: in single
// precision, with this lower limit below which two directions count as parallel.
constexpr float kParallelEpsilon = 1e-15f;
constexpr float kNeighbourAngleDegrees = 4.f;
constexpr float kPlaceDuration = 0.25f;
constexpr float kCollectDuration = 0.125f;
constexpr engine::Color kExplosionFlash{1.f, 0.55f, 0.25f, 0.8f};  // the explosion's orange

// The group search's working lists, kept from merge to merge so that a search allocates
// nothing once the first ones have sized them.
struct GroupScratch {
    std::vector<int> board;
    std::vector<board_rules::GroupMember> members;
};

GroupScratch& Scratch() {
    thread_local GroupScratch scratch;
    return scratch;
}

// Where `cell` stands in the board's row-major list of cells, or -1 when it is not one of them.
int IndexOnBoard(const Table& table, const Cell* cell) {
    const int width = table.tableWidth, height = table.tableHeight;
    const std::vector<Cell*>& cells = table.cells();
    if (!cell || width <= 0 || height <= 0 ||
        cells.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return -1;
    const CellPos p = cell->pos();
    if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return -1;
    const int index = p.x + p.y * width;
    return cells[static_cast<std::size_t>(index)] == cell ? index : -1;
}

float AngleDegrees(Vec2 from, Vec2 to) {
    const float denominator =
        static_cast<float>(std::sqrt(static_cast<double>(from.Dot(from)) * static_cast<double>(to.Dot(to))));
    if (denominator < kParallelEpsilon) return 0.f;
    const float cosine = std::clamp(from.Dot(to) / denominator, -1.f, 1.f);
    return static_cast<float>(std::acos(static_cast<double>(cosine))) * engine::kRad2Deg;
}
}  // namespace

void Cell::JoinBoard(Table& board) {
    table = &board;
    // The board builds its cells as the scene starts: the group search's lists are sized then,
    // not at the first merge.
    if (table->tableWidth > 0 && table->tableHeight > 0) {
        const auto cells = static_cast<std::size_t>(table->tableWidth) * static_cast<std::size_t>(table->tableHeight);
        GroupScratch& scratch = Scratch();
        scratch.board.reserve(cells);
        scratch.members.reserve(cells + 2);
    }
}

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

std::vector<DiceLayer> Cell::CollectGroup() {
    std::vector<DiceLayer> result;
    CollectGroup(result);
    return result;
}

void Cell::CollectGroup(std::vector<DiceLayer>& group) {
    group.clear();
    group.push_back({this, 0});
    CheckNeighBors(0, group);
}

void Cell::CheckNeighBors(int myLayer, std::vector<DiceLayer>& diceLayers) {
    // The walk itself runs on the board's values; the cells are found again by their index.
    if (!table || IndexOnBoard(*table, this) < 0) {
        engine::LogLine("Cell: " + GetObject().Name() + " is not on the board; its group is not searched");
        return;
    }
    const std::vector<Cell*>& cells = table->cells();
    GroupScratch& scratch = Scratch();
    scratch.board.clear();
    scratch.board.reserve(cells.size());
    for (const Cell* c : cells) scratch.board.push_back(c->diceID());
    // What is listed already counts as found; the walk goes on from this cell's entry, at
    // myLayer (from a new entry, not handed back, when it is not listed).
    scratch.members.clear();
    scratch.members.reserve(cells.size() + diceLayers.size() + 1);  // the most a search can list
    std::size_t mine = diceLayers.size();
    for (const DiceLayer& d : diceLayers) {
        if (d.cell == this && mine == diceLayers.size()) mine = scratch.members.size();
        scratch.members.push_back({IndexOnBoard(*table, d.cell), d.layer, -1});
    }
    if (mine == diceLayers.size()) scratch.members.push_back({IndexOnBoard(*table, this), myLayer, -1});
    scratch.members[mine].layer = myLayer;
    const std::size_t known = scratch.members.size();
    board_rules::ExtendGroup(scratch.board, table->tableWidth, table->tableHeight, mine, scratch.members);
    for (std::size_t i = known; i < scratch.members.size(); ++i) {
        const board_rules::GroupMember& m = scratch.members[i];
        diceLayers.push_back({cells[static_cast<std::size_t>(m.index)], m.layer});
    }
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
        .OnComplete([this, sr] { sr->sprite = table ? table->GetDiceSprite(diceID_) : nullptr; });
}

void Cell::UpgradeDice() {
    if (diceID_ == 0) return;
    const int top =
        table && !table->popularities.empty() ? static_cast<int>(table->popularities.size()) : kTopPlainValue;
    if (diceID_ == top) {
        Explode();
        return;
    }
    ++diceID_;
    if (diceSR) diceSR->sprite = table ? table->GetDiceSprite(diceID_) : nullptr;
    if (table) table->UpgradeDice(diceID_);
}

void Cell::Explode() {
    if (table && table->clearFlash) {
        // A cross over the cell and the neighbours it empties, as far as the board goes.
        const engine::Vec2 at = WorldPos();
        float x0 = at.x, x1 = at.x, y0 = at.y, y1 = at.y;
        for (const Cell* n : neighbors_) {
            const engine::Vec2 p = n->WorldPos();
            if (n->pos().y == pos().y) {
                x0 = std::min(x0, p.x);
                x1 = std::max(x1, p.x);
            }
            if (n->pos().x == pos().x) {
                y0 = std::min(y0, p.y);
                y1 = std::max(y1, p.y);
            }
        }
        const float pitch = table->Pitch();
        table->clearFlash->Show({(x0 + x1) * 0.5f, at.y}, {x1 - x0 + pitch, pitch}, kExplosionFlash);
        table->clearFlash->Show({at.x, (y0 + y1) * 0.5f}, {pitch, y1 - y0 + pitch}, kExplosionFlash);
    }
    SetDice(0);
    for (Cell* n : neighbors_) {
        if (n->diceID() <= 0) continue;
        if (table && table->mergeResolver)
            n->lastFlyDice = table->mergeResolver->FlyToHole(n->WorldPos(), n->diceSR ? n->diceSR->sprite : nullptr);
        n->SetDice(0);
    }
    if (!table) return;
    if (table->explosePool) table->explosePool->PlayAt(WorldPos());
    if (SoundManager* sound = table ? table->sound : nullptr) sound->PlaySfx(table->explosionClip, 0.f);
}
