// A run survives the game scene being rebuilt (what a relaunch does): the saved record puts
// back the board, the tray, the score and the meters; a record that does not read starts a
// fresh game with one log line and the high score untouched; only a settled board is saved.
#include <string>

#include "board/clear_flash.h"
#include "board/continue_panel.h"
#include "board/finish_panel.h"
#include "board/hole_caption.h"
#include "board/merge_resolver.h"
#include "board/run_keeper.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "play_fixture.h"
#include "scenes/game_scene.h"
#include "scenes/scene_indices.h"
#include "shell/extension.h"

namespace {

struct RunView {
    std::vector<int> board;
    std::vector<int> piece;
    float turn = 0.f;
    int score = 0;
    int combo = 0;
    int booster = 0;
    int changeDice = 0;
    int highestDice = 0;
    std::string scoreLabel;
    float boosterFill = 0.f;
    float changeDiceFill = 0.f;
    bool operator==(const RunView&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RunView& v) {
    os << "board";
    for (int id : v.board) os << id;
    os << " piece";
    for (int id : v.piece) os << id;
    return os << " turn " << v.turn << " score " << v.score << " (" << v.scoreLabel << ") combo " << v.combo
              << " meters " << v.booster << "/" << v.changeDice << " fills " << v.boosterFill << "/" << v.changeDiceFill
              << " highest " << v.highestDice;
}

}  // namespace

class RunKeeperTest : public PlayTest {
protected:
    RunView View() {
        RunView v;
        v.board = Board();
        v.piece = tray->diceIDs;
        v.turn = tray->targetAngle;
        v.score = Score();
        v.combo = table->highScoreUI->combo;
        v.booster = BoosterPoints();
        v.changeDice = ChangeDicePoints();
        v.highestDice = table->highestDice();
        v.scoreLabel = table->highScoreUI->scoreText ? table->highScoreUI->scoreText->text : "";
        v.boosterFill = table->boosterManager->boosterFillImage->fillAmount;
        v.changeDiceFill = table->boosterManager->changeDiceFillImage->fillAmount;
        return v;
    }
    std::string Saved() { return h.Prefs().GetString(RunKeeper::kPrefsKey); }
    RunRecord SavedRecord() {
        std::string why;
        std::optional<RunRecord> r = RunRecord::Decode(Saved(), {}, why);
        EXPECT_TRUE(r) << why;
        return r.value_or(RunRecord{});
    }

    // What a relaunch does to the game: the scene is built anew and starts from the store.
    void Relaunch() {
        h.GetEngine().LoadScene(scenes::kGame);
        for (int frame = 0; frame < 10; ++frame) {
            h.Step();
            table = scenes::GameTable(h.GetEngine());
            if (table && !table->cells().empty()) break;
        }
        ASSERT_NE(table, nullptr);
        tray = table->diceTray;
        collector = table->mergeResolver;
        h.StepSeconds(0.5f);
    }

    // Two 1s beside cell 2 and a 1 in the tray: dropping it on cell 2 merges three.
    void SetUpMerge() {
        Fill({{0, 1}, {1, 1}});
        DealSingle(1);
    }
    void PlayMerge() {
        SetUpMerge();
        DropOnCell(2);
        h.StepSeconds(2.f);
        ASSERT_FALSE(collector->Resolving());
    }

