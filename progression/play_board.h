#pragma once
// What the meters and the lessons ask of the board they sit beside. The progression knows the
// board only through this: the board's hub implements it and the game scene hands it to the
// booster manager and the tutorial when it builds them (none: they act as on a board with no
// tray, nothing to clear and no cells).
#include <optional>

#include "engine/math.h"

class PlayBoard {
public:
    // The board is being emptied for a new run or a continue, which deals when it is done.
    virtual bool Clearing() const = 0;
    // A tray is there to deal to.
    virtual bool HasTray() const = 0;
    // The tray waits for the deal of a resolution that is still running.
    virtual bool TrayAwaitingDeal() const = 0;
    // A new random piece in place of the one on the tray (the change-dice meter).
    virtual void DealNewPiece() = 0;
    // A single dice of that id in place of the piece (the booster).
    virtual void DealChosenDice(int diceId) = 0;
    // The run changed in a way worth keeping (a meter paid for): saved at the end of the frame.
    virtual void RequestRunSave() = 0;
    // The world position of board cell `index` (row * width + column), none without that cell.
    virtual std::optional<engine::Vec2> CellPosition(int index) const = 0;

protected:
    ~PlayBoard() = default;
};
