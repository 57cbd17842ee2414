// The continue offer on the real game scene, paid with a rewarded ad from a scripted network:
// while the ad covers the game the offer's countdown (and everything else on the game clock)
// waits, and the ad's outcome reaches the board on the first frame after its close.
#include <gtest/gtest.h>

#include <memory>

#include "../board/game_scene_fixture.h"
#include "../support/scripted_ad_sdk.h"
#include "board/continue_panel.h"
#include "board/finish_panel.h"
#include "engine/media.h"
#include "services/admob_controller.h"
#include "services/rate_game.h"
#include "shell/sound_manager.h"

namespace {

using heptad::testing::ScriptedAdSdk;
using KorvanMobileAds::AdmobController;

class ContinueUnderAdTest : public GameSceneTest {
protected:
    std::shared_ptr<ScriptedAdSdk> sdk = std::make_shared<ScriptedAdSdk>();

    void BeforeLoad() override {
        h.Prefs().SetInt("PlayedDragTutorial", 1);
        h.Prefs().SetInt("PlayedBoosterTutorial", 1);
    }
    void AfterBootLoad() override {
        sdk->clock = [this] { return h.Time().time; };
        ASSERT_NE(AdmobController::instance(), nullptr);
        AdmobController::instance()->sdk = sdk;
    }
    void SetUp() override {
        GameSceneTest::SetUp();
        sdk->CompleteInit();
        h.Step();
        ASSERT_NE(sdk->Rewarded(), nullptr);
        sdk->Rewarded()->DeliverLoaded();
        h.Step();
        // Enough games for the rating popup to be due at the next result.
        for (int i = 0; i < 4; ++i) table->rateGame->UpdatePlayCount();
    }

    bool Shown(const engine::Component& c) { return c.GetObject().ActiveInHierarchy(); }
    bool Playing(const engine::AudioClip* clip) {
        for (auto& source : SoundManager::instance()->asPool)
            if (source && source->clip == clip && source->IsPlaying()) return true;
        return false;
    }
    // What the player would see of a result: the panel, its sound or the rating popup.
    bool AnyResult() {
        return Shown(*table->finishPanel) || Playing(table->finishPanel->finishClip) || Shown(*table->rateGame);
    }
    // A full board that merges nothing, and the end of the run it makes.
    void EndRun() {
        for (int i = 0; i < 25; ++i) cell(i).SetDice(3 + (i % 5 + i / 5 * 2) % 4, at(i));
        ASSERT_TRUE(table->CheckEndgame());
        for (int frame = 0; frame < 180 && !Shown(*table->continuePanel); ++frame) h.Step();
        ASSERT_TRUE(Shown(*table->continuePanel));
    }
    // Accepts the offer after a second and keeps the ad on screen for 20 s; true when no
    // result showed at any frame of it.
    bool AcceptAndWatch(float& timeAtAccept) {
        h.StepSeconds(1.f);
        timeAtAccept = table->continuePanel->time;
        table->_Continue();
        EXPECT_EQ(sdk->Count("ShowRewarded"), 1);
        bool clean = true;
        for (int frame = 0; frame < 20 * 60; ++frame) {
            h.Step();
            clean = clean && !AnyResult();
        }
        return clean;
    }
};

TEST_F(ContinueUnderAdTest, AWatchedAdGrantsTheContinueWithoutAResultInBetween) {
    EndRun();
    float timeAtAccept = 0.f;
    EXPECT_TRUE(AcceptAndWatch(timeAtAccept)) << "the offer ran out under its own ad";
    EXPECT_FLOAT_EQ(table->continuePanel->time, timeAtAccept) << "the countdown waits while the ad is up";
    EXPECT_TRUE(h.GetEngine().GameClockHeld());

    const auto rewarded = sdk->Rewarded();
    rewarded->DeliverEarned();
    rewarded->DeliverClosed();
    h.Step();  // the first frame after the close hands the reward over
    EXPECT_EQ(cell(0).diceID(), 0) << "the continue clearing has begun";
    bool clean = !AnyResult();
    for (int frame = 0; frame < 10 * 60; ++frame) {
        h.Step();
        clean = clean && !AnyResult();
    }
    EXPECT_TRUE(clean) << "no result panel, result sound or rating popup over the resumed board";
    EXPECT_FALSE(h.GetEngine().GameClockHeld());
    EXPECT_FALSE(Shown(*table->continuePanel));
    EXPECT_FALSE(table->finished) << "the continue was granted and play goes on";
    for (int i = 0; i < 10; ++i) EXPECT_EQ(cell(i).diceID(), 0) << i;
    for (int i = 10; i < 25; ++i) EXPECT_NE(cell(i).diceID(), 0) << i;
}

TEST_F(ContinueUnderAdTest, ASkippedAdLetsTheCountdownGoOnFromWhereItStood) {
    EndRun();
    float timeAtAccept = 0.f;
    EXPECT_TRUE(AcceptAndWatch(timeAtAccept));
    sdk->Rewarded()->DeliverClosed();  // skipped: no reward
    h.Step();
    EXPECT_FALSE(h.GetEngine().GameClockHeld());
    EXPECT_TRUE(Shown(*table->continuePanel));
    EXPECT_NEAR(table->continuePanel->time, timeAtAccept, 0.05f);
    EXPECT_FALSE(AnyResult());
    h.StepSeconds(timeAtAccept - 0.5f);
    EXPECT_TRUE(Shown(*table->continuePanel));
    EXPECT_FALSE(Shown(*table->finishPanel));
    h.StepSeconds(1.f);
    EXPECT_FALSE(Shown(*table->continuePanel));
    EXPECT_TRUE(Shown(*table->finishPanel)) << "the offer runs out as usual";
    EXPECT_TRUE(table->finished);
}

}  // namespace
