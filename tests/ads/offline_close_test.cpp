// An advertisement closed while the device is offline, on the real game scene with a scripted
// network: the game never stands still without saying why. With connection checking off the
// game goes on at the first frame after the close; with it on the connectivity overlay shows
// and the game goes on once the network is back. A new game from the pause is a clean run
// whatever the abandoned run's advertisement does afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../board/play_fixture.h"
#include "../support/scripted_ad_sdk.h"
#include "board/continue_panel.h"
#include "board/finish_panel.h"
#include "board/pause_menu.h"
#include "ports/reachability.h"
#include "services/admob_controller.h"
#include "services/bridge_controller.h"
#include "services/internet_requirement.h"
#include "services/interstitial_pacing.h"
#include "services/rate_game.h"
#include "shell/close_panel.h"
#include "shell/panel_motion.h"
#include "tests/ads/ads_fixture.h"

namespace {

using ads_test::OnlineSwitch;
using heptad::testing::ScriptedAdSdk;
using KorvanMobileAds::AdmobController;

enum class AdKind { Interstitial, Rewarded };

struct OfflineCase {
    const char* name;
    bool checking;  // the configuration asks for the connectivity gate
    AdKind kind;
};

class OfflineCloseBase : public PlayTest {
protected:
    std::shared_ptr<ScriptedAdSdk> sdk = std::make_shared<ScriptedAdSdk>();
    OnlineSwitch net;
    KorvanMobileAds::ScopedService<KorvanMobileAds::Reachability> reach{&net};
    InternetRequirement* gate = nullptr;

    virtual bool Checking() const = 0;

    void AfterBootLoad() override {
        sdk->clock = [this] { return h.Time().time; };
        ASSERT_NE(AdmobController::instance(), nullptr);
        AdmobController::instance()->sdk = sdk;
    }
    // After the configuration has been applied (the shipped document switches checking off).
    void BeforeFirstFrame() override {
        Korvan::Bridge::BridgeController::instance()->SetIsCheckInternetEnable(Checking());
    }
    void SetUp() override {
        PlayTest::SetUp();
        if (HasFatalFailure()) return;
        std::vector<InternetRequirement*> gates;
        h.GetEngine().FindObjectsOfType(gates, true);
        ASSERT_EQ(gates.size(), 1u);
        gate = gates.front();
        sdk->CompleteInit();
        h.Step();
        AdmobController::instance()->SetAdsData(0.f, 0);  // no gap: every request shows its ad
        ASSERT_NE(sdk->Rewarded(), nullptr);
        sdk->Rewarded()->DeliverLoaded();
        h.Step();
        table->rateGame->SetRated(true);  // no rating popup over a result
    }

