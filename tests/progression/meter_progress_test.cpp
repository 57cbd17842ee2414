// A press on a meter button before its meter is full says how far the meter is ("12 / 40")
// for a moment, and spends, deals and asks for nothing more than the press did before. Played
// with the pointer on the real game scene, with scripted advertisements.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../board/play_fixture.h"
#include "../support/fake_ad_service.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "progression/booster_manager.h"

namespace {

using heptad::testing::FakeAdScript;
using heptad::testing::ScopedFakeAds;

class MeterProgressTest : public PlayTest {
protected:
    void BeforeLoad() override {
        PlayTest::BeforeLoad();
        // The booster's advertisement has been agreed to before: a press asks for it at once.
        h.Prefs().SetInt(BoosterManager::kAdConfirmedKey, 1);
        FakeAdScript script;
        script.rewardedLoaded = false;  // offline: the booster's advertisement cannot fill it
        ads.emplace(h.GetEngine(), script);
    }
    void SetUp() override {
        PlayTest::SetUp();
        if (HasFatalFailure()) return;
        boosters = table->boosterManager;
        ASSERT_NE(boosters->boosterProgressText, nullptr);
        ASSERT_NE(boosters->changeDiceProgressText, nullptr);
    }
    void Click(const char* name) {
        engine::Object* o = h.GetEngine().ActiveScene()->Find(name);
        ASSERT_NE(o, nullptr) << name;
        h.ClickCanvas(o->Position().xy());
    }
    // The note as the player sees it: empty while hidden.
    static std::string Note(const engine::TextLabel* label) {
        return label && label->GetObject().ActiveInHierarchy() ? label->text : std::string();
    }
    std::string BoosterNote() const { return Note(boosters->boosterProgressText); }
    std::string ChangeNote() const { return Note(boosters->changeDiceProgressText); }

    std::optional<ScopedFakeAds> ads;
    BoosterManager* boosters = nullptr;
};

TEST_F(MeterProgressTest, APressShortOfFullShowsHowFarAndChangesNothingElse) {
    struct Case {
        const char* button;
        int booster, changeDice;
        const char* boosterNote;
        const char* changeNote;
        int rewardedRequests;  // the booster button still offers its advertisement
    };
    const Case cases[] = {
        {"ChangeDiceButton", 0, 12, "", "12 / 40\nmerge to fill", 0},
        {"ChangeDiceButton", 100, 39, "", "39 / 40\nmerge to fill", 0},
        {"BoosterButton", 30, 40, "30 / 100", "", 1},
        {"BoosterButton", 0, 0, "0 / 100", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " at " + std::to_string(c.booster) + " / " + std::to_string(c.changeDice));
        h.StepSeconds(boosters->progressSeconds + 0.1f);  // the last case's note has gone
        boosters->currentBoosterPoint = c.booster;
        boosters->currentChangeDicePoint = c.changeDice;
        (*ads)->rewardedRequests = 0;
        const std::vector<int> piece = tray->diceIDs;
        const std::vector<int> board = Board();
        Click(c.button);
        EXPECT_EQ(BoosterNote(), c.boosterNote);
        EXPECT_EQ(ChangeNote(), c.changeNote);
        EXPECT_EQ(boosters->currentBoosterPoint, c.booster);
        EXPECT_EQ(boosters->currentChangeDicePoint, c.changeDice);
        EXPECT_EQ(tray->diceIDs, piece);
        EXPECT_EQ(Board(), board);
        EXPECT_FALSE(boosters->boosterPanel->ActiveSelf());
        EXPECT_EQ((*ads)->rewardedRequests, c.rewardedRequests);
    }
}

TEST_F(MeterProgressTest, TheNoteStaysAMomentFromTheLastPressThenGoes) {
    boosters->currentChangeDicePoint = 12;
    Click("ChangeDiceButton");
    ASSERT_EQ(ChangeNote(), "12 / 40\nmerge to fill");
    h.StepSeconds(boosters->progressSeconds * 0.6f);
    // A merge since: a second press shows the new figure and the full time again.
    boosters->AddPoint(0, 3);
    Click("ChangeDiceButton");
    EXPECT_EQ(ChangeNote(), "15 / 40\nmerge to fill");
    h.StepSeconds(boosters->progressSeconds * 0.6f);
    EXPECT_EQ(ChangeNote(), "15 / 40\nmerge to fill") << "the first press's time does not cut the second short";
    h.StepSeconds(boosters->progressSeconds * 0.5f);
    EXPECT_EQ(ChangeNote(), "");
    // A full meter acts as before and says nothing.
    boosters->currentChangeDicePoint = boosters->changeDicePoint;
    Click("ChangeDiceButton");
    EXPECT_EQ(boosters->currentChangeDicePoint, 0);
    EXPECT_EQ(ChangeNote(), "");
}

}  // namespace
