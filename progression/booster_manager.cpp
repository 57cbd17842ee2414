#include "progression/booster_manager.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "engine/handle.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "progression/dice_values.h"
#include "progression/play_board.h"
#include "progression/tutorial.h"
#include "services/bridge_controller.h"
#include "shell/close_panel.h"
#include "shell/sound_manager.h"

namespace {
// Until the booster lesson has been played, merges charge the booster meter this many times
// faster, so a new player meets the booster early.
constexpr int kLessonChargeFactor = 5;

// How much of its look a meter button keeps while it cannot act.
constexpr float kInertAlpha = 0.5f;

// The progress note grows into place from this scale over this many seconds.
constexpr float kProgressPulseFrom = 0.6f;
constexpr float kProgressPulseSeconds = 0.25f;

// The nudge of the booster button: it swells to this scale and settles back, once.
constexpr float kNudgeScale = 1.25f;
constexpr float kNudgeSeconds = 0.45f;

float Ratio(int current, int maximum) {
    return maximum > 0 ? static_cast<float>(current) / static_cast<float>(maximum) : 0.f;
}
}  // namespace

Tutorial* BoosterManager::GetTutorial() const {
    if (!tutorial && !warnedNoTutorial_) {
        warnedNoTutorial_ = true;
        engine::LogLine("BoosterManager: no tutorial in the scene; both lessons count as played");
    }
    return tutorial;
}

PlayBoard* BoosterManager::GetTray() const {
    PlayBoard* tray = board && board->HasTray() ? board : nullptr;
    if (!tray) engine::LogLine("BoosterManager: no tray in the scene to deal to");
    return tray;
}

bool BoosterManager::BoosterLessonFinished() const {
    const Tutorial* t = GetTutorial();
    return !t || t->finishedBoosterTutorial();
}

bool BoosterManager::GateOpen() const {
    const Tutorial* t = GetTutorial();
    if (!t) return true;
    return t->finishedDragTutorial() && (t->finishedBoosterTutorial() || t->isPlayingBooster());
}

bool BoosterManager::CanDealNow() const {
    if (!board) return true;
    if (board->Clearing()) return false;
    return !board->HasTray() || !board->TrayAwaitingDeal();
}

void BoosterManager::LateUpdate() {
    // After the frame's input, routines and tweens: the look matches what a press would do.
    const bool acts = CanDealNow();
    if (acts != buttonsAct_) ShowButtonsAct(acts);
}

void BoosterManager::ShowButtonsAct(bool acts) {
    buttonsAct_ = acts;
    for (engine::Button* button : {boosterButton, changeDiceButton}) {
        if (!button) continue;
        button->interactable = acts;
        engine::Object& o = button->GetObject();
        engine::CanvasGroup* group = o.GetComponent<engine::CanvasGroup>();
        if (!group) group = &o.AddComponent<engine::CanvasGroup>();
        group->alpha = acts ? 1.f : kInertAlpha;
    }
}

void BoosterManager::ShowBoosterFill() {
    if (boosterFillImage) boosterFillImage->fillAmount = Ratio(currentBoosterPoint, activeBoosterPoint);
}

void BoosterManager::ShowChangeDiceFill() {
    if (changeDiceFillImage) changeDiceFillImage->fillAmount = Ratio(currentChangeDicePoint, changeDicePoint);
}

void BoosterManager::Reset() {
    ++run_;
    currentBoosterPoint = 0;
    currentChangeDicePoint = 0;
    ShowBoosterFill();
    ShowChangeDiceFill();
}

void BoosterManager::AddPoint(int booster, int changeDice) {
    if (currentBoosterPoint < activeBoosterPoint) {
        const bool lessonFinished = BoosterLessonFinished();
        const int add = lessonFinished ? booster : booster * kLessonChargeFactor;
        currentBoosterPoint = std::clamp(currentBoosterPoint + add, 0, std::max(activeBoosterPoint, 0));
        ShowBoosterFill();
        ShowAdMarker(currentBoosterPoint != activeBoosterPoint);
        if (!lessonFinished && hasBooster()) {
            if (Tutorial* t = GetTutorial()) t->PlayBoosterTut();
        }
    }
    if (currentChangeDicePoint < changeDicePoint) {
        currentChangeDicePoint = std::clamp(currentChangeDicePoint + changeDice, 0, std::max(changeDicePoint, 0));
        ShowChangeDiceFill();
    }
}

void BoosterManager::ShowAdMarker(bool shown) {
    if (adObj) adObj->SetActive(shown);
    if (boosterReadyCaption) boosterReadyCaption->SetActive(!shown);
}

void BoosterManager::ShowProgress(engine::TextLabel* label, ProgressNote& note, int current, int maximum,
                                  const char* below) {
    if (!label) return;
    label->text = std::to_string(current) + " / " + std::to_string(maximum);
    if (below) label->text += std::string("\n") + below;
    engine::Object& o = label->GetObject();
    o.SetActive(true);
    // Each press pulses again and keeps the note up for the full time from now.
    note.pulse.Kill();
    o.SetLocalScale({kProgressPulseFrom, kProgressPulseFrom, 1.f});
    note.pulse =
        engine::TweenScale(o, {1.f, 1.f, 1.f}, kProgressPulseSeconds).SetEase(engine::Ease::OutBack).SetUnscaled();
    if (note.hide) StopRoutine(note.hide);
    note.hide = StartRoutine(HideProgress(o));
}

engine::Routine BoosterManager::HideProgress(engine::Object& o) {
    const engine::Ref<engine::Object> note(o);
    co_await engine::WaitRealSeconds(progressSeconds);
    if (engine::Object* shown = note.get()) shown->SetActive(false);
}

