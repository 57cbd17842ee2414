#pragma once
// The booster meter (pick the next dice) and the change-dice meter (swap the piece), both
// charged by merges, with their two buttons.
#include "engine/assets.h"
#include "engine/component.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "engine/ui.h"

class PlayBoard;
class SoundManager;
class Tutorial;

class BoosterManager final : public engine::Component {
public:
    // What the meters spend on and wait for (none: nothing to deal to), and the lessons that
    // gate the buttons (none: both count as played).
    PlayBoard* board = nullptr;
    Tutorial* tutorial = nullptr;
    SoundManager* sound = nullptr;  // the scene's sound manager (none: no sound)
    const engine::AudioClip* openBoosterPanelClip = nullptr;
    engine::Image* boosterFillImage = nullptr;
    engine::Image* changeDiceFillImage = nullptr;
    engine::Object* adObj = nullptr;
    engine::Object* boosterPanel = nullptr;
    // The caption the booster button shows while full (what a tap does then); the
    // advertisement marker says what a tap does before. Optional.
    engine::Object* boosterReadyCaption = nullptr;
    // The question asked before the first advertisement an install watches for the booster
    // ("Watch an ad to fill the booster?"), its yes bound to _ConfirmAd and its no to
    // _DeclineAd. Optional: without it the advertisement is asked for at once.
    engine::Object* adConfirm = nullptr;
    // The two buttons: dimmed and not clickable while they cannot act (see CanDealNow).
    engine::Button* boosterButton = nullptr;
    engine::Button* changeDiceButton = nullptr;
    // How far each meter is ("12 / 40"), shown for a moment when its button is pressed
    // before the meter is full. Optional; their objects start hidden.
    engine::TextLabel* boosterProgressText = nullptr;
    engine::TextLabel* changeDiceProgressText = nullptr;
    float progressSeconds = 1.2f;  // real time: it is a word to the player, not a game event
    int activeBoosterPoint = 100;
    int changeDicePoint = 40;
    int currentBoosterPoint = 0;
    int currentChangeDicePoint = 0;

    bool hasBooster() const { return currentBoosterPoint == activeBoosterPoint; }

    // Where the install keeps that the player said yes to the advertisement once.
    static constexpr const char* kAdConfirmedKey = "ConfirmedBoosterAd";
    static constexpr const char* kAdQuestion = "Watch an ad to fill the booster?";
    // The swap meter's note, under its "current / maximum", when a press finds it short.
    static constexpr const char* kSwapShortNote = "merge to fill";

    void Reset();
    void AddPoint(int booster, int changeDice);
    void _clickBooster();
    void _clickChangeDice();
    void UseBooster(int diceId);
    void _ConfirmAd();
    void _DeclineAd();
    // Pulses the booster button once: the tray calls it when the booster lesson refuses a drag.
    void NudgeBooster();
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
    // Asks the bridge for the advertisement that fills the booster meter.
    void AskForAd();
    bool AdConfirmed() const;
    // The advertisement marker and the ready caption, one of them on the button.
    void ShowAdMarker(bool shown);
    // Both buttons stay dead until the drag lesson is over and the booster lesson has begun.
    bool GateOpen() const;
    bool BoosterLessonFinished() const;
    Tutorial* GetTutorial() const;
    // The board when it has a tray to deal to; none (with a log line) otherwise.
    PlayBoard* GetTray() const;
    void ShowBoosterFill();
    void ShowChangeDiceFill();

    // Dims the two buttons and stops their clicks while they cannot act.
    void ShowButtonsAct(bool acts);

    // One meter's "current / maximum" label: shown with a pulse, hidden after progressSeconds.
    struct ProgressNote {
        engine::RoutineId hide = 0;
        engine::TweenHandle pulse;
    };
    void ShowProgress(engine::TextLabel* label, ProgressNote& note, int current, int maximum,
                      const char* below = nullptr);
    engine::Routine HideProgress(engine::Object& o);
    ProgressNote boosterNote_;
    ProgressNote changeDiceNote_;
    engine::TweenHandle nudge_;

    mutable bool warnedNoTutorial_ = false;
    bool buttonsAct_ = true;  // what the buttons show now
    int run_ = 0;             // counts Reset: a reward asked for in a run left since is not paid
};
