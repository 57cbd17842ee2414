#pragma once
// The two lessons of a new player: the four-step drag lesson at the first run and the booster
// lesson when the booster meter first fills. Each plays once per installation.
#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/media.h"
#include "engine/ui.h"

class PlayBoard;

class Tutorial final : public engine::Component {
public:
    PlayBoard* board = nullptr;            // where the markers find their cells
    std::vector<engine::Object*> squares;  // markers over target cells, at least 2
    engine::Object* hand = nullptr;
    engine::Animator* animator = nullptr;
    // One line of words for the step on screen, on the canvas (the lesson's own object lives
    // in the world); shown and hidden with the lesson. The booster lesson's line may be the
    // same label: the two lessons never show at once. Both optional.
    engine::TextLabel* hintText = nullptr;
    engine::TextLabel* boosterHintText = nullptr;
    // What the game is for, shown over the board through the whole drag lesson. Optional.
    engine::TextLabel* goalText = nullptr;
    // The combo label: the booster lesson's line gives way while it shows, since both use
    // the place above the board. Optional.
    const engine::TextLabel* comboText = nullptr;

    bool finishedDragTutorial() const { return finishedDragTutorial_; }
    bool finishedBoosterTutorial() const { return finishedBoosterTutorial_; }
    bool isPlayingBooster() const { return isPlayingBooster_; }
    int step() const { return step_; }

    // The words on screen: one line for each of the drag lesson's four steps, one for the
    // booster lesson.
    static constexpr const char* kStepHints[] = {
        "Drag the dice onto the board",
        "Drop the pair on both squares",
        "Tap to turn a pair",
        "Three of a kind merge",
    };
    static constexpr const char* kBoosterHint = "Tap the booster to pick a dice";
    static constexpr const char* kGoal = "Merge 3 equal dice to reach the 7\nand keep the board from filling up";

    void CheckTutorial();
    void PlayCurrentStep();
    void DoneCurrentStep();
    void doneDragTutorial();
    void PlayBoosterTut();
    void DoneBoosterTut();

protected:
    void Update() override;

private:
    void ShowSquare(std::size_t k, bool show);
    void PlaceSquare(std::size_t k, int cellIndex);  // marker k over that board cell
    void PlayHand(std::string_view state);
    static void ShowHint(engine::TextLabel* label, const char* text);  // none hides it

    bool finishedDragTutorial_ = false;
    bool finishedBoosterTutorial_ = false;
    bool isPlayingBooster_ = false;
    int step_ = 0;
};
