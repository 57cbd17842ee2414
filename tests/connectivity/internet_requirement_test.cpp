#include "services/internet_requirement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "board/dice_tray.h"
#include "board/table.h"
#include "platform/headless/harness.h"
#include "ports/reachability.h"
#include "services/bridge_controller.h"
#include "services/service_controller.h"
#include "tests/board/game_scene_fixture.h"

namespace {

using KorvanMobileAds::Reachability;
using KorvanMobileAds::ScopedService;

// A network the test switches by hand; it notes the game time of every question.
class SwitchableNetwork final : public Reachability {
public:
    bool reachable = true;
    std::vector<double> askedAt;
    bool IsReachable() override {
        askedAt.push_back(engine::Engine::Current().Time().time);
        return reachable;
    }
};

// The game scene of a returning player (no lesson: the board refuses to pause during one),
// with the gate built on top, under a configuration that asks for checking (the shipped
// document, which applies without an address, does not).
class GateTest : public GameSceneTest {
protected:
    void BeforeLoad() override {
        h.Prefs().SetInt("PlayedDragTutorial", 1);
        h.Prefs().SetInt("PlayedBoosterTutorial", 1);
    }
    void BeforeFirstFrame() override {
        if (auto* bridge = Korvan::Bridge::BridgeController::instance())
            bridge->SetIsCheckInternetEnable(CheckingAsked());
    }
    virtual bool CheckingAsked() const { return true; }
    void SetUp() override {
        GameSceneTest::SetUp();
        // The game scene brings its own gate.
        std::vector<InternetRequirement*> gates;
        h.GetEngine().FindObjectsOfType(gates, true);
        ASSERT_EQ(gates.size(), 1u);
        gate = gates.front();
        // The ad controller asks the network every frame too; these tests count the gate's
        // own questions, so the service hub (with the controller on it) goes.
        if (auto* hub = KorvanMobileAds::ServiceController::instance()) h.GetEngine().Destroy(hub->GetObject());
        h.Step();
        network.askedAt.clear();
    }
    bool Blocking() const { return gate->blockObj->ActiveInHierarchy(); }
    bool SettingsShown() const { return table->settingPanel->ActiveSelf(); }
    float Spin() const { return gate->loadingObj->LocalEuler().z; }

