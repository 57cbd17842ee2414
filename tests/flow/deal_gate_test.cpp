// One resolution at a time: between a drop and the piece it leads to (and while a continue
// empties the bottom rows) the meter buttons and the booster picker cannot deal, spend or ask
// for an advertisement; and a deal held back by an interstitial never reaches a tray that is
// gone. Played through the pointer on the real game scene with scripted advertisements.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../board/play_fixture.h"
#include "../support/fake_ad_service.h"
#include "board/continue_panel.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "scenes/game_scene.h"
#include "services/bridge_controller.h"
#include "services/interstitial_pacing.h"

namespace {

using engine::Vec2;
using heptad::testing::ScopedFakeAds;

class DealGateTest : public PlayTest {
protected:
    void BeforeLoad() override {
        PlayTest::BeforeLoad();
        // The booster's advertisement has been agreed to before: a press asks for it at once.
        h.Prefs().SetInt(BoosterManager::kAdConfirmedKey, 1);
        ads.emplace(h.GetEngine());
    }
    void SetUp() override {
        PlayTest::SetUp();
        if (HasFatalFailure()) return;
        boosters = table->boosterManager;
        panel = boosters->boosterPanel;
        ASSERT_NE(panel, nullptr);
        // No interstitial falls due from the few points these tests score.
        table->highScoreUI->GetObject().GetComponent<InterstitialPacing>()->needToShowInter = false;
    }

    engine::Object* Named(const std::string& name) {
        engine::Object* o = h.GetEngine().ActiveScene()->Find(name);
        EXPECT_NE(o, nullptr) << name;
        return o;
    }
    void Click(const std::string& name) {
        if (engine::Object* o = Named(name)) h.ClickCanvas(o->Position().xy());
    }
    void ClickBooster() { Click("BoosterButton"); }
    void ClickChangeDice() { Click("ChangeDiceButton"); }
    // Picks the dice in the picker, when it is on screen, and presses its use button.
    void PickAndUse(int diceId) {
        if (!PanelShown()) return;
        Click("Toggle " + std::to_string(diceId));
        Click("UseButton");
    }
    bool PanelShown() const { return panel->ActiveInHierarchy(); }
    void Charge(int booster, int changeDice) {
        boosters->currentBoosterPoint = booster;
        boosters->currentChangeDicePoint = changeDice;
        boosters->AddPoint(0, 0);  // shows the fills and the marker for these charges
    }
    // Drops a 1 beside two 1s: the merge into a 2 on cell 2 resolves over most of a second.
    void DropAMerge() {
        ClearBoard();
        Fill({{0, 1}, {1, 1}});
        DealSingle(1);
        DropOnCell(2);
    }
    int DiceOnBoard() {
        int n = 0;
        for (int id : Board()) n += id != 0;
        return n;
    }

