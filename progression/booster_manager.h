#pragma once
// The booster meter (pick the next dice) and the change-dice meter (swap the piece), both
// charged by merges, with their two buttons.
#include "engine/assets.h"
#include "engine/component.h"
#include "engine/ui.h"

class DicesHolder;
class Tutorial;

class BoosterManager final : public engine::Component {
public:
    const engine::AudioClip* openBoosterPanelClip = nullptr;
    engine::Image* boosterFillImage = nullptr;
    engine::Image* changeDiceFillImage = nullptr;
    engine::Object* adObj = nullptr;
    engine::Object* boosterPanel = nullptr;
    // The two buttons: dimmed and not clickable while they cannot act (see CanDealNow).
    engine::Button* boosterButton = nullptr;
    engine::Button* changeDiceButton = nullptr;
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
    // Puts back the charges of a run kept from an earlier launch (clamped to the meters).
    void Restore(int booster, int changeDice);
    // False while the tray waits for the deal of a running resolution and while a run's
    // board is being cleared: a deal, a spend or an advertisement now would put a second
    // piece into play. The buttons and the picker act again with the next deal.
    bool CanDealNow() const;

protected:
    void LateUpdate() override;

private:
    // The reward of the advertisement behind the booster button: a full meter and the panel.
    void OnRewarded();
    // Both buttons stay dead until the drag lesson is over and the booster lesson has begun.
    bool GateOpen() const;
    bool BoosterLessonFinished() const;
    Tutorial* GetTutorial() const;
    DicesHolder* GetTray() const;
    void ShowBoosterFill();
    void ShowChangeDiceFill();

    // Dims the two buttons and stops their clicks while they cannot act.
    void ShowButtonsAct(bool acts);

    mutable bool warnedNoTutorial_ = false;
    bool buttonsAct_ = true;  // what the buttons show now
};
