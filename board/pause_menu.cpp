#include "board/pause_menu.h"

#include "board/merge_resolver.h"
#include "board/table.h"
#include "engine/log.h"
#include "shell/close_panel.h"

bool PauseMenu::MenuOpen() const { return PanelOpen(GetObject()); }

bool PauseMenu::Asking() const { return question && PanelOpen(*question); }

void PauseMenu::_NewGame() {
    if (!question) {
        engine::LogLine("PauseMenu: no new-game question to ask");
        return;
    }
    // A menu on its way out takes no more choices.
    if (!MenuOpen() || Asking()) return;
    OpenPanel(*question);
}

void PauseMenu::_CancelNewGame() {
    if (!Asking()) return;
    HidePanel(*question);
}

void PauseMenu::_ConfirmNewGame() {
    // A second tap on the closing question (or a tap after the menu began to close) acts once.
    if (!Asking() || !MenuOpen()) return;
    if (!table) {
        engine::LogLine("PauseMenu: no board to start a new game on");
        return;
    }
    engine::LogLine("PauseMenu: the run is abandoned for a new game");
    // A drop still resolving belongs to the run being left: it must not score or deal into
    // the new one.
    if (table->mergeResolver) table->mergeResolver->StopResolving();
    HidePanel(*question);
    HidePanel(GetObject());
    // The tray stays blocked (the pause set `finished`) until the new run's board is clear.
    table->_StartGame();
}

void PauseMenu::OnDisable() {
    if (question) question->SetActive(false);
}
