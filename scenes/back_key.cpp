#include "scenes/back_key.h"

#include "board/continue_panel.h"
#include "board/finish_panel.h"
#include "board/table.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/object.h"
#include "services/demo_ad_overlay.h"
#include "services/rate_game.h"
#include "services/review_sheet.h"
#include "services/vast_ad_overlay.h"
#include "shell/close_panel.h"

namespace {

bool Shown(const engine::Object* o) { return o && o->ActiveInHierarchy(); }

// Screens of the service layer that cover the game: a full-screen advertisement card and the
// store-review sheet.
bool ServiceScreenShown(engine::Engine& e) {
    if (const auto* overlay = e.FindFirstActiveObjectOfType<KorvanMobileAds::DemoAdOverlay>();
        overlay && Shown(overlay->card))
        return true;
    if (const auto* vast = e.FindFirstActiveObjectOfType<KorvanMobileAds::VastAdOverlay>(); vast && Shown(vast->card))
        return true;
    const auto* sheet = e.FindFirstActiveObjectOfType<KorvanMobileAds::ReviewSheet>();
    return sheet && sheet->Showing();
}

}  // namespace

void BackKey::Update() {
    if (GetEngine().Input().WasKeyPressed(static_cast<int>(engine::Key::Escape))) Back();
}

void BackKey::Back() {
    if (!table) return;
    // A panel on its way out counts as shown: the key does nothing more until it has gone.
    if (Shown(howToPlay)) {
        if (PanelOpen(*howToPlay)) HidePanel(*howToPlay);
        return;
    }
    if (Shown(table->settingPanel)) {
        if (PanelOpen(*table->settingPanel)) table->_Pause(false);
        return;
    }
    if (Shown(boostPanel)) {
        if (PanelOpen(*boostPanel)) HidePanel(*boostPanel);
        return;
    }
    if (table->continuePanel && Shown(&table->continuePanel->GetObject())) return;
    if (table->finishPanel && Shown(&table->finishPanel->GetObject())) return;
    // The rating popup is a question the player may put off: back is its LATER (or, once
    // thanked, its CLOSE), as a phone's back key dismisses a dialog.
    if (table->rateGame && Shown(&table->rateGame->GetObject())) {
        engine::Object& popup = table->rateGame->GetObject();
        if (PanelOpen(popup)) HidePanel(popup);
        return;
    }
    for (const engine::Object* o : blockers)
        if (Shown(o)) return;
    if (ServiceScreenShown(GetEngine())) return;
    if (table->finished) return;  // the run is over or the board is clearing
    table->_Pause(true);
}
