// A run from the end of its last drop through the continue offer, the result and the replay,
// played through the pointer on the real game scene with scripted advertisements.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../board/game_scene_fixture.h"
#include "../support/fake_ad_service.h"
#include "board/continue_panel.h"
#include "board/dice_tray.h"
#include "board/finish_panel.h"
#include "board/merge_resolver.h"
#include "board/pause_menu.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "ports/screen_awake.h"
#include "progression/booster_manager.h"
#include "progression/high_score_ui.h"
#include "progression/tutorial.h"
#include "scenes/game_scene.h"
#include "services/bridge_controller.h"
#include "services/interstitial_pacing.h"
#include "services/rate_game.h"
#include "shell/close_panel.h"
#include "shell/panel_motion.h"
#include "shell/sound_manager.h"

namespace {

using engine::Vec2;
using heptad::testing::ScopedFakeAds;

// Where the panels' controls sit on the canvas (reference units, origin at the centre).
constexpr Vec2 kAcceptContinue{0.f, -160.f};
constexpr Vec2 kDeclineContinue{0.f, -420.f};
constexpr Vec2 kReplay{0.f, -420.f};
constexpr Vec2 kPause{-440.f, 850.f};
constexpr Vec2 kResume{190.f, -495.f};
constexpr Vec2 kNewGame{-250.f, -495.f};
constexpr Vec2 kNewGameYes{0.f, -30.f};
constexpr Vec2 kNewGameNo{0.f, -215.f};

class RunFlowTest : public GameSceneTest {
protected:
    void BeforeLoad() override {
        h.Prefs().SetInt("PlayedDragTutorial", 1);
        h.Prefs().SetInt("PlayedBoosterTutorial", 1);
        ads.emplace(h.GetEngine());
    }
    // Single dice only, so a board with one hole is always fillable by the next piece.
    void BeforeFirstFrame() override { scenes::GameTable(h.GetEngine())->diceTray->doubleDicePercents.assign(7, 0); }

    DiceTray& tray() { return *table->diceTray; }
    ContinuePanel& offer() { return *table->continuePanel; }
    FinishPanel& result() { return *table->finishPanel; }
    bool Shown(const engine::Component& c) { return c.GetObject().ActiveInHierarchy(); }
    // Shown and not on its way out.
    bool Open(const engine::Component& c) { return PanelOpen(c.GetObject()); }
    // Long enough for a closing panel to be gone.
    void LetPanelsClose() { h.StepSeconds(panel_motion::kCloseSeconds + 2.f * engine::headless::Harness::kFrame); }

    // Drags the current piece so that its first dice lands on `index`, as a player would.
    void DropOn(int index) {
        h.Step(20);  // let a piece that is still sliding in settle
        const Vec2 trayAt = To2(tray().GetObject().Position());
        const Vec2 first = To2(tray().diceSRs[0]->GetObject().Position());
        const Vec2 grab = first;
        const Vec2 pointer = at(index) - (first - trayAt) - Vec2{0.f, 2.f};
        h.Press(grab);
        h.Step();
        h.MoveTo(grab + Vec2{0.f, 0.5f});
        h.Step();
        h.MoveTo(pointer);
        h.Step();
        h.MoveTo(pointer);
        h.Step();
        h.Release(pointer);
        h.Step();
    }
    static Vec2 To2(engine::Vec3 v) { return {v.x, v.y}; }

    // Every cell but `hole` holds a dice of 3 to 6 in a pattern that never merges; the dealing
    // window is 1 and 2, so dropping the next piece into the hole merges nothing.
    void FillAllBut(int hole) {
        for (int i = 0; i < 25; ++i)
            if (i != hole) cell(i).SetDice(3 + (i % 5 + i / 5 * 2) % 4, at(i));
        h.Step(20);
    }
    // Plays the run's last drop: the board is full and the run has ended.
    // Returns once the continue offer is on screen (or after 3 s when it never comes).
    void EndRun() {
        FillAllBut(24);
        DropOn(24);
        for (int frame = 0; frame < 180 && !Shown(offer()); ++frame) h.Step();
    }
    bool Playing(const engine::AudioClip* clip) {
        for (auto& source : SoundManager::instance()->asPool)
            if (source && source->clip == clip && source->IsPlaying()) return true;
        return false;
    }
    int DiceOnBoard() {
        int n = 0;
        for (int i = 0; i < 25; ++i) n += cell(i).diceID() != 0;
        return n;
    }

