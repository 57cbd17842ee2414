#pragma once
// The pause menu's way out of a run: "NEW GAME" asks first ("Start a new game?"); yes ends
// this run at once, without the end of a run's advertisement, continue offer, result or
// rating, and starts a fresh one (the stored high score stays); no goes back to the menu.
// It sits on the pause (settings) panel, and the question never outlives the menu.
#include "engine/component.h"
#include "engine/object.h"

class Table;

class PauseMenu final : public engine::Component {
public:
    // --- scene settings
    Table* table = nullptr;              // the board whose run a new game ends
    engine::Object* question = nullptr;  // the confirmation, a panel of its own over the menu

    // The question is up (and not on its way out).
    bool Asking() const;

    void _NewGame();         // the menu's NEW GAME: asks
    void _ConfirmNewGame();  // the question's YES
    void _CancelNewGame();   // the question's NO: back to the menu

protected:
    void OnDisable() override;

private:
    bool MenuOpen() const;
};
