// The meters, the picker and the lessons on a board of our own making: they know the board only
// through what they are handed (PlayBoard), so a stand-in shows what they ask of it and when.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "platform/headless/harness.h"
#include "progression/boost_panel.h"
#include "progression/booster_manager.h"
#include "progression/play_board.h"
#include "progression/tutorial.h"
#include "shell/close_panel.h"

namespace {

// Answers the board questions from plain fields and only records deals and save requests. Nothing
// here changes a flag by itself: dealing a piece does not set awaitingDeal or clear it, so a test
// decides every state the meters see. The defaults are a board at rest with a tray but no cells.
class StandInBoard final : public PlayBoard {
public:
    bool clearing = false;
    bool hasTray = true;
    bool awaitingDeal = false;
    std::map<int, engine::Vec2> cells;  // index -> world position
    int newPieces = 0;
    std::vector<int> chosen;
    int saves = 0;

    bool Clearing() const override { return clearing; }
    bool HasTray() const override { return hasTray; }
    bool TrayAwaitingDeal() const override { return awaitingDeal; }
    void DealNewPiece() override { ++newPieces; }
    void DealChosenDice(int diceId) override { chosen.push_back(diceId); }
    void RequestRunSave() override { ++saves; }
    // An index missing from the map gives nullopt, which is how a test plays a board that lacks
    // that cell.
    std::optional<engine::Vec2> CellPosition(int index) const override {
        const auto it = cells.find(index);
        if (it == cells.end()) return std::nullopt;
        return it->second;
    }
};

class PlayBoardTest : public ::testing::Test {
protected:
    // The lesson flags and the board pointer are in place before CheckTutorial runs, because it is
    // the call that decides from the stored flags whether a lesson starts.
    void SetUp() override {
        engine::Engine& e = h.GetEngine();
        // A returning player: both lessons played, so only the board decides what the buttons do.
        h.Prefs().SetInt("PlayedDragTutorial", 1);
        h.Prefs().SetInt("PlayedBoosterTutorial", 1);
        engine::Object& tutObj = e.CreateObject("Tutorial");
        tutObj.SetActive(false);
        tutorial = &tutObj.AddComponent<Tutorial>();
        for (int k = 0; k < 2; ++k) tutorial->squares.push_back(&e.CreateObject("square", &tutObj));
        tutorial->board = &board;
        tutorial->CheckTutorial();

        boosters = &e.CreateObject("BoosterManager").AddComponent<BoosterManager>();
        boosters->board = &board;
        boosters->tutorial = tutorial;
        h.Step();
    }

    // Fills both meters exactly to their thresholds, read from the manager so that the tests hold
    // when those figures are tuned.
    void FillBoth() {
        boosters->currentBoosterPoint = boosters->activeBoosterPoint;
        boosters->currentChangeDicePoint = boosters->changeDicePoint;
    }