    // Every cell but 24 holds a dice in a pattern where no two neighbours are equal; the drop
    // of a 3 on cell 24 fills the board without a merge.
    void FillTheBoard() {
        for (int i = 0; i < 24; ++i) Fill({{i, (i % 5 + 2 * (i / 5)) % 5 + 1}});
        DealSingle(3);
        DropOnCell(24);
        for (int frame = 0; frame < 180 && !table->continuePanel->GetObject().ActiveInHierarchy(); ++frame) h.Step();
    }
};

TEST_F(RunKeeperTest, RelaunchShowsTheSameRun) {
    PlayMerge();
    ASSERT_EQ(cell(2).diceID(), 2);
    ASSERT_GT(Score(), 0);
    ASSERT_GT(BoosterPoints(), 0);
    // A pair, turned a quarter by a tap, is kept with its turn when the app goes away.
    DealPair(3, 4);
    h.Tap(TrayRest());
    h.StepSeconds(0.5f);
    ASSERT_EQ(tray->targetAngle, -90.f);
    scenes::SaveActiveRun(h.GetEngine());
    const RunView before = View();

    Relaunch();
    EXPECT_EQ(View(), before);
    EXPECT_TRUE(table->runKeeper->restored());
    EXPECT_EQ(h.Log().Count("RunKeeper: restored the run: cells 1120000"), 0) << "the merge emptied cells 0 and 1";
    EXPECT_EQ(h.Log().Count("RunKeeper: restored the run: cells 0020000"), 1);
    // The restored run plays on: the pair can be dropped.
    DropOnCell(10);
    h.StepSeconds(1.5f);
    EXPECT_NE(cell(10).diceID(), 0);
}

TEST_F(RunKeeperTest, NothingIsSavedWhileADropResolves) {
    SetUpMerge();
    h.StepSeconds(0.1f);
    const std::string settled = Saved();
    ASSERT_NE(settled.find("\"piece\":[1]"), std::string::npos) << settled;

    DropOnCell(2);
    h.StepSeconds(0.1f);  // the merge flash: the group is still on the board
    ASSERT_TRUE(collector->Resolving());
    scenes::SaveActiveRun(h.GetEngine());
    table->_Pause(true);
    table->_Pause(false);
    EXPECT_EQ(Saved(), settled) << "a half-resolved board was saved";

    h.StepSeconds(2.f);
    std::string why;
    const std::optional<RunRecord> after = RunRecord::Decode(Saved(), {}, why);
    ASSERT_TRUE(after) << why;
    EXPECT_EQ(after->cells[2], 2);
    EXPECT_EQ(after->cells[0], 0);
    EXPECT_EQ(after->score, Score());
}

TEST_F(RunKeeperTest, ARecordThatDoesNotReadStartsAFreshGame) {
    PlayMerge();
    const int highScore = h.Prefs().GetInt("high_score");
    ASSERT_GT(highScore, 0);
    std::string version2 = Saved();
    version2.replace(version2.find("\"version\":1"), 11, "\"version\":2");
    struct Case {
        const char* what;
        std::function<void(engine::PrefStore&)> store;
        const char* line;
    };
    const Case cases[] = {
        {"garbage", [](engine::PrefStore& p) { p.SetString(RunKeeper::kPrefsKey, "}{ not a run"); },
         "is not valid JSON"},
        {"cut short", [this](engine::PrefStore& p) { p.SetString(RunKeeper::kPrefsKey, Saved().substr(0, 40)); },
         "is not valid JSON"},
        {"another version", [&version2](engine::PrefStore& p) { p.SetString(RunKeeper::kPrefsKey, version2); },
         "is of version 2; this game reads version 1"},
        {"a number under the key", [](engine::PrefStore& p) { p.SetInt(RunKeeper::kPrefsKey, 7); }, "is empty"},
        {"three touching equal dice",
         [this](engine::PrefStore& p) {
             RunRecord r = SavedRecord();
             r.cells[20] = r.cells[21] = r.cells[22] = 4;
             p.SetString(RunKeeper::kPrefsKey, r.Encode());
         },
         "has three or more touching dice of value 4 from cell 20, which would have merged"},
        {"a pair above the dealing window",
         [this](engine::PrefStore& p) {
             RunRecord r = SavedRecord();
             r.piece = {5, 1};
             r.turn = 0;
             p.SetString(RunKeeper::kPrefsKey, r.Encode());
         },
         "has a pair above the dealing window of 1 to 2"},
    };
    for (const Case& c : cases) {
        PlayMerge();
        c.store(h.Prefs());
        h.Log().Clear();
        Relaunch();
        EXPECT_EQ(h.Log().Count("RunKeeper:"), 1) << c.what;
        const std::string line = std::string("RunKeeper: the saved run ") + c.line + "; starting a fresh game";
        EXPECT_EQ(h.Log().Count(line), 1) << c.what;
        EXPECT_FALSE(table->runKeeper->restored()) << c.what;
        EXPECT_EQ(Board(), std::vector<int>(25, 0)) << c.what;
        EXPECT_EQ(Score(), 0) << c.what;
        EXPECT_EQ(h.Prefs().GetInt("high_score"), highScore) << c.what;
        EXPECT_EQ(tray->diceIDs.size() >= 1, true) << c.what << ": the fresh run deals";
        // The fresh run's own record replaced the bad one.
        std::string why;
        EXPECT_TRUE(RunRecord::Decode(Saved(), {}, why)) << c.what << ": " << why;
    }
}

TEST_F(RunKeeperTest, AFullBoardComesBackWithItsOfferAndAFinishedRunIsGone) {
    FillTheBoard();
    ASSERT_TRUE(table->continuePanel->GetObject().ActiveInHierarchy());
    const std::vector<int> full = Board();

    Relaunch();
    EXPECT_TRUE(table->runKeeper->restored());
    EXPECT_EQ(Board(), full);
    EXPECT_TRUE(table->finished) << "the tray takes no piece while the offer is open";
    EXPECT_TRUE(tray->diceIDs.empty());
    EXPECT_TRUE(table->continuePanel->GetObject().ActiveInHierarchy());
    EXPECT_NEAR(table->continuePanel->time, ContinuePanel::kOfferSeconds - 0.5f, 0.05f) << "a full countdown";

    // Declined: the result shows and the run is no longer kept.
    table->continuePanel->_close();
    h.StepSeconds(0.5f);
    EXPECT_FALSE(h.Prefs().HasKey(RunKeeper::kPrefsKey));
    scenes::SaveActiveRun(h.GetEngine());
    EXPECT_FALSE(h.Prefs().HasKey(RunKeeper::kPrefsKey)) << "a finished run is not saved again";

    Relaunch();
    EXPECT_FALSE(table->runKeeper->restored());
    EXPECT_EQ(Board(), std::vector<int>(25, 0));
    EXPECT_FALSE(table->continuePanel->GetObject().ActiveInHierarchy());
}

// The best is written as the score passes it, so a kept run above it means the best was lost
// (or never written): the run comes back and the best is lifted to its score, never lowered.
TEST_F(RunKeeperTest, ARunPastTheBestComesBackAndLiftsTheBest) {
    FillTheBoard();
    ASSERT_TRUE(table->continuePanel->GetObject().ActiveInHierarchy());
    RunRecord r = SavedRecord();
    ASSERT_TRUE(r.offerPending);
    r.score = 250;
    h.Prefs().SetString(RunKeeper::kPrefsKey, r.Encode());
    for (const int best : {120, 250, 900}) {
        h.Prefs().SetInt("high_score", best);
        h.Log().Clear();
        Relaunch();
        ASSERT_TRUE(table->runKeeper->restored()) << best;
        EXPECT_EQ(Score(), 250);
        const int kept = std::max(best, 250);
        EXPECT_EQ(h.Prefs().GetInt("high_score"), kept) << best;
        EXPECT_EQ(table->highScoreUI->highScoreText->text, Extension::ZeroPadded(kept, 3)) << best;
        EXPECT_EQ(h.Log().Count("RunKeeper: the saved run's score 250 is past the best 120; the best is raised to it"),
                  best == 120 ? 1 : 0);
        // Declined, the result reads as a record exactly when the run reached the best.
        table->continuePanel->_close();
        h.StepSeconds(0.5f);
        EXPECT_EQ(table->finishPanel->highScoreLabelBig->ActiveSelf(), best <= 250) << best;
        EXPECT_EQ(table->finishPanel->highScoreLabel->ActiveSelf(), best > 250) << best;
        h.Prefs().SetString(RunKeeper::kPrefsKey, r.Encode());
    }
}

TEST_F(RunKeeperTest, NoRunIsKeptDuringTheDragLesson) {
    PlayMerge();
    ASSERT_TRUE(h.Prefs().HasKey(RunKeeper::kPrefsKey));
    h.Prefs().DeleteKey("PlayedDragTutorial");
    h.Log().Clear();
    Relaunch();
    EXPECT_FALSE(table->runKeeper->restored());
    EXPECT_EQ(h.Log().Count("RunKeeper: the saved run predates the drag lesson; starting a fresh game"), 1);
    EXPECT_FALSE(table->tutorial->finishedDragTutorial());
    h.StepSeconds(1.f);
    EXPECT_FALSE(h.Prefs().HasKey(RunKeeper::kPrefsKey)) << "the lesson's pieces are not kept";
}

// A scripted run: three 6s make a 7, three 1s a 2, the app is closed and opened again, and the
// board then fills with nothing above a 5. The result gives the run's own figures: the 7 it
// made, not the highest die left on the board, and both merges, the one before the relaunch too.
TEST_F(RunKeeperTest, TheResultShowsTheRunsTopDieAndMergesKeptAcrossARelaunch) {
    Fill({{0, 6}, {1, 6}});
    DealSingle(6);
    DropOnCell(2);
    h.StepSeconds(2.f);
    ASSERT_EQ(cell(2).diceID(), 7);
    Fill({{10, 1}, {11, 1}});
    DealSingle(1);
    DropOnCell(12);
    h.StepSeconds(2.f);
    ASSERT_EQ(cell(12).diceID(), 2);
    EXPECT_EQ(table->runMerges(), 2);
    scenes::SaveActiveRun(h.GetEngine());
    EXPECT_EQ(SavedRecord().merges, 2);

    Relaunch();
    EXPECT_EQ(table->runMerges(), 2) << "the merges come back with the run";
    ClearBoard();
    FillTheBoard();
    ASSERT_TRUE(table->continuePanel->GetObject().ActiveInHierarchy());
    table->continuePanel->_close();
    h.StepSeconds(1.f);
    FinishPanel& result = *table->finishPanel;
    ASSERT_TRUE(result.GetObject().ActiveInHierarchy());
    ASSERT_NE(result.topDiceText, nullptr);
    ASSERT_NE(result.mergesText, nullptr);
    EXPECT_EQ(result.topDiceText->text, "7");
    EXPECT_EQ(result.mergesText->text, "2");

    // The next run counts from nothing.
    result._Replay();
    h.StepSeconds(3.f);
    EXPECT_EQ(table->runMerges(), 0);
}

// The hole says what it is the first time dice fly into it on this install, and never again:
// not at the next merge, not after the app is opened again.
TEST_F(RunKeeperTest, TheHoleIsCaptionedOnceTheFirstTimeDiceFlyIntoIt) {
    HoleCaption* caption = collector->holeCaption;
    ASSERT_NE(caption, nullptr);
    EXPECT_FALSE(caption->Showing());
    EXPECT_FALSE(h.Prefs().HasKey(HoleCaption::kPrefsKey));
    SetUpMerge();
    DropOnCell(2);
    h.StepSeconds(0.6f);
    EXPECT_TRUE(caption->Showing()) << "the merged dice are on their way to the hole";
    EXPECT_EQ(h.Prefs().GetInt(HoleCaption::kPrefsKey), 1);
    h.StepSeconds(caption->holdSeconds + caption->fadeSeconds);
    EXPECT_FALSE(caption->Showing()) << "it holds a few seconds, then goes";

    Fill({{10, 1}, {11, 1}});
    DealSingle(1);
    DropOnCell(12);
    h.StepSeconds(0.6f);
    EXPECT_FALSE(caption->Showing()) << "a second flight of the same run";

    Relaunch();
    caption = collector->holeCaption;
    ASSERT_NE(caption, nullptr);
    ClearBoard();
    SetUpMerge();
    DropOnCell(2);
    h.StepSeconds(0.6f);
    EXPECT_FALSE(caption->Showing()) << "after a relaunch";
}

// What a rocket or a 7 clears lights up whole: a bar along the rocket's row or column, a cross
// over the 7's cell and the neighbours it empties (cut by the board's edge).
TEST_F(RunKeeperTest, ARocketOrASevenFlashesOverAllItClears) {
    ClearFlash* flash = table->clearFlash;
    ASSERT_NE(flash, nullptr);
    const float pitch = table->Pitch();
    struct Size {
        float w, h;  // in cells
    };
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int, int>> board;
        int drop;
        int on;
        std::vector<Size> flashes;
    };
    const Case cases[] = {
        {"a row rocket", {{10, 3}, {14, 4}}, 9, 12, {{5.f, 1.f}}},
        {"a column rocket", {{2, 3}, {22, 4}}, 8, 12, {{1.f, 5.f}}},
        // Cell 2 lies on the bottom edge: two neighbours beside it, one above.
        {"a 7 on the edge", {{0, 7}, {1, 7}}, 7, 2, {{3.f, 1.f}, {1.f, 2.f}}},
        {"a 7 inside", {{6, 7}, {11, 7}}, 7, 12, {{3.f, 1.f}, {1.f, 3.f}}},
    };
    for (const Case& c : cases) {
        ClearBoard();
        h.StepSeconds(1.f);  // the last case's flash is gone
        ASSERT_EQ(flash->Showing(), 0u) << c.what;
        Fill(c.board);
        DealSingle(c.drop);
        DropOnCell(c.on);
        std::vector<Size> seen;
        for (int frame = 0; frame < 120 && seen.empty(); ++frame) {
            h.Step();
            for (std::size_t i = 0; i < flash->PoolSize(); ++i)
                if (flash->Member(i)->GetObject().ActiveSelf())
                    seen.push_back({flash->Member(i)->size.x / pitch, flash->Member(i)->size.y / pitch});
        }
        ASSERT_EQ(seen.size(), c.flashes.size()) << c.what;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // It grows a little as it fades: caught in its first frames, within a tenth.
            EXPECT_NEAR(seen[i].w, c.flashes[i].w, c.flashes[i].w * 0.1f) << c.what << " flash " << i;
            EXPECT_NEAR(seen[i].h, c.flashes[i].h, c.flashes[i].h * 0.1f) << c.what << " flash " << i;
        }
        h.StepSeconds(2.f);
        EXPECT_EQ(flash->Showing(), 0u) << c.what << ": the flash fades out";
    }
}
