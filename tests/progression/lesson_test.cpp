// The two lessons played on the real game scene with the pointer: the drag lesson of a fresh
// install, and the booster lesson of a player who has only done the first one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/dice_tray.h"
#include "engine/object.h"
#include "progression/boost_panel.h"
#include "progression/booster_manager.h"
#include "progression/high_score_ui.h"
#include "progression/tutorial.h"
#include "shell/panel_motion.h"
#include "tests/board/game_scene_fixture.h"

namespace {

using engine::Vec2;

class LessonTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        if (HasFatalFailure()) return;
        tray = table->diceTray;
        tutorial = table->tutorial;
        boosters = table->boosterManager;
        ASSERT_NE(tray, nullptr);
        ASSERT_NE(tutorial, nullptr);
        ASSERT_NE(boosters, nullptr);
        ASSERT_NE(table->highScoreUI, nullptr);
        h.StepSeconds(0.5f);  // the first piece slides in
    }

    Vec2 TrayRest() const { return tray->GetObject().Parent()->Position().xy(); }
    Vec2 TrayPos() const { return tray->GetObject().Position().xy(); }
    Vec2 DicePos(int i) const { return tray->diceSRs[static_cast<std::size_t>(i)]->GetObject().Position().xy(); }
    // Drags the piece until its first dice is over the cell (the piece floats 2 units above
    // the finger), lets go, and waits for the drop and anything it sets off to settle.
    void DropFirstDiceOn(int index, float settle = 2.f) {
        const Vec2 firstOffset = DicePos(0) - TrayPos();
        h.Drag(TrayRest(), at(index) - firstOffset - Vec2{0.f, 2.f}, 8);
        h.StepSeconds(settle);
    }
    // A point of the canvas where the named control sits.
    Vec2 CanvasPointOf(const char* name) {
        engine::Object* o = h.GetEngine().ActiveScene()->Find(name);
        EXPECT_NE(o, nullptr) << name;
        return o ? o->Position().xy() : Vec2{};
    }
    std::vector<int> Board() {
        std::vector<int> ids;
        for (const Cell* c : table->cells()) ids.push_back(c->diceID());
        return ids;
    }
    std::vector<int> BoardWith(std::initializer_list<std::pair<int, int>> indexAndId) {
        std::vector<int> ids(25, 0);
        for (auto [index, id] : indexAndId) ids[static_cast<std::size_t>(index)] = id;
        return ids;
    }
    const std::string& HandState() const { return tutorial->animator->CurrentState(); }
    bool LessonShown() const { return tutorial->GetObject().ActiveInHierarchy(); }
    // The lesson's lines as the player sees them: empty while hidden. The two lessons may
    // share one label.
    std::string Hint() const {
        std::vector<const engine::TextLabel*> labels{tutorial->hintText};
        if (tutorial->boosterHintText != tutorial->hintText) labels.push_back(tutorial->boosterHintText);
        std::string shown;
        for (const engine::TextLabel* hint : labels)
            if (hint && hint->GetObject().ActiveInHierarchy()) shown += hint->text;
        return shown;
    }
    // The goal over the board, as shown: empty while hidden.
    std::string Goal() const {
        const engine::TextLabel* goal = tutorial->goalText;
        return goal && goal->GetObject().ActiveInHierarchy() ? goal->text : "";
    }
    float BoosterScale() {
        engine::Object* o = h.GetEngine().ActiveScene()->Find("BoosterButton");
        return o ? o->LocalScale().x : 0.f;
    }
    Vec2 Marker(int k) const { return tutorial->squares[static_cast<std::size_t>(k)]->Position().xy(); }
    bool MarkerShown(int k) const { return tutorial->squares[static_cast<std::size_t>(k)]->ActiveInHierarchy(); }

    DiceTray* tray = nullptr;
    Tutorial* tutorial = nullptr;
    BoosterManager* boosters = nullptr;
};