    engine::headless::Harness h;
    StandInBoard board;
    // Both pointers are borrowed: the engine inside the harness owns the components.
    Tutorial* tutorial = nullptr;
    BoosterManager* boosters = nullptr;
};

TEST_F(PlayBoardTest, TheMetersSpendAndDealOnlyWhenTheBoardCanTakeAPiece) {
    struct Case {
        const char* what;
        bool clearing, awaitingDeal, hasTray;
        bool deals;
    };
    const Case cases[] = {
        {"a board at rest", false, false, true, true},
        {"a board being cleared", true, false, true, false},
        {"a resolution still owes its deal", false, true, true, false},
        {"no tray to deal to", false, false, false, false},
    };
    for (const Case& c : cases) {
        // Assigning a fresh value resets the counters and chosen dice but keeps the object's
        // address, so the pointers held by the manager and the tutorial stay valid.
        board = StandInBoard{};
        board.clearing = c.clearing;
        board.awaitingDeal = c.awaitingDeal;
        board.hasTray = c.hasTray;
        FillBoth();
        // The tray is left out of this expectation on purpose. With no tray CanDealNow still says
        // yes, and the deal is refused later, with the log line checked at the end.
        EXPECT_EQ(boosters->CanDealNow(), !c.clearing && !c.awaitingDeal) << c.what;

        boosters->UseBooster(8);
        boosters->_clickChangeDice();
        EXPECT_EQ(board.chosen, c.deals ? std::vector<int>{8} : std::vector<int>{}) << c.what;
        EXPECT_EQ(board.newPieces, c.deals ? 1 : 0) << c.what;
        // A meter is spent exactly when its piece is dealt.
        EXPECT_EQ(boosters->currentBoosterPoint, c.deals ? 0 : boosters->activeBoosterPoint) << c.what;
        EXPECT_EQ(boosters->currentChangeDicePoint, c.deals ? 0 : boosters->changeDicePoint) << c.what;
    }
    EXPECT_TRUE(h.Log().Contains("BoosterManager: no tray in the scene to deal to"));
}

TEST_F(PlayBoardTest, TheButtonsGoInertWhileTheBoardCannotTakeAPieceAndActAgainAfter) {
    engine::Object& buttonObj = h.GetEngine().CreateObject("booster button");
    boosters->boosterButton = &buttonObj.AddComponent<engine::Button>();
    board.clearing = true;
    // The button's state is worked out during a frame, so each change of the flag needs a step
    // before it shows.
    h.Step();
    EXPECT_FALSE(boosters->boosterButton->interactable);
    board.clearing = false;
    h.Step();
    EXPECT_TRUE(boosters->boosterButton->interactable);
}

TEST_F(PlayBoardTest, WithoutABoardTheMetersActAsOnABoardWithNoTray) {
    boosters->board = nullptr;
    FillBoth();
    // A null board counts as free to deal, just as the row without a tray does above; the refusal
    // comes from the deal itself and leaves the meter full.
    EXPECT_TRUE(boosters->CanDealNow());
    boosters->UseBooster(3);
    EXPECT_EQ(boosters->currentBoosterPoint, boosters->activeBoosterPoint) << "nothing dealt, nothing spent";
    EXPECT_TRUE(h.Log().Contains("BoosterManager: no tray in the scene to deal to"));
}

TEST_F(PlayBoardTest, ThePickerSpendsThroughTheManagerItIsHanded) {
    engine::Engine& e = h.GetEngine();
    engine::Object& panelObj = e.CreateObject("BoostPanel");
    auto& panel = panelObj.AddComponent<BoostPanel>();
    FillBoth();

    panel._SelectBoost(9);
    panel._UseBooster();
    EXPECT_TRUE(board.chosen.empty()) << "no manager handed over: nothing to spend";
    EXPECT_TRUE(h.Log().Contains("BoostPanel: no booster manager in the scene"));
    // The panel closes even when nothing could be spent, so it has to be opened again before the
    // second try.
    EXPECT_FALSE(PanelOpen(panelObj));

    panelObj.SetActive(true);
    panel.manager = boosters;
    panel._SelectBoost(9);
    panel._UseBooster();
    EXPECT_EQ(board.chosen, std::vector<int>{9});
}

TEST_F(PlayBoardTest, TheDragLessonPutsItsMarkersOnTheCellsTheBoardReports) {
    // The lesson's first two steps point at the centre (12), then at the pair 7 and 8.
    board.cells = {{12, {1.5f, -2.f}}, {7, {-1.f, 0.5f}}};
    // Takes back the flag stored by SetUp, so that CheckTutorial starts the lesson this time.
    h.Prefs().DeleteKey("PlayedDragTutorial");
    tutorial->squares[0]->SetPosition({0.f, 0.f, 3.f});
    tutorial->CheckTutorial();
    EXPECT_EQ(tutorial->squares[0]->Position(), (engine::Vec3{1.5f, -2.f, 3.f})) << "the marker keeps its depth";

    tutorial->squares[1]->SetPosition({9.f, 9.f, 0.f});
    // Moves the lesson on to the pair. Cell 7 is known and cell 8 is not, so the first marker goes
    // to (-1, 0.5) at its old depth of 3 while the second keeps (9, 9, 0).
    tutorial->DoneCurrentStep();
    EXPECT_EQ(tutorial->squares[0]->Position(), (engine::Vec3{-1.f, 0.5f, 3.f}));
    EXPECT_EQ(tutorial->squares[1]->Position(), (engine::Vec3{9.f, 9.f, 0.f})) << "no cell 8: the marker stays";
    EXPECT_TRUE(h.Log().Contains("Tutorial: no board cell 8 to mark"));

    tutorial->board = nullptr;
    // The lesson is still on the pair. Cell 7 was found the first time, so its log line can come
    // only from this replay without a board, which treats every cell as missing.
    tutorial->PlayCurrentStep();
    EXPECT_TRUE(h.Log().Contains("Tutorial: no board cell 7 to mark"));
}

}  // namespace
