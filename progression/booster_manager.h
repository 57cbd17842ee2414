#pragma once
// The booster meter (pick the next dice) and the change-dice meter (swap the piece), both
// charged by merges, with their two buttons.
#include "engine/assets.h"
#include "engine/component.h"
#include "engine/ui.h"

class BoosterManager final : public engine::Component {
public:
    const engine::AudioClip* openBoosterPanelClip = nullptr;
    engine::Image* boosterFillImage = nullptr;
    engine::Image* changeDiceFillImage = nullptr;
    engine::Object* adObj = nullptr;
    engine::Object* boosterPanel = nullptr;
    int activeBoosterPoint = 100;
    int changeDicePoint = 40;
    int currentBoosterPoint = 0;
    int currentChangeDicePoint = 0;

    bool hasBooster() const { return currentBoosterPoint == activeBoosterPoint; }

    void Resett();
    void AddPoint(int booster, int changeDice);
    void _clickBooster();
    void _clickChangeDice();
    void UseBooster(int diceId);
};