    PauseMenu& menu() { return *table->settingPanel->GetComponent<PauseMenu>(); }
    // Opens the pause menu with its button and lets it come to rest.
    void OpenPauseMenu() {
        h.ClickCanvas(kPause);
        h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
        ASSERT_TRUE(PanelOpen(*table->settingPanel));
    }

    std::optional<ScopedFakeAds> ads;
};

TEST_F(RunFlowTest, LastDropWithoutMergeEndsTheRunAndOffersAContinueAfterTheInterstitial) {
    (*ads)->script.closeAfterFrames = 30;
    FillAllBut(24);
    const int requestsBefore = (*ads)->interstitialRequests;
    DropOn(24);
    h.StepSeconds(0.3f);  // the resolver has looked and found nothing to merge
    EXPECT_TRUE(table->finished);
    EXPECT_EQ((*ads)->interstitialRequests, requestsBefore + 1);
    EXPECT_TRUE((*ads)->Showing());
    EXPECT_FALSE(Shown(offer())) << "the offer waits for the advertisement to close";
    // Nothing is dealt: the tray stays empty.
    EXPECT_EQ(tray().diceSRs[0]->sprite, nullptr);
    EXPECT_EQ(tray().diceSRs[1]->sprite, nullptr);

    h.StepSeconds(0.5f);
    ASSERT_TRUE(Shown(offer()));
    EXPECT_EQ(offer().timeText->text, "6");
    EXPECT_TRUE(Playing(offer().endGameClip));
    EXPECT_FALSE(Shown(result()));
    EXPECT_EQ(tray().diceSRs[0]->sprite, nullptr);
}

TEST_F(RunFlowTest, WithoutAnInterstitialTheOfferOpensAtOnce) {
    (*ads)->script.interstitialLoaded = false;
    EndRun();
    EXPECT_TRUE(Shown(offer()));
    EXPECT_FALSE((*ads)->Showing());
}

TEST_F(RunFlowTest, AMergeOnAFullBoardNeverEndsTheRun) {
    // Two 1s beside the hole: whichever value comes, the first 1 decides; force it to 1.
    FillAllBut(24);
    cell(23).SetDice(1, at(23));
    cell(22).SetDice(1, at(22));
    tray().CustomGenerate(1);  // the piece a booster would deal
    DropOn(24);
    h.StepSeconds(2.f);
    EXPECT_FALSE(table->finished);
    EXPECT_FALSE(Shown(offer()));
    EXPECT_NE(tray().diceSRs[0]->sprite, nullptr) << "the next piece is dealt";
}

TEST_F(RunFlowTest, CountdownRunsOutIntoTheResultAfterSixSeconds) {
    EndRun();
    ASSERT_TRUE(Shown(offer()));
    h.StepSeconds(2.6f);
    EXPECT_EQ(offer().timeText->text, "3");  // 3.4 s left
    h.StepSeconds(3.3f);
    EXPECT_TRUE(Shown(offer()));
    EXPECT_FALSE(Shown(result()));
    h.StepSeconds(0.15f);
    EXPECT_FALSE(Open(offer())) << "the offer is on its way out";
    EXPECT_TRUE(Shown(result()));
    LetPanelsClose();
    EXPECT_FALSE(Shown(offer()));
}

TEST_F(RunFlowTest, DecliningShowsTheResultAtOnce) {
    EndRun();
    ASSERT_TRUE(Shown(offer()));
    h.ClickCanvas(kDeclineContinue);
    h.Step();
    EXPECT_TRUE(Shown(result()));
    EXPECT_LE(offer().time, 0.f);
    EXPECT_FALSE(Open(offer()));
    // A second press on the closing offer does nothing more.
    result().GetObject().SetActive(false);
    h.ClickCanvas(kDeclineContinue);
    h.Step();
    EXPECT_FALSE(Shown(result())) << "the decline acted twice";
    LetPanelsClose();
    EXPECT_FALSE(Shown(offer()));
}

TEST_F(RunFlowTest, GrantedContinueEmptiesTheBottomRowsOneByOneKeepsTheScoreAndDeals) {
    EndRun();
    ASSERT_TRUE(Shown(offer()));
    table->highScoreUI->SetScore(321);
    h.ClickCanvas(kAcceptContinue);
    h.Step();
    EXPECT_EQ((*ads)->rewardedRequests, 1);
    EXPECT_FALSE(Open(offer())) << "a granted continue ends the offer";
    // Cells 0 to 9 go one after another, 0.08 s apart; the rest stay.
    EXPECT_EQ(cell(0).diceID(), 0);
    EXPECT_NE(cell(1).diceID(), 0);
    h.StepSeconds(0.08f);
    EXPECT_EQ(cell(1).diceID(), 0);
    EXPECT_NE(cell(2).diceID(), 0);
    h.StepSeconds(0.75f);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(cell(i).diceID(), 0) << i;
    for (int i = 10; i < 25; ++i) EXPECT_NE(cell(i).diceID(), 0) << i;
    EXPECT_FALSE(table->finished);
    EXPECT_NE(tray().diceSRs[0]->sprite, nullptr) << "a normal piece is dealt";
    EXPECT_EQ(table->highScoreUI->score(), 321);
    // The countdown is over for good: no result panel follows.
    h.StepSeconds(7.f);
    EXPECT_FALSE(Shown(result()));
    EXPECT_FALSE(Shown(offer()));
}

TEST_F(RunFlowTest, AContinueWithoutRewardLeavesTheOfferCountingDown) {
    (*ads)->script.rewardedLoaded = false;
    EndRun();
    h.ClickCanvas(kAcceptContinue);
    h.Step();
    EXPECT_TRUE(Shown(offer()));
    EXPECT_GT(offer().time, 0.f);
    EXPECT_TRUE(table->finished);
    h.StepSeconds(6.f);
    EXPECT_TRUE(Shown(result()));
}

TEST_F(RunFlowTest, WatchAdWithNoAdReadySaysSoOnTheCardWhileTheCountdownGoesOn) {
    (*ads)->script.rewardedLoaded = false;
    EndRun();
    ASSERT_TRUE(Shown(offer()));
    engine::Object* card = offer().GetObject().FindChild("card");
    ASSERT_NE(card, nullptr);
    engine::Object* note = card->FindChild("no ad");
    ASSERT_NE(note, nullptr);
    h.StepSeconds(0.5f);
    EXPECT_FALSE(note->ActiveInHierarchy()) << "nothing to say before the press";

    h.ClickCanvas(kAcceptContinue);
    h.Step();
    EXPECT_EQ((*ads)->rewardedRequests, 1);
    EXPECT_TRUE(note->ActiveInHierarchy());
    EXPECT_EQ(note->GetComponent<engine::TextLabel>()->text, "No ad available right now");
    const float left = offer().time;
    EXPECT_GT(left, 4.f);
    h.StepSeconds(1.f);
    EXPECT_NEAR(offer().time, left - 1.f, 0.05f) << "the countdown goes on";
    EXPECT_TRUE(Open(offer()));

    // An ad that has loaded meanwhile is shown at the next press, and the note goes.
    (*ads)->script.rewardedLoaded = true;
    h.ClickCanvas(kAcceptContinue);
    h.Step();
    EXPECT_EQ((*ads)->rewardedShown, 1);
    EXPECT_FALSE(note->ActiveSelf());
    h.StepSeconds(1.f);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(cell(i).diceID(), 0) << i;

    // The next offer opens without the note of the last one.
    (*ads)->script.rewardedLoaded = false;
    cell(24).SetDice(0);
    EndRun();
    ASSERT_TRUE(Shown(offer()));
    h.ClickCanvas(kAcceptContinue);
    h.Step();
    ASSERT_TRUE(note->ActiveSelf());
    h.StepSeconds(6.f);
    ASSERT_TRUE(Shown(result()));
    table->_StartGame();
    h.StepSeconds(1.5f);
    EndRun();
    ASSERT_TRUE(Shown(offer()));
    EXPECT_FALSE(note->ActiveSelf());
}

TEST_F(RunFlowTest, ReplayClearsAFullBoardInOnePointTwoFiveSecondsAndDealsOnesAndTwos) {
    EndRun();
    h.ClickCanvas(kDeclineContinue);
    h.Step();
    ASSERT_TRUE(Shown(result()));
    table->boosterManager->AddPoint(30, 20);
    const int before = (*ads)->interstitialRequests;
    h.ClickCanvas(kReplay);
    h.Step();
    // The result goes first; a second press while it goes does not replay twice.
    EXPECT_FALSE(Open(result()));
    h.ClickCanvas(kReplay);
    EXPECT_EQ((*ads)->interstitialRequests, before);
    // The new run starts when the result has gone (no interstitial is shown).
    for (int frame = 0; frame < 60 && (*ads)->interstitialRequests == before; ++frame) h.Step();
    EXPECT_EQ((*ads)->interstitialRequests, before + 1);
    LetPanelsClose();
    EXPECT_EQ((*ads)->interstitialRequests, before + 1);
    EXPECT_FALSE(Shown(result()));
    EXPECT_EQ(table->highScoreUI->score(), 0);
    EXPECT_EQ(table->boosterManager->currentBoosterPoint, 0);
    EXPECT_EQ(table->boosterManager->currentChangeDicePoint, 0);
    EXPECT_EQ(table->highestDice(), 1);
    h.StepSeconds(1.15f - panel_motion::kCloseSeconds - 2.f * engine::headless::Harness::kFrame);
    EXPECT_NE(cell(24).diceID(), 0) << "the last cell goes at 1.2 s";
    EXPECT_TRUE(table->finished) << "input stays blocked until the board is clear";
    h.StepSeconds(0.11f);
    EXPECT_EQ(DiceOnBoard(), 0);
    EXPECT_FALSE(table->finished);
    ASSERT_FALSE(tray().diceIDs.empty());
    for (int id : tray().diceIDs) EXPECT_TRUE(id == 1 || id == 2) << id;
}

TEST_F(RunFlowTest, PauseOpensTheSettingsAndBlocksThePiece) {
    h.ClickCanvas(kPause);
    h.Step();
    ASSERT_NE(table->settingPanel, nullptr);
    EXPECT_TRUE(table->settingPanel->ActiveInHierarchy());
    EXPECT_TRUE(table->finished);
    h.ClickCanvas(kResume);
    h.Step();
    EXPECT_FALSE(table->finished);
    LetPanelsClose();
    EXPECT_FALSE(table->settingPanel->ActiveInHierarchy());
}

TEST_F(RunFlowTest, TheOfferSaysWhatTheAdBuysAndItsDeclineIsAnOutlinedButton) {
    EndRun();
    ASSERT_TRUE(Shown(offer()));
    engine::Object* card = offer().GetObject().FindChild("card");
    ASSERT_NE(card, nullptr);
    engine::Object* line = card->FindChild("offer");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetComponent<engine::TextLabel>()->text, "Watch an ad: clear two rows and keep playing");
    // The accept control has the yellow button behind its caption; the decline only an outline.
    engine::Object* accept = offer().GetObject().FindChild("continue");
    engine::Object* decline = offer().GetObject().FindChild("no thanks");
    ASSERT_NE(accept, nullptr);
    ASSERT_NE(decline, nullptr);
    EXPECT_NE(accept->GetComponent<engine::Image>(), nullptr);
    ASSERT_NE(decline->GetComponent<engine::Image>(), nullptr);
    ASSERT_NE(decline->GetComponent<engine::Image>()->sprite, nullptr);
    EXPECT_EQ(decline->GetComponent<engine::Image>()->sprite->name, "button outline")
        << "the decline is drawn without a button fill";
    ASSERT_NE(decline->FindChild("label"), nullptr);
    EXPECT_EQ(decline->FindChild("label")->GetComponent<engine::TextLabel>()->text, "NO THANKS");
    // What the line promises is what a granted continue does: the bottom two rows, no more.
    h.ClickCanvas(kAcceptContinue);
    h.StepSeconds(1.f);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(cell(i).diceID() == 0, i < 10) << i;
}

