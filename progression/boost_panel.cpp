#include "progression/boost_panel.h"

#include "board/table.h"
#include "engine/log.h"
#include "engine/object.h"
#include "progression/booster_manager.h"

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
    Table* table = Table::instance();
    BoosterManager* manager = table ? table->boosterManager : nullptr;
    if (!manager) {
        engine::LogLine("BoostPanel: no booster manager in the scene");
        GetObject().SetActive(false);
        return;
    }
    // While the last drop is still resolving the pick waits on screen for the next deal.
    if (!manager->CanDealNow()) return;
    manager->UseBooster(selectDiceId);
    GetObject().SetActive(false);
}