void BoosterManager::_clickBooster() {
    if (!CanDealNow()) return;
    // Short of full the press first says how far the meter is; the rest is as before.
    if (!hasBooster()) ShowProgress(boosterProgressText, boosterNote_, currentBoosterPoint, activeBoosterPoint);
    if (!GateOpen()) return;
    if (!hasBooster()) {
        // A press must not start a long advertisement by surprise: the first time, ask.
        if (adConfirm && !AdConfirmed()) {
            OpenPanel(*adConfirm);
            return;
        }
        AskForAd();
        return;
    }
    if (boosterPanel) OpenPanel(*boosterPanel);
    Tutorial* t = GetTutorial();
    if (t && !t->finishedBoosterTutorial() && t->isPlayingBooster()) t->DoneBoosterTut();
}

bool BoosterManager::AdConfirmed() const { return GetEngine().Prefs().HasKey(kAdConfirmedKey); }

void BoosterManager::AskForAd() {
    auto* bridge = Korvan::Bridge::BridgeController::instance();
    if (!bridge) {
        // Without the service layer no rewarded advertisement can be ready.
        engine::LogLine("BoosterManager: no bridge; no rewarded advertisement to fill the booster");
        return;
    }
    // The advertisement may close after this manager is gone (a scene change).
    engine::Ref<BoosterManager> self(this);
    bridge->ShowRewardedAd(
        engine::MakeCallbacks([self, run = run_] {
            BoosterManager* m = self.get();
            if (!m) return;
            if (m->run_ != run) {
                engine::LogLine("BoosterManager: a booster reward for a run that has been left; ignored");
                return;
            }
            m->OnRewarded();
        }),
        nullptr);
}

void BoosterManager::_ConfirmAd() {
    // One answer a question: a press that reaches it on its way out does nothing more.
    if (!adConfirm || !PanelOpen(*adConfirm)) return;
    GetEngine().Prefs().SetInt(kAdConfirmedKey, 1);
    HidePanel(*adConfirm);
    // What the press was for, if it still holds: a meter short of full, a piece in play.
    if (hasBooster() || !CanDealNow() || !GateOpen()) return;
    AskForAd();
}

void BoosterManager::_DeclineAd() {
    if (adConfirm && PanelOpen(*adConfirm)) HidePanel(*adConfirm);
}

void BoosterManager::NudgeBooster() {
    if (!boosterButton) return;
    engine::Object& o = boosterButton->GetObject();
    // A nudge during a nudge starts over from rest, so the button never grows past the swell.
    nudge_.Kill();
    o.SetLocalScale({1.f, 1.f, 1.f});
    // One tween from rest to rest: its phase runs 0 to 1 and the swell follows half a sine,
    // so the button is back at its size exactly when the tween completes.
    auto phase = std::make_shared<float>(0.f);
    engine::Object* button = &o;
    nudge_ = engine::TweenFloat(
                 o, [phase] { return *phase; },
                 [phase, button](float v) {
                     *phase = v;
                     const float k = 1.f + (kNudgeScale - 1.f) * std::sin(v * std::numbers::pi_v<float>);
                     button->SetLocalScale({k, k, 1.f});
                 },
                 1.f, kNudgeSeconds)
                 .SetEase(engine::Ease::OutQuad)
                 .SetUnscaled();
}

void BoosterManager::Restore(int booster, int changeDice) {
    currentBoosterPoint = std::clamp(booster, 0, std::max(activeBoosterPoint, 0));
    currentChangeDicePoint = std::clamp(changeDice, 0, std::max(changeDicePoint, 0));
    ShowBoosterFill();
    ShowChangeDiceFill();
    ShowAdMarker(!hasBooster());
    // A meter that filled before the booster lesson was played still owes the lesson.
    if (hasBooster() && !BoosterLessonFinished()) {
        if (Tutorial* t = GetTutorial()) t->PlayBoosterTut();
    }
}

void BoosterManager::OnRewarded() {
    AddPoint(activeBoosterPoint - currentBoosterPoint, 0);
    // The meter the advertisement paid for is kept, even if the app goes away now.
    if (board) board->RequestRunSave();
    if (boosterPanel) OpenPanel(*boosterPanel);
    if (sound) sound->PlaySfx(openBoosterPanelClip, 0.f);
}

void BoosterManager::_clickChangeDice() {
    if (!CanDealNow()) return;
    if (currentChangeDicePoint < changeDicePoint) {
        // Nothing to spend yet: say how far the meter is, and change nothing else.
        ShowProgress(changeDiceProgressText, changeDiceNote_, currentChangeDicePoint, changeDicePoint, kSwapShortNote);
        return;
    }
    if (!GateOpen()) return;
    PlayBoard* tray = GetTray();
    if (!tray) return;
    currentChangeDicePoint = 0;
    ShowChangeDiceFill();
    tray->DealNewPiece();
}

void BoosterManager::UseBooster(int diceId) {
    if (diceId < kLowestPlainValue || diceId > kHighestDiceId) {
        // Spending the meter on an empty or unknown dice would leave the tray without a piece.
        engine::LogLine("BoosterManager: no booster dice with id " + std::to_string(diceId) + "; nothing is spent");
        return;
    }
    if (!CanDealNow()) return;
    PlayBoard* tray = GetTray();
    if (!tray) return;
    currentBoosterPoint = 0;
    ShowBoosterFill();
    ShowAdMarker(true);
    tray->DealChosenDice(diceId);
}