// The offer's six seconds run out on the accept button itself: a bar that drains with them.
TEST_F(RunFlowTest, TheOfferCountdownDrainsAlongWatchAd) {
    EndRun();
    ASSERT_TRUE(Shown(offer()));
    const engine::Image* bar = offer().timeBar;
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->GetObject().ActiveInHierarchy());
    const engine::Object* accept = offer().GetObject().FindChild("continue");
    bool onAccept = false;
    for (const engine::Object* o = &bar->GetObject(); o; o = o->Parent()) onAccept |= o == accept;
    EXPECT_TRUE(onAccept) << "the bar lies on WATCH AD";
    EXPECT_GT(bar->FillAmount(), 0.9f) << "full as the offer opens";
    float last = bar->FillAmount();
    for (float wait : {1.f, 2.f, 2.f}) {
        h.StepSeconds(wait);
        EXPECT_NEAR(bar->FillAmount(), offer().time / ContinuePanel::kOfferSeconds, 0.01f);
        EXPECT_LT(bar->FillAmount(), last - 0.1f) << "it drains";
        last = bar->FillAmount();
    }
    EXPECT_NEAR(last, 1.f / 6.f, 0.05f) << "a second left of six";
}

TEST_F(RunFlowTest, NewGameFromThePauseMenuAsksFirstAndNoGoesBackToTheMenu) {
    Fill({{0, 3}, {6, 4}});
    table->highScoreUI->SetScore(40);
    OpenPauseMenu();
    h.ClickCanvas(kNewGame);
    h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
    ASSERT_TRUE(menu().Asking());
    engine::Object* question = menu().question;
    EXPECT_EQ(question->FindChild("card")->FindChild("title")->GetComponent<engine::TextLabel>()->text,
              "Start a new game?");
    // The question covers the menu: RESUME under it takes no press.
    h.ClickCanvas(kResume);
    h.Step();
    EXPECT_TRUE(table->finished);
    EXPECT_TRUE(PanelOpen(*table->settingPanel));

    h.ClickCanvas(kNewGameNo);
    LetPanelsClose();
    EXPECT_FALSE(question->ActiveInHierarchy());
    EXPECT_TRUE(PanelOpen(*table->settingPanel)) << "no returns to the menu";
    EXPECT_TRUE(table->finished) << "still paused";
    EXPECT_EQ(cell(0).diceID(), 3);
    EXPECT_EQ(cell(6).diceID(), 4);
    EXPECT_EQ(table->highScoreUI->score(), 40);

    // Closing the menu with the question up (the back key) takes the question with it.
    h.ClickCanvas(kNewGame);
    h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
    ASSERT_TRUE(menu().Asking());
    table->_Pause(false);
    LetPanelsClose();
    EXPECT_FALSE(table->finished);
    OpenPauseMenu();
    EXPECT_FALSE(question->ActiveInHierarchy()) << "the menu opens without the old question";
}