TEST_F(LessonTest, FreshInstallPlaysTheDragLessonToAChainOfTwoMerges) {
    const HighScoreUI& score = *table->highScoreUI;
    EXPECT_EQ(score.scoreText->text, "0");
    EXPECT_EQ(score.highScoreText->text, "000");
    // Step 0: a single 1, the hand on "drag 1", marker 0 over the centre.
    ASSERT_TRUE(LessonShown());
    EXPECT_EQ(tutorial->step(), 0);
    EXPECT_EQ(HandState(), "drag 1");
    EXPECT_EQ(Hint(), "Drag the dice onto the board");
    // Above the first step's words, what the game is for, all through the lesson.
    EXPECT_EQ(Goal(), "Merge 3 equal dice to reach the 7\nand keep the board from filling up");
    EXPECT_TRUE(MarkerShown(0));
    EXPECT_FALSE(MarkerShown(1));
    EXPECT_EQ(Marker(0), at(12));
    EXPECT_EQ(tray->diceIDs, std::vector<int>{1});

    DropFirstDiceOn(11, 0.5f);  // beside the marker: sent back
    EXPECT_EQ(Board(), BoardWith({}));
    EXPECT_EQ(tutorial->step(), 0);
    EXPECT_EQ(TrayPos(), TrayRest());
    EXPECT_EQ(Hint(), "Drag the dice onto the board") << "a refused drop keeps the step's words";

    DropFirstDiceOn(12);
    EXPECT_EQ(Board(), BoardWith({{12, 1}}));
    // Step 1: the pair 1, 2 onto cells 7 and 8.
    EXPECT_EQ(tutorial->step(), 1);
    EXPECT_EQ(HandState(), "drag 2");
    EXPECT_EQ(Hint(), "Drop the pair on both squares");
    EXPECT_TRUE(MarkerShown(0));
    EXPECT_TRUE(MarkerShown(1));
    EXPECT_EQ(Marker(0), at(7));
    EXPECT_EQ(Marker(1), at(8));
    EXPECT_EQ(tray->diceIDs, (std::vector<int>{1, 2}));

    DropFirstDiceOn(6, 0.5f);  // covers cells 6 and 7: sent back
    EXPECT_EQ(Board(), BoardWith({{12, 1}}));
    EXPECT_EQ(tutorial->step(), 1);

    DropFirstDiceOn(7);
    EXPECT_EQ(Board(), BoardWith({{12, 1}, {7, 1}, {8, 2}}));
    // Step 2: the pair 2, 1 can only be turned.
    EXPECT_EQ(tutorial->step(), 2);
    EXPECT_EQ(HandState(), "tap to rotate");
    EXPECT_EQ(Hint(), "Tap to turn a pair");
    EXPECT_FALSE(MarkerShown(0));
    EXPECT_FALSE(MarkerShown(1));
    EXPECT_EQ(tray->diceIDs, (std::vector<int>{2, 1}));

    h.Press(TrayRest());
    h.Step();
    for (int i = 1; i <= 8; ++i) {
        h.MoveTo(TrayRest() + Vec2{0.f, 0.5f * static_cast<float>(i)});
        h.Step();
    }
    EXPECT_EQ(TrayPos(), TrayRest()) << "dragging is off in this step";
    EXPECT_EQ(tutorial->step(), 2);
    h.Release();
    h.StepSeconds(0.3f);  // a quarter turn takes 0.125 s
    // Step 3: the turned pair onto cells 13 and 18.
    EXPECT_EQ(tutorial->step(), 3);
    EXPECT_EQ(HandState(), "drag 3");
    EXPECT_EQ(Hint(), "Three of a kind merge");
    EXPECT_EQ(Goal(), Tutorial::kGoal);
    EXPECT_FLOAT_EQ(tray->targetAngle, -90.f);
    EXPECT_EQ(Marker(0), at(13));
    EXPECT_EQ(Marker(1), at(18));
    EXPECT_TRUE(MarkerShown(0));
    EXPECT_TRUE(MarkerShown(1));

    // The 2 now sits above the 1: the 2 goes on 18, the 1 on 13.
    DropFirstDiceOn(18, 3.f);
    EXPECT_TRUE(tutorial->finishedDragTutorial());
    EXPECT_EQ(h.Prefs().GetInt("PlayedDragTutorial"), 1);
    EXPECT_FALSE(LessonShown());
    EXPECT_EQ(Hint(), "") << "the words go with the lesson";
    EXPECT_EQ(Goal(), "");
    // 1s at 12, 7, 13 merge into a 2 at 13, which merges with the 2s at 8 and 18 into a 3.
    EXPECT_EQ(Board(), BoardWith({{13, 3}}));
    EXPECT_EQ(score.score(), 5 + 18) << "(1 + 4) at combo 1, then (4 + 4) x 2.25";
    EXPECT_EQ(score.scoreText->text, "023");
    EXPECT_EQ(score.highScoreText->text, "023");
    EXPECT_EQ(h.Prefs().GetInt("high_score"), 23);
    EXPECT_EQ(score.comboText->text, "combo x2 - merge again within 3 s");
    EXPECT_EQ(boosters->currentBoosterPoint, 30) << "two merges of three, five-fold";
    EXPECT_EQ(boosters->currentChangeDicePoint, 6);
    EXPECT_FALSE(tutorial->isPlayingBooster());

    // The next piece is a normal deal, and the board takes it anywhere.
    ASSERT_FALSE(tray->diceIDs.empty());
    for (int id : tray->diceIDs) EXPECT_TRUE(id >= 1 && id <= 3) << id;
    DropFirstDiceOn(0);
    EXPECT_NE(cell(0).diceID(), 0);

    // Never again: a new run deals without the lesson.
    table->_StartGame();
    h.StepSeconds(2.f);
    EXPECT_FALSE(LessonShown());
    EXPECT_TRUE(tutorial->finishedDragTutorial());
    EXPECT_EQ(tutorial->step(), 4);
}

