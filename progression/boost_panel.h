#pragma once
// The dice picker the full booster meter opens: one toggle per offered dice id.
#include <vector>

#include "engine/component.h"
#include "engine/ui.h"

class BoosterManager;

class BoostPanel final : public engine::Component {
public:
    BoosterManager* manager = nullptr;  // spends the meter on the pick
    engine::Object* useBtn = nullptr;
    std::vector<engine::Toggle*> toggles;
    int selectDiceId = 0;

    void _SelectBoost(int diceId);
    void _UseBooster();

protected:
    void OnEnable() override;
};