TEST_F(RunFlowTest, NewGameYesEndsTheRunWithoutTheEndOfRunFlowKeepsTheHighScoreAndStartsAFreshRun) {
    h.Prefs().SetInt("high_score", 500);
    Fill({{0, 3}, {1, 5}, {7, 6}, {24, 4}});
    table->highScoreUI->SetScore(120);
    table->boosterManager->AddPoint(30, 20);
    table->SetHighestDice(5);
    const int interstitials = (*ads)->interstitialRequests;
    const int rewarded = (*ads)->rewardedRequests;
    const int starts = table->rateGame->playCount();
    const std::uint64_t deals = tray().deals();

    OpenPauseMenu();
    h.ClickCanvas(kNewGame);
    h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
    h.ClickCanvas(kNewGameYes);
    h.Step();
    h.ClickCanvas(kNewGameYes);  // a second tap on the closing question
    h.Step();
    EXPECT_FALSE(menu().Asking());
    EXPECT_FALSE(PanelOpen(*table->settingPanel)) << "the menu goes";
    EXPECT_EQ(table->highScoreUI->score(), 0);
    EXPECT_EQ(table->highScoreUI->highScore(), 500);
    EXPECT_EQ(table->highScoreUI->highScoreText->text, "500");
    EXPECT_EQ(table->boosterManager->currentBoosterPoint, 0);
    EXPECT_EQ(table->highestDice(), 1);
    EXPECT_TRUE(table->finished) << "the tray stays blocked while the board clears";

    h.StepSeconds(1.f);
    EXPECT_EQ(DiceOnBoard(), 0);
    EXPECT_FALSE(table->finished);
    EXPECT_FALSE(table->settingPanel->ActiveInHierarchy());
    EXPECT_EQ(tray().deals(), deals + 1) << "one fresh piece, dealt once";
    for (int id : tray().diceIDs) EXPECT_TRUE(id == 1 || id == 2) << id;
    EXPECT_EQ(table->rateGame->playCount(), starts + 1) << "a game was started";
    // None of the end of a run: no advertisement, no offer, no result, no rating.
    h.StepSeconds(7.f);
    EXPECT_EQ((*ads)->interstitialRequests, interstitials);
    EXPECT_EQ((*ads)->rewardedRequests, rewarded);
    EXPECT_FALSE(Shown(offer()));
    EXPECT_FALSE(Shown(result()));
    EXPECT_FALSE(table->rateGame->GetObject().ActiveSelf());
    EXPECT_EQ(h.Prefs().GetInt("high_score", 0), 500);
    EXPECT_EQ(tray().deals(), deals + 1);
}