    SwitchableNetwork network;
    ScopedService<Reachability> useNetwork{&network};
    InternetRequirement* gate = nullptr;
};

TEST_F(GateTest, GoingOfflineBlocksAndPausesAtTheNextCheckAndComingBackResumes) {
    h.StepSeconds(2.1f);
    ASSERT_FALSE(network.askedAt.empty()) << "a check comes every 2 s";
    EXPECT_FALSE(Blocking());
    EXPECT_FALSE(table->finished);

    network.reachable = false;
    h.StepSeconds(2.1f);
    EXPECT_TRUE(Blocking());
    EXPECT_TRUE(gate->disconnected());
    EXPECT_TRUE(table->finished) << "the board is paused";

    // The mark turns 180 degrees per second, clockwise.
    const float before = Spin();
    h.Step(30);
    float turned = Spin() - before;
    if (turned > 0.f) turned -= 360.f;
    EXPECT_NEAR(turned, -90.f, 0.5f);

    network.reachable = true;
    h.StepSeconds(2.1f);
    EXPECT_FALSE(Blocking());
    EXPECT_FALSE(table->finished);
    EXPECT_FALSE(SettingsShown());
    const float stopped = Spin();
    h.Step(30);
    EXPECT_EQ(Spin(), stopped) << "the mark rests while online";
}

// After an ad has closed, its outcome waits for the network with the game clock held: the
// gate still checks and shows why the board stands still, and lets go once it is back.
TEST_F(GateTest, ChecksGoOnWhileTheGameClockIsHeld) {
    h.StepSeconds(2.1f);
    h.GetEngine().HoldGameClock(*gate);
    network.reachable = false;
    h.StepSeconds(2.1f);
    EXPECT_TRUE(Blocking());
    const float before = Spin();
    h.Step(30);
    EXPECT_NE(Spin(), before) << "the mark turns while the game clock stands";
    network.reachable = true;
    h.StepSeconds(2.1f);
    EXPECT_FALSE(Blocking());
    h.GetEngine().ReleaseGameClock(*gate);
}

TEST_F(GateTest, TheOverlaySwallowsEveryPressWhileItShows) {
    network.reachable = false;
    h.StepSeconds(2.1f);
    ASSERT_TRUE(Blocking());
    ASSERT_TRUE(SettingsShown()) << "the board's pause brings up the settings screen";
    h.ClickCanvas({0.f, -420.f});  // its RESUME button, under the overlay
    h.Step();
    EXPECT_TRUE(table->finished);
    EXPECT_TRUE(SettingsShown());
    h.ClickCanvas({-440.f, 850.f});  // the pause button
    h.Tap(at(12));                   // and the board itself
    EXPECT_TRUE(Blocking());

    network.reachable = true;
    h.StepSeconds(2.1f);
    h.ClickCanvas({-440.f, 850.f});  // the pause button works again
    EXPECT_TRUE(SettingsShown());
}

TEST_F(GateTest, WhileOnlineTheGateLeavesThePlayersOwnPauseAlone) {
    h.StepSeconds(1.f);
    table->_Pause(true);  // the player opens the settings
    h.StepSeconds(6.f);   // three checks, all online
    EXPECT_TRUE(SettingsShown());
    EXPECT_TRUE(table->finished);

    // Offline and back while the player's pause stands: it still stands afterwards.
    network.reachable = false;
    h.StepSeconds(2.1f);
    EXPECT_TRUE(Blocking());
    network.reachable = true;
    h.StepSeconds(2.1f);
    EXPECT_FALSE(Blocking());
    EXPECT_TRUE(SettingsShown());
    EXPECT_TRUE(table->finished);
}

TEST_F(GateTest, ChecksAreNeverLessThanTwoGameSecondsApartWhateverTheFrameLength) {
    h.StepSeconds(7.f);
    for (float delta : {0.7f, 0.05f, 1.9f, 2.5f}) h.Step(4, delta);
    ASSERT_GE(network.askedAt.size(), 5u);
    EXPECT_GT(network.askedAt.front(), 0.0);
    for (std::size_t i = 1; i < network.askedAt.size(); ++i)
        EXPECT_GE(network.askedAt[i] - network.askedAt[i - 1], 2.0 - 1e-9) << "check " << i;
}

TEST_F(GateTest, ADisabledSwitchTurnsTheGateOffAtTheNextCheckAndResumesTheBoard) {
    network.reachable = false;
    h.StepSeconds(2.1f);
    ASSERT_TRUE(Blocking());
    Korvan::Bridge::BridgeController::instance()->SetIsCheckInternetEnable(false);
    h.StepSeconds(2.1f);
    EXPECT_FALSE(gate->GetObject().ActiveSelf());
    EXPECT_FALSE(Blocking());
    EXPECT_FALSE(table->finished);
    const std::size_t asked = network.askedAt.size();
    h.StepSeconds(6.f);
    EXPECT_EQ(network.askedAt.size(), asked) << "off for the rest of the scene";
}

class GateSwitchedOffTest : public GateTest {
protected:
    bool CheckingAsked() const override { return false; }
};

TEST_F(GateSwitchedOffTest, WithCheckingStoredAsOffTheOverlayNeverShows) {
    network.reachable = false;
    h.Step(2);
    EXPECT_FALSE(gate->GetObject().ActiveSelf());
    h.StepSeconds(5.f);
    EXPECT_FALSE(Blocking());
    EXPECT_FALSE(table->finished);
    EXPECT_TRUE(network.askedAt.empty());
}

// A fresh install with no configuration address, started offline: the shipped document turns
// checking off before the game scene's first frame, so the game is never blocked.
class FreshOfflineStart : public GameSceneTest {
protected:
    void BeforeLoad() override { network.reachable = false; }
    SwitchableNetwork network;
    ScopedService<Reachability> useNetwork{&network};
};

TEST_F(FreshOfflineStart, TheLocalDocumentTurnsTheGateOffAndTheFirstFrameIsNotBlocked) {
    std::vector<InternetRequirement*> gates;
    h.GetEngine().FindObjectsOfType(gates, true);
    ASSERT_EQ(gates.size(), 1u);
    EXPECT_FALSE(Korvan::Bridge::BridgeController::instance()->IsCheckInternetEnable());
    for (int frame = 0; frame < 180; ++frame) {
        h.Step();
        ASSERT_FALSE(gates.front()->blockObj->ActiveInHierarchy()) << "blocked on frame " << frame;
    }
    EXPECT_FALSE(gates.front()->GetObject().ActiveSelf()) << "the gate switched itself off";
    // The player's press reaches the board: the first piece can be dragged onto it.
    const int before = [&] {
        int n = 0;
        for (Cell* c : table->cells()) n += c->diceID() != 0;
        return n;
    }();
    h.Drag(table->diceTray->GetObject().Position().xy(),
           at(12) - engine::Vec2{0.f, 2.f});  // it floats 2 above the finger
    h.StepSeconds(1.f);
    int after = 0;
    for (Cell* c : table->cells()) after += c->diceID() != 0;
    EXPECT_GT(after, before);
}

TEST(GateWithoutBoard, BlocksWithoutABoardToPause) {
    engine::headless::Harness h;
    SwitchableNetwork network;
    network.reachable = false;
    ScopedService<Reachability> useNetwork(&network);
    InternetRequirement& gate = BuildInternetGate(h.GetEngine());
    h.Step(2);
    EXPECT_TRUE(gate.blockObj->ActiveInHierarchy());
}

}  // namespace