// A player who has done the drag lesson but never filled the booster meter.
class BoosterLessonTest : public LessonTest {
protected:
    void BeforeLoad() override { h.Prefs().SetInt("PlayedDragTutorial", 1); }
};

TEST_F(BoosterLessonTest, FillingTheMeterBlocksTheTrayUntilTheBoosterButtonIsPressed) {
    EXPECT_FALSE(LessonShown()) << "no lesson at run start";
    EXPECT_EQ(Hint(), "");
    ASSERT_TRUE(tutorial->finishedDragTutorial());
    ASSERT_FALSE(tutorial->finishedBoosterTutorial());
    const Vec2 boosterButton = CanvasPointOf("BoosterButton");
    const Vec2 changeButton = CanvasPointOf("ChangeDiceButton");

    // Before the lesson has begun the buttons are dead, even with a full change meter.
    boosters->currentChangeDicePoint = boosters->changeDicePoint;
    const std::vector<int> piece = tray->diceIDs;
    h.ClickCanvas(changeButton);
    h.ClickCanvas(boosterButton);
    EXPECT_EQ(boosters->currentChangeDicePoint, boosters->changeDicePoint);
    EXPECT_FALSE(boosters->boosterPanel->ActiveSelf());

    // Six merges' worth of charge, then one merge of three 1s played with the pointer.
    boosters->currentBoosterPoint = 90;
    Fill({{0, 1}, {1, 1}});
    tray->CustomGenerate(1);
    h.StepSeconds(0.3f);
    DropFirstDiceOn(2);
    EXPECT_EQ(cell(2).diceID(), 2);
    EXPECT_EQ(boosters->currentBoosterPoint, 100);
    EXPECT_FALSE(boosters->adObj->ActiveSelf());
    ASSERT_TRUE(tutorial->isPlayingBooster());
    EXPECT_TRUE(LessonShown());
    EXPECT_EQ(HandState(), "tap booster");
    // In the drag lesson's place and voice, once the combo of the filling merge has gone.
    EXPECT_EQ(Hint(), "Tap the booster to pick a dice");
    EXPECT_EQ(tutorial->boosterHintText, tutorial->hintText);
    EXPECT_EQ(Goal(), "");
    EXPECT_FALSE(MarkerShown(0));
    EXPECT_FALSE(MarkerShown(1));

    // A chained merge's combo shows where the line sits: the line steps aside meanwhile.
    table->highScoreUI->AddScore(5);
    h.Step();
    EXPECT_EQ(Hint(), "") << "the combo label has the place";
    h.StepSeconds(1.5f);
    EXPECT_EQ(Hint(), "Tap the booster to pick a dice") << "back once the combo has faded";

    // The tray will not be dragged while the hand points at the booster, and a drag that
    // tries swells the booster button once and lets it settle.
    const std::vector<int> blocked = Board();
    EXPECT_FLOAT_EQ(BoosterScale(), 1.f);
    const Vec2 firstOffset = DicePos(0) - TrayPos();
    h.Press(TrayRest());
    h.Step();
    float widest = 1.f;
    for (int i = 1; i <= 8; ++i) {
        h.MoveTo(TrayRest() + (at(20) - firstOffset - Vec2{0.f, 2.f} - TrayRest()) * (static_cast<float>(i) / 8.f));
        h.Step();
        widest = std::max(widest, BoosterScale());
    }
    h.Release();
    for (int i = 0; i < 30; ++i) {
        h.Step();
        widest = std::max(widest, BoosterScale());
    }
    EXPECT_GT(widest, 1.15f) << "the refused drag nudged the booster";
    h.StepSeconds(1.f);
    EXPECT_FLOAT_EQ(BoosterScale(), 1.f) << "and the nudge ends at rest";
    EXPECT_EQ(Board(), blocked);
    EXPECT_EQ(TrayPos(), TrayRest());
    // A press that does not drag (or the pointer held still) nudges nothing.
    h.Press(TrayRest());
    h.StepSeconds(0.2f);
    h.Release();
    h.StepSeconds(0.2f);
    EXPECT_FLOAT_EQ(BoosterScale(), 1.f);
    DropFirstDiceOn(20);
    EXPECT_EQ(Board(), blocked);
    table->_Pause(true);
    EXPECT_FALSE(table->finished) << "no pause during the lesson";

    h.ClickCanvas(boosterButton);
    EXPECT_TRUE(boosters->boosterPanel->ActiveSelf());
    EXPECT_FALSE(tutorial->isPlayingBooster());
    EXPECT_TRUE(tutorial->finishedBoosterTutorial());
    EXPECT_EQ(h.Prefs().GetInt("PlayedBoosterTutorial"), 1);
    EXPECT_FALSE(LessonShown());
    EXPECT_EQ(Hint(), "");

    // Pick the horizontal rocket in the panel and spend the booster on it.
    engine::Object* use = boosters->boosterPanel->FindChild("UseButton");
    ASSERT_NE(use, nullptr);
    EXPECT_FALSE(use->ActiveSelf());
    h.ClickCanvas(CanvasPointOf("Toggle 9"));
    EXPECT_TRUE(use->ActiveSelf());
    EXPECT_EQ(boosters->currentBoosterPoint, 100) << "a pick alone spends nothing";
    h.ClickCanvas(use->Position().xy());
    h.StepSeconds(panel_motion::kCloseSeconds + 2.f * engine::headless::Harness::kFrame);
    EXPECT_FALSE(boosters->boosterPanel->ActiveSelf());
    EXPECT_EQ(boosters->currentBoosterPoint, 0);
    EXPECT_TRUE(boosters->adObj->ActiveSelf());
    EXPECT_EQ(tray->diceIDs, std::vector<int>{9});

    // The tray works again: the rocket clears row 0 where it lands.
    h.StepSeconds(0.3f);
    DropFirstDiceOn(3, 3.f);
    EXPECT_EQ(cell(0).diceID(), 0);
    EXPECT_EQ(cell(2).diceID(), 0);
}

}  // namespace