TEST_F(RunFlowTest, NewGameDuringAResolutionNeitherScoresNorDealsForTheRunLeft) {
    // Three 1s: the drop merges, and the new game is chosen while the merge is under way.
    Fill({{11, 1}, {13, 1}});
    tray().CustomGenerate(1);
    DropOn(12);
    ASSERT_TRUE(tray().AwaitingDeal());
    const std::uint64_t deals = tray().deals();
    table->_Pause(true);
    menu()._NewGame();
    menu()._ConfirmNewGame();
    h.StepSeconds(2.f);
    EXPECT_EQ(table->highScoreUI->score(), 0) << "the old merge scored in the new run";
    EXPECT_EQ(DiceOnBoard(), 0) << "the old merge left its upgraded dice";
    EXPECT_EQ(tray().deals(), deals + 1) << "the old drop dealt a second piece";
    EXPECT_FALSE(table->finished);
}

TEST_F(RunFlowTest, NewGameWhileADropsDealWaitsForAnInterstitialDropsThatDeal) {
    (*ads)->script.closeAfterFrames = 60;
    // The next settled drop shows an interstitial.
    table->highScoreUI->GetObject().GetComponent<InterstitialPacing>()->needToShowInter = true;
    tray().CustomGenerate(2);
    DropOn(12);
    h.StepSeconds(0.3f);
    ASSERT_TRUE((*ads)->Showing());
    const std::uint64_t deals = tray().deals();
    table->_Pause(true);
    menu()._NewGame();
    menu()._ConfirmNewGame();
    h.StepSeconds(2.f);
    EXPECT_FALSE((*ads)->Showing());
    EXPECT_TRUE(
        h.Log().Contains("DiceCollector: the run this deal was for has been abandoned; the piece is not dealt"));
    EXPECT_EQ(tray().deals(), deals + 1);
    EXPECT_FALSE(table->finished);
}