    bool Shown(const engine::Component& c) const { return c.GetObject().ActiveInHierarchy(); }
    bool Blocking() const { return gate->blockObj->ActiveInHierarchy(); }
    bool ClockHeld() { return h.GetEngine().GameClockHeld(); }
    void LoadInterstitial() {
        ASSERT_NE(sdk->Interstitial(), nullptr);
        sdk->Interstitial()->DeliverLoaded();
        h.Step();
    }
    // A drop that merges nothing on an empty board, with an interstitial due: the next piece
    // waits for the ad.
    void DropIntoAnInterstitial() {
        LoadInterstitial();
        table->highScoreUI->GetObject().GetComponent<InterstitialPacing>()->needToShowInter = true;
        DealSingle(2);
        DropOnCell(12);
        h.StepSeconds(0.5f);
        ASSERT_EQ(sdk->Count("ShowInterstitial"), 1);
        ASSERT_TRUE(ClockHeld());
    }
    // A full board that merges nothing: the run ends and, with no interstitial loaded, the
    // continue offer opens at once.
    void EndRunAtTheOffer() {
        for (int i = 0; i < 25; ++i) cell(i).SetDice(3 + (i % 5 + i / 5 * 2) % 4, at(i));
        ASSERT_TRUE(table->CheckEndgame());
        h.StepSeconds(0.5f);
        ASSERT_TRUE(Shown(*table->continuePanel));
    }
    int DiceOnBoard() {
        int n = 0;
        for (Cell* c : table->cells()) n += c->diceID() != 0;
        return n;
    }
    // Drags the tray's piece onto an empty cell: true when it landed there.
    bool PieceCanBePlayed() {
        int target = -1;
        for (int i = 0; i < 25 && target < 0; ++i)
            if (cell(i).diceID() == 0) target = i;
        if (target < 0) return false;
        DropOnCell(target);
        h.Step();
        return cell(target).diceID() != 0;
    }
};

class OfflineClose : public OfflineCloseBase, public ::testing::WithParamInterface<OfflineCase> {
protected:
    bool Checking() const override { return GetParam().checking; }
};

TEST_P(OfflineClose, TheGameGoesOnOrSaysWhyItWaits) {
    const OfflineCase& c = GetParam();
    const std::uint64_t dealsBefore = tray->deals();
    float offerTime = 0.f;
    if (c.kind == AdKind::Interstitial) {
        DropIntoAnInterstitial();
    } else {
        EndRunAtTheOffer();
        h.StepSeconds(1.f);
        table->_Continue();
        h.Step();
        ASSERT_EQ(sdk->Count("ShowRewarded"), 1);
        offerTime = table->continuePanel->time;
    }
    if (HasFatalFailure()) return;
    const std::uint64_t dealsAtAd = tray->deals();

    // Airplane mode while the ad is up, and the ad closed a few seconds later.
    net.online = false;
    h.StepSeconds(3.f);
    if (c.kind == AdKind::Interstitial) {
        sdk->Interstitial()->DeliverClosed();
    } else {
        sdk->Rewarded()->DeliverEarned();
        sdk->Rewarded()->DeliverClosed();
    }
    h.Step();

    if (!c.checking) {
        // Nothing on screen would explain a wait: the game goes on at once.
        EXPECT_FALSE(ClockHeld());
        if (c.kind == AdKind::Interstitial) {
            EXPECT_EQ(tray->deals(), dealsAtAd + 1) << "the next piece is dealt on the first frame";
        } else {
            EXPECT_EQ(cell(0).diceID(), 0) << "the continue clearing began on the first frame";
            h.StepSeconds(1.f);
            EXPECT_EQ(tray->deals(), dealsAtAd + 1);
        }
        h.StepSeconds(60.f);
        EXPECT_FALSE(Blocking());
        EXPECT_FALSE(table->finished);
        EXPECT_FALSE(Shown(*table->continuePanel));
        EXPECT_FALSE(Shown(*table->finishPanel));
        EXPECT_TRUE(PieceCanBePlayed()) << "a drag plays the piece, offline";
        return;
    }

    // Checking on: the overlay says why the game waits, for as long as the device is offline.
    h.StepSeconds(60.f);
    EXPECT_TRUE(Blocking());
    EXPECT_EQ(tray->deals(), dealsAtAd) << "nothing moves on behind the overlay";
    if (c.kind == AdKind::Rewarded) {
        EXPECT_EQ(DiceOnBoard(), 25);
        EXPECT_NEAR(table->continuePanel->time, offerTime, 0.05f) << "the offer's countdown waits too";
    }
    net.online = true;
    h.StepSeconds(2.5f);
    EXPECT_FALSE(Blocking());
    EXPECT_FALSE(ClockHeld());
    h.StepSeconds(1.f);
    EXPECT_EQ(tray->deals(), dealsAtAd + 1) << "the game goes on once online";
    EXPECT_FALSE(table->finished);
    EXPECT_FALSE(Shown(*table->finishPanel));
    EXPECT_TRUE(PieceCanBePlayed());
    EXPECT_GE(tray->deals(), dealsBefore + 1);
}

INSTANTIATE_TEST_SUITE_P(Offline, OfflineClose,
                         ::testing::Values(OfflineCase{"GateOffInterstitial", false, AdKind::Interstitial},
                                           OfflineCase{"GateOffRewarded", false, AdKind::Rewarded},
                                           OfflineCase{"GateOnInterstitial", true, AdKind::Interstitial},
                                           OfflineCase{"GateOnRewarded", true, AdKind::Rewarded}),
                         [](const ::testing::TestParamInfo<OfflineCase>& p) { return p.param.name; });

// A new game chosen from the pause while the end of the abandoned run's interstitial is still
// to come: its close (here offline) never opens that run's continue offer over the new one.
class NewGameOverAnAd : public OfflineCloseBase, public ::testing::WithParamInterface<bool> {
protected:
    bool Checking() const override { return GetParam(); }
};

TEST_P(NewGameOverAnAd, StartsACleanRun) {
    LoadInterstitial();
    if (HasFatalFailure()) return;
    for (int i = 0; i < 25; ++i) cell(i).SetDice(3 + (i % 5 + i / 5 * 2) % 4, at(i));
    ASSERT_TRUE(table->CheckEndgame());
    h.Step();
    ASSERT_EQ(sdk->Count("ShowInterstitial"), 1);
    const std::uint64_t deals = tray->deals();

    table->_Pause(true);
    PauseMenu& menu = *table->settingPanel->GetComponent<PauseMenu>();
    h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
    menu._NewGame();
    h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
    menu._ConfirmNewGame();
    ASSERT_FALSE(menu.Asking());

    net.online = false;
    h.StepSeconds(3.f);
    sdk->Interstitial()->DeliverClosed();
    h.StepSeconds(60.f);
    net.online = true;
    h.StepSeconds(3.f);
    EXPECT_FALSE(Blocking());
    EXPECT_FALSE(ClockHeld());
    EXPECT_FALSE(Shown(*table->continuePanel)) << "the abandoned run's offer opened over the new one";
    EXPECT_FALSE(Shown(*table->finishPanel));
    EXPECT_FALSE(table->finished);
    EXPECT_EQ(tray->deals(), deals + 1) << "the new run deals its first piece, once";
    EXPECT_EQ(table->highScoreUI->score(), 0);
    EXPECT_TRUE(h.Log().Contains("Table: an advertisement's outcome for a run that has been left; ignored"));
    h.StepSeconds(8.f);
    EXPECT_FALSE(Shown(*table->continuePanel));
    EXPECT_FALSE(Shown(*table->finishPanel));
    EXPECT_TRUE(PieceCanBePlayed());
}

INSTANTIATE_TEST_SUITE_P(Offline, NewGameOverAnAd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return std::string(p.param ? "On" : "Off"); });

