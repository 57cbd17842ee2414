#pragma once
// One square of the board: its column and row, its orthogonal neighbours, the background that
// lights up under a dragged piece, and the dice it holds with the sprite that springs into it.
#include <array>
#include <vector>

#include "board/dice_layer.h"
#include "engine/assets.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/media.h"
#include "engine/tween.h"

class FlyDice;
class Table;

// Column x from 0 at the left, row y from 0 at the bottom (the row nearest the tray).
struct CellPos {
    int x = 0;
    int y = 0;
    bool operator==(const CellPos&) const = default;
};

class Cell final : public engine::Component {
public:
    // --- scene data (set on the template)
    float cellThickness = 1.8f;
    std::array<engine::Color, 2> colors{};             // [0] normal background, [1] highlighted
    engine::SpriteRenderer* spriteRenderer = nullptr;  // background
    engine::SpriteRenderer* diceSR = nullptr;          // the dice; a child at (0, 0, 0) at rest
    engine::TweenHandle tweener;                       // the last placement tween
    Table* table = nullptr;                            // the board it is a cell of (none: a template)

    // Makes the cell one of that board's (the board does, as it builds its cells).
    void JoinBoard(Table& board);

    CellPos pos() const { return pos_; }
    void SetPos(CellPos p) { pos_ = p; }
    int diceID() const { return diceID_; }
    const std::vector<Cell*>& neighbors() const { return neighbors_; }
    bool glow() const { return glow_; }

    // Puts a dice (or none, for 0) on the cell; the sprite starts its move at `position`.
    void SetDice(int diceID, engine::Vec2 position);
    void SetDice(int diceID) { SetDice(diceID, {0.f, 0.f}); }
    void Glow(bool value);
    void AddNeighbor(Cell* neighbor) { neighbors_.push_back(neighbor); }
    // The empty neighbour lying within 4 degrees of `direction`, or none.
    Cell* GetEmptyNeighbor(engine::Vec2 direction) const;
    bool HasEmptyNeighbor() const;

    engine::Vec2 WorldPos() const;
    FlyDice* lastFlyDice = nullptr;  // scratch of the explosion

    // --- merge rules
    // The orthogonally connected group of this cell's value, this cell first at layer 0.
    std::vector<DiceLayer> CollectGroup();
    // The same into `group` (cleared first), which keeps its memory from merge to merge.
    void CollectGroup(std::vector<DiceLayer>& group);
    // One step of the group search: appends the unvisited equal neighbours at myLayer + 1,
    // then descends into each of them (board_rules' walk, on the board's values). Cells already
    // listed count as found, this one too. A cell that is not the board's finds nothing.
    void CheckNeighBors(int myLayer, std::vector<DiceLayer>& diceLayers);
    // Takes this cell's dice out of a merged group: it slides towards the group.
    void CollectDice();
    // Raises the dice by one value, or explodes it at the top value.
    void UpgradeDice();

protected:
    void Start() override;

private:
    // The top-value explosion: empties this cell and its neighbours.
    void Explode();

    CellPos pos_{};
    int diceID_ = 0;
    std::vector<Cell*> neighbors_;
    bool glow_ = false;
};