// A fresh install plays the drag lesson: the pause control does nothing meanwhile.
// The screen kept on while a run is played, and free to sleep in a pause and on the result.
class ScreenAwakeRecorder final : public KorvanMobileAds::ScreenAwake {
public:
    void KeepScreenOn(bool on) override { calls.push_back(on ? "on" : "off"); }
    std::vector<std::string> calls;
};

class ScreenAwakeFlowTest : public RunFlowTest {
protected:
    void BeforeLoad() override {
        RunFlowTest::BeforeLoad();
        installed.emplace(&screen);
    }
    // What was asked since the last look.
    std::vector<std::string> Asked() { return std::exchange(screen.calls, {}); }
    ScreenAwakeRecorder screen;
    std::optional<KorvanMobileAds::ScopedService<KorvanMobileAds::ScreenAwake>> installed;
};

TEST_F(ScreenAwakeFlowTest, OnThroughARunOffInAPauseAndOnTheResultOnAgainForTheNextRun) {
    EXPECT_EQ(Asked(), (std::vector<std::string>{"on"})) << "the first run starts";
    h.ClickCanvas(kPause);
    h.Step();
    EXPECT_EQ(Asked(), (std::vector<std::string>{"off"}));
    h.ClickCanvas(kResume);
    h.Step();
    EXPECT_EQ(Asked(), (std::vector<std::string>{"on"}));
    LetPanelsClose();
    EndRun();
    ASSERT_TRUE(Shown(offer()));
    EXPECT_EQ(Asked(), (std::vector<std::string>{})) << "the continue offer is still the run";
    h.ClickCanvas(kDeclineContinue);
    h.Step();
    ASSERT_TRUE(Shown(result()));
    EXPECT_EQ(Asked(), (std::vector<std::string>{"off"}));
    h.ClickCanvas(kReplay);
    for (int frame = 0; frame < 120 && screen.calls.empty(); ++frame) h.Step();
    EXPECT_EQ(Asked(), (std::vector<std::string>{"on"})) << "the replay starts a run";
}

