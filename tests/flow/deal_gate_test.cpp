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
#include "services/bridge_controller.h"

namespace {

using engine::Vec2;
using heptad::testing::ScopedFakeAds;

class DealGateTest : public PlayTest {
protected:
    void BeforeLoad() override {
        PlayTest::BeforeLoad();
        ads.emplace(h.GetEngine());
    }
    void SetUp() override {
        PlayTest::SetUp();
        if (HasFatalFailure()) return;
        boosters = table->boosterManager;
        panel = boosters->boosterPanel;
        ASSERT_NE(panel, nullptr);
        // No interstitial falls due from the few points these tests score.
        table->highScoreUI->needToShowInter = false;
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

TEST_F(DealGateTest, ADealHeldByAnInterstitialSkipsATrayThatIsGone) {
    (*ads)->script.closeAfterFrames = 1 << 20;  // the interstitial stays until the test closes it
    table->highScoreUI->needToShowInter = true;
    DealSingle(1);
    const std::uint64_t dealsAtDrop = tray->deals();
    DropOnCell(12);  // nothing merges: the deal goes through the interstitial
    ASSERT_TRUE((*ads)->Showing());
    EXPECT_EQ(tray->deals(), dealsAtDrop);

    // The game scene is loaded again while the advertisement is on screen.
    h.GetEngine().LoadScene(scenes::kGame);
    h.Step(5);
    Table* fresh = Table::instance();
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(fresh->cells().size(), 25u);
    table = nullptr;  // gone with the old scene
    ASSERT_TRUE((*ads)->Showing());
    h.StepSeconds(0.5f);
    DicesHolder* freshTray = fresh->dicesHolder;
    const std::uint64_t freshDeals = freshTray->deals();

    (*ads)->FinishNow();
    h.Step();
    EXPECT_TRUE(h.Log().Contains("DiceCollector: the tray is gone; the next piece is not dealt"));
    EXPECT_EQ(freshTray->deals(), freshDeals) << "the new scene's tray keeps its own piece";
    EXPECT_EQ(Table::instance(), fresh);
}

}  // namespace