// The same for the reward of the ad behind the booster button: a full meter paid in the
// abandoned run is not the new run's.
class NewGameOverABoosterAd : public OfflineCloseBase {
protected:
    bool Checking() const override { return false; }
};

TEST_F(NewGameOverABoosterAd, TheRewardIsNotPaidIntoTheNewRun) {
    BoosterManager& boosters = *table->boosterManager;
    ASSERT_FALSE(boosters.hasBooster());
    DealSingle(1);
    // A player who has said yes to this advertisement before: the press asks for it at once.
    h.Prefs().SetInt(BoosterManager::kAdConfirmedKey, 1);
    boosters._clickBooster();
    h.Step();
    ASSERT_EQ(sdk->Count("ShowRewarded"), 1);
    table->_Pause(true);
    PauseMenu& menu = *table->settingPanel->GetComponent<PauseMenu>();
    h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
    menu._NewGame();
    h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
    menu._ConfirmNewGame();
    sdk->Rewarded()->DeliverEarned();
    sdk->Rewarded()->DeliverClosed();
    h.StepSeconds(2.f);
    EXPECT_EQ(boosters.currentBoosterPoint, 0);
    EXPECT_FALSE(boosters.boosterPanel->ActiveInHierarchy());
    EXPECT_TRUE(h.Log().Contains("BoosterManager: a booster reward for a run that has been left; ignored"));
    EXPECT_FALSE(table->finished);
    EXPECT_TRUE(PieceCanBePlayed());
}

}  // namespace
