#include "progression/boost_panel.h"

#include "engine/log.h"
#include "engine/object.h"
#include "progression/booster_manager.h"
#include "shell/close_panel.h"

void BoostPanel::OnEnable() {
    // Every opening starts with no dice picked.
    if (useBtn) useBtn->SetActive(false);
    for (engine::Toggle* t : toggles)
        if (t) t->SetIsOn(false);
}

void BoostPanel::_SelectBoost(int diceId) {
    selectDiceId = diceId;
    if (useBtn) useBtn->SetActive(true);
}

void BoostPanel::_UseBooster() {
    // One use a pick: a press that reaches the panel on its way out spends nothing more.
    if (!PanelOpen(GetObject())) return;
    if (!manager) {
        engine::LogLine("BoostPanel: no booster manager in the scene");
        HidePanel(GetObject());
        return;
    }
    // While the last drop is still resolving the pick waits on screen for the next deal.
    if (!manager->CanDealNow()) return;
    manager->UseBooster(selectDiceId);
    HidePanel(GetObject());
}