class FreshInstallFlowTest : public GameSceneTest {};

TEST_F(FreshInstallFlowTest, PauseIsIgnoredDuringTheDragLesson) {
    ASSERT_FALSE(table->tutorial->finishedDragTutorial());
    h.ClickCanvas(kPause);
    h.Step();
    EXPECT_FALSE(table->settingPanel->ActiveInHierarchy());
    EXPECT_FALSE(table->finished);
}

TEST(ResultPanel, LabelsAndSoundsForARecordAndForALowerScore) {
    struct Case {
        int score, highScore;
        const char* scoreText;
        const char* highScoreText;
        bool record;
    };
    for (const Case c : {Case{7, 1234, "007", "1234", false}, Case{1234, 1234, "1234", "1234", true},
                         Case{0, 0, "000", "000", true}}) {
        engine::headless::Harness h;
        scenes::RegisterScenes(h.GetEngine());
        h.GetEngine().LoadScene(scenes::kBoot);
        h.Step(3);
        Table* table = scenes::GameTable(h.GetEngine());
        ASSERT_NE(table, nullptr);
        FinishPanel& panel = *table->finishPanel;
        panel.Load(c.score, c.highScore);
        SCOPED_TRACE(c.scoreText);
        EXPECT_TRUE(panel.GetObject().ActiveSelf());
        EXPECT_EQ(panel.scoreText->text, c.scoreText);
        EXPECT_EQ(panel.highScoreText->text, c.highScoreText);
        EXPECT_EQ(panel.highScoreLabelBig->ActiveSelf(), c.record);
        EXPECT_EQ(panel.highScoreLabel->ActiveSelf(), !c.record);
        EXPECT_EQ(panel.scoreText->GetObject().Parent()->ActiveSelf(), !c.record) << "the score box";
        EXPECT_EQ(panel.finishPS->IsPlaying(), c.record);
        bool newHigh = false, finish = false;
        for (auto& source : SoundManager::instance()->asPool) {
            if (!source || !source->IsPlaying()) continue;
            newHigh = newHigh || source->clip == panel.newHighScoreClip;
            finish = finish || source->clip == panel.finishClip;
        }
        EXPECT_EQ(newHigh, c.record);
        EXPECT_TRUE(finish);
    }
}

TEST(GameSceneAlone, OpenedWithoutTheServiceLayerItGoesThroughTheFirstScene) {
    engine::headless::Harness h;
    scenes::RegisterScenes(h.GetEngine());
    h.GetEngine().LoadScene(scenes::kGame);
    h.Step(3);
    EXPECT_TRUE(h.Log().Contains("Table: no service layer; loading the first scene"));
    EXPECT_EQ(h.GetEngine().ActiveSceneIndex(), scenes::kGame);
    ASSERT_NE(scenes::GameTable(h.GetEngine()), nullptr);
    EXPECT_EQ(scenes::GameTable(h.GetEngine())->cells().size(), 25u);
    EXPECT_NE(Korvan::Bridge::BridgeController::instance(), nullptr);
}

}  // namespace
