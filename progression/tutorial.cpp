/*
 * Runs a new player's two lessons by showing and hiding markers, a hand animation and hint lines.
 * CheckTutorial reads the stored keys and starts the drag lesson if its key is absent; each
 * DoneCurrentStep call then moves step_ on until doneDragTutorial stores the key and hides the
 * lesson. The booster lesson is a separate pair, PlayBoosterTut and DoneBoosterTut, and Update
 * works only between those two calls.
 */
#include "progression/tutorial.h"

#include <iterator>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "progression/play_board.h"
#include "progression/progress_keys.h"

namespace {
// Only the key's presence counts, since CheckTutorial asks HasKey, so storing any value under it
// would end the lesson for good.
constexpr const char* kBoosterKey = "PlayedBoosterTutorial";

// The board cells the drag lesson points at (index = row * width + column on the 5 x 5 board).
constexpr int kCentre = 12;
}  // namespace

void Tutorial::CheckTutorial() {
    const engine::PrefStore& prefs = GetEngine().Prefs();
    finishedDragTutorial_ = prefs.HasKey(kDragLessonKey);
    finishedBoosterTutorial_ = prefs.HasKey(kBoosterKey);
    if (!finishedDragTutorial_) {
        GetObject().SetActive(true);
        PlayCurrentStep();
    }
}

void Tutorial::ShowSquare(std::size_t k, bool show) {
    if (k < squares.size() && squares[k]) squares[k]->SetActive(show);
}

// Moves the marker without showing it; ShowSquare does that. The marker keeps its own z, so its
// depth against the board does not change.
void Tutorial::PlaceSquare(std::size_t k, int cellIndex) {
    if (k >= squares.size() || !squares[k]) {
        engine::LogLine("Tutorial: marker " + std::to_string(k) + " is missing");
        return;
    }
    const std::optional<engine::Vec2> p = board ? board->CellPosition(cellIndex) : std::nullopt;
    if (!p) {
        engine::LogLine("Tutorial: no board cell " + std::to_string(cellIndex) + " to mark");
        return;
    }
    squares[k]->SetPosition({p->x, p->y, squares[k]->Position().z});
}

void Tutorial::PlayHand(std::string_view state) {
    if (hand) hand->SetActive(true);
    if (animator) animator->Play(state);
}

// Null text hides the label but leaves its old words in place.
void Tutorial::ShowHint(engine::TextLabel* label, const char* text) {
    if (!label) return;
    if (text) label->text = text;
    label->GetObject().SetActive(text != nullptr);
}

void Tutorial::PlayCurrentStep() {
    if (step_ >= 0 && step_ < static_cast<int>(std::size(kStepHints))) {
        ShowHint(goalText, kGoal);
        ShowHint(hintText, kStepHints[step_]);
    }
    switch (step_) {
        case 0:
            ShowSquare(0, true);
            ShowSquare(1, false);
            PlaceSquare(0, kCentre);
            PlayHand("drag 1");
            break;
        // Cells 7 and 8 are row 1, columns 2 and 3 (1 * 5 + 2 and 1 * 5 + 3): a pair lying flat.
        case 1:
            ShowSquare(0, true);
            ShowSquare(1, true);
            PlaceSquare(0, 7);
            PlaceSquare(1, 8);
            PlayHand("drag 2");
            break;
        case 2:
            ShowSquare(0, false);
            ShowSquare(1, false);
            PlayHand("tap to rotate");
            break;
        // Cells 13 and 18 are column 3 of rows 2 and 3, so this pair stands upright, after the
        // step that teaches turning.
        case 3:
            ShowSquare(0, true);
            ShowSquare(1, true);
            PlaceSquare(0, 13);
            PlaceSquare(1, 18);
            PlayHand("drag 3");
            break;
        default: break;
    }
}

// Steps run 0 to 3, so the fourth call ends the lesson.
void Tutorial::DoneCurrentStep() {
    ++step_;
    if (step_ > 3)
        doneDragTutorial();
    else
        PlayCurrentStep();
}

void Tutorial::doneDragTutorial() {
    GetEngine().Prefs().SetInt(kDragLessonKey, 1);
    finishedDragTutorial_ = true;
    ShowHint(goalText, nullptr);
    ShowHint(hintText, nullptr);
    GetObject().SetActive(false);
}

void Tutorial::PlayBoosterTut() {
    GetObject().SetActive(true);
    if (hand) hand->SetActive(true);
    ShowSquare(0, false);
    ShowSquare(1, false);
    if (animator) animator->Play("tap booster");
    ShowHint(boosterHintText, kBoosterHint);
    isPlayingBooster_ = true;
}

void Tutorial::DoneBoosterTut() {
    GetEngine().Prefs().SetInt(kBoosterKey, 1);
    finishedBoosterTutorial_ = true;
    isPlayingBooster_ = false;
    ShowHint(boosterHintText, nullptr);
    GetObject().SetActive(false);
}

void Tutorial::Update() {
    // The combo label fades by alpha and may stay active with its text, so alpha is tested too.
    if (!isPlayingBooster_ || !boosterHintText) return;
    // The merge that filled the meter shows the combo where this line sits: the line waits
    // until the combo has faded, and steps aside again for a chained merge.
    const bool comboShows = comboText && comboText->GetObject().ActiveInHierarchy() && !comboText->text.empty() &&
                            comboText->color.a > 0.01f;
    engine::Object& line = boosterHintText->GetObject();
    // Equal flags mean the line is in the wrong state, so SetActive runs only on a change.
    if (line.ActiveSelf() == comboShows) line.SetActive(!comboShows);
}