    std::optional<ScopedFakeAds> ads;
    BoosterManager* boosters = nullptr;
    engine::Object* panel = nullptr;
};

TEST_F(DealGateTest, MeterButtonsAndPickerWaitForTheDealOfARunningResolution) {
    struct Case {
        const char* what;
        int booster, changeDice;      // the meters before the drop
        std::function<void()> press;  // what the player does
        // What the press does once the tray holds its next piece.
        std::function<void(std::uint64_t dealsBefore)> acts;
    };
    const Case cases[] = {
        {"change dice", 0, 40, [this] { ClickChangeDice(); },
         [this](std::uint64_t before) {
             EXPECT_EQ(boosters->currentChangeDicePoint, 0);
             EXPECT_EQ(tray->deals(), before + 1) << "a fresh piece";
         }},
        {"booster picker", 100, 0,
         [this] {
             ClickBooster();
             PickAndUse(8);
         },
         [this](std::uint64_t before) {
             h.StepSeconds(0.5f);  // the picker's close animation
             EXPECT_FALSE(PanelShown());
             EXPECT_EQ(boosters->currentBoosterPoint, 0);
             EXPECT_EQ(tray->diceIDs, std::vector<int>{8});
             EXPECT_EQ(tray->deals(), before + 1);
         }},
        {"booster advertisement", 40, 0, [this] { ClickBooster(); },
         [this](std::uint64_t before) {
             EXPECT_EQ((*ads)->rewardedRequests, 1);
             EXPECT_EQ(boosters->currentBoosterPoint, 100);
             EXPECT_TRUE(PanelShown());
             EXPECT_EQ(tray->deals(), before);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel->SetActive(false);
        (*ads)->rewardedRequests = 0;
        Charge(c.booster, c.changeDice);
        DropAMerge();
        const std::uint64_t dealsAtDrop = tray->deals();
        ASSERT_EQ(tray->state(), DiceTray::State::Placed) << "the merge is still resolving";

        c.press();
        EXPECT_EQ(tray->state(), DiceTray::State::Placed) << "nothing was dealt into the resolution";
        EXPECT_EQ(tray->deals(), dealsAtDrop);
        EXPECT_FALSE(PanelShown());
        EXPECT_EQ((*ads)->rewardedRequests, 0);

        // The resolution ends with exactly one piece and leaves the merged cell alone; the
        // meters hold what they had plus the merge's charge.
        h.StepSeconds(2.f);
        EXPECT_EQ(tray->deals(), dealsAtDrop + 1);
        EXPECT_EQ(boosters->currentBoosterPoint, c.booster == 100 ? 100 : c.booster + 3);
        EXPECT_EQ(boosters->currentChangeDicePoint, std::min(40, c.changeDice + 3));
        EXPECT_EQ(tray->state(), DiceTray::State::Dealt);
        EXPECT_EQ(cell(2).diceID(), 2);
        EXPECT_EQ(DiceOnBoard(), 1);

        // With the piece on the tray the same press acts.
        h.StepSeconds(0.3f);
        boosters->currentChangeDicePoint = c.changeDice;
        boosters->currentBoosterPoint = c.booster;
        const std::uint64_t before = tray->deals();
        c.press();
        c.acts(before);
    }
}

TEST_F(DealGateTest, APickerAlreadyOpenKeepsItsPickUntilTheDeal) {
    Charge(100, 0);
    DropAMerge();
    const std::uint64_t dealsAtDrop = tray->deals();
    // The picker is on screen while the drop resolves (as when a reward opens it late).
    panel->SetActive(true);
    h.Step();
    PickAndUse(9);
    EXPECT_TRUE(PanelShown()) << "the pick waits on screen";
    EXPECT_EQ(boosters->currentBoosterPoint, 100);
    EXPECT_EQ(tray->deals(), dealsAtDrop);

    h.StepSeconds(2.f);
    ASSERT_EQ(tray->deals(), dealsAtDrop + 1);
    Click("UseButton");
    h.StepSeconds(0.5f);  // the picker's close animation
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(boosters->currentBoosterPoint, 0);
    EXPECT_EQ(tray->diceIDs, std::vector<int>{9});
    EXPECT_EQ(tray->deals(), dealsAtDrop + 2);
}

TEST_F(DealGateTest, ButtonsLookInertOnlyWhileTheDealIsAwaited) {
    auto button = [this](const char* name) {
        engine::Object* o = Named(name);
        return o ? o->GetComponent<engine::Button>() : nullptr;
    };
    engine::Button* booster = button("BoosterButton");
    engine::Button* change = button("ChangeDiceButton");
    ASSERT_NE(booster, nullptr);
    ASSERT_NE(change, nullptr);
    auto dim = [](const engine::Button* b) { return engine::EffectiveAlpha(b->GetObject()) < 1.f; };
    EXPECT_TRUE(booster->interactable);
    EXPECT_TRUE(change->interactable);
    EXPECT_FALSE(dim(booster));

    DropAMerge();
    ASSERT_EQ(tray->state(), DiceTray::State::Placed);
    EXPECT_FALSE(booster->interactable);
    EXPECT_FALSE(change->interactable);
    EXPECT_TRUE(dim(booster));
    EXPECT_TRUE(dim(change));

    h.StepSeconds(2.f);
    ASSERT_EQ(tray->state(), DiceTray::State::Dealt);
    EXPECT_TRUE(booster->interactable);
    EXPECT_TRUE(change->interactable);
    EXPECT_FALSE(dim(booster));
    EXPECT_FALSE(dim(change));
}

TEST_F(DealGateTest, TheContinueClearingDealsOnePieceWhateverThePlayerPresses) {
    // Every cell but 24 holds 3 to 6 in a pattern that never merges; a 1 fills the last one.
    ClearBoard();
    for (int i = 0; i < 24; ++i) cell(i).SetDice(3 + (i % 5 + i / 5 * 2) % 4, at(i));
    DealSingle(1);
    DropOnCell(24);
    h.Step();
    ASSERT_TRUE(table->finished);
    ASSERT_TRUE(table->continuePanel->GetObject().ActiveInHierarchy());
    Charge(100, 40);

    engine::Object* accept = table->continuePanel->GetObject().FindChild("continue");
    ASSERT_NE(accept, nullptr);
    h.ClickCanvas(accept->Position().xy());
    ASSERT_EQ((*ads)->rewardedRequests, 1);
    const std::uint64_t dealsBefore = tray->deals();
    ASSERT_NE(cell(9).diceID(), 0) << "the bottom rows are still being emptied";

    ClickChangeDice();
    ClickBooster();
    PickAndUse(8);
    EXPECT_EQ(boosters->currentChangeDicePoint, 40);
    EXPECT_EQ(boosters->currentBoosterPoint, 100);
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(tray->deals(), dealsBefore);

    h.StepSeconds(1.f);
    EXPECT_FALSE(table->finished);
    EXPECT_EQ(tray->deals(), dealsBefore + 1) << "one piece for the continue";
    for (int i = 0; i < 10; ++i) EXPECT_EQ(cell(i).diceID(), 0) << i;

    h.StepSeconds(0.3f);
    ClickChangeDice();
    EXPECT_EQ(boosters->currentChangeDicePoint, 0);
    EXPECT_EQ(tray->deals(), dealsBefore + 2);
}

TEST_F(DealGateTest, ADealHeldByAnInterstitialSkipsATrayThatIsGone) {
    (*ads)->script.closeAfterFrames = 1 << 20;  // the interstitial stays until the test closes it
    table->highScoreUI->GetObject().GetComponent<InterstitialPacing>()->needToShowInter = true;
    DealSingle(1);
    const std::uint64_t dealsAtDrop = tray->deals();
    DropOnCell(12);  // nothing merges: the deal goes through the interstitial
    ASSERT_TRUE((*ads)->Showing());
    EXPECT_EQ(tray->deals(), dealsAtDrop);

    // The game scene is loaded again while the advertisement is on screen.
    h.GetEngine().LoadScene(scenes::kGame);
    h.Step(5);
    Table* fresh = scenes::GameTable(h.GetEngine());
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(fresh->cells().size(), 25u);
    table = nullptr;  // gone with the old scene
    ASSERT_TRUE((*ads)->Showing());
    h.StepSeconds(0.5f);
    DiceTray* freshTray = fresh->diceTray;
    const std::uint64_t freshDeals = freshTray->deals();

    (*ads)->FinishNow();
    h.Step();
    EXPECT_TRUE(h.Log().Contains("DiceCollector: the tray is gone; the next piece is not dealt"));
    EXPECT_EQ(freshTray->deals(), freshDeals) << "the new scene's tray keeps its own piece";
    EXPECT_EQ(scenes::GameTable(h.GetEngine()), fresh);
}

}  // namespace
