/*
 * Drives the two charge meters, the buttons that spend them and the booster panel through direct
 * calls, with no board play. Points enter by AddPoint, which clamps the booster meter at 100 and
 * the change-dice meter at 40; a full meter is then spent by a change-dice click or by UseBooster.
 * What the buttons do depends on the lesson flags in the saved preferences, so tests that press
 * them set those flags first. Below a full booster meter, the booster button goes through the
 * bridge to a rewarded ad, which the second fixture backs with a fake controller.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/callback_list.h"
#include "engine/media.h"
#include "fake_ads.h"
#include "progression_fixture.h"
#include "services/bridge_controller.h"
#include "shell/sound_manager.h"

namespace {

using KorvanMobileAds::AdService;

class BoosterTest : public ProgressionTest {
protected:
    // Writes the fields directly, past AddPoint: nothing is clamped, no lesson starts, and the
    // fill images and ad marker keep their old look until some manager call refreshes them.
    void Charge(int booster, int changeDice) {
        boosters->currentBoosterPoint = booster;
        boosters->currentChangeDicePoint = changeDice;
    }
    bool panelShown() { return panel->GetObject().ActiveSelf(); }
    bool adShown() { return boosters->adObj->ActiveSelf(); }
    float boosterFill() { return boosters->boosterFillImage->fillAmount; }
    float changeFill() { return boosters->changeDiceFillImage->fillAmount; }
};

TEST_F(BoosterTest, MergesChargeBothMetersFiveFoldBeforeTheBoosterLesson) {
    // One group merged from empty meters; the last two fields are the readings expected
    // afterwards.
    struct Case {
        bool boosterLessonPlayed;
        int merged;  // dice in the group
        int booster, changeDice;
    };
    // The factor of five applies to the booster meter alone and ends once its lesson has been
    // played. Four dice give 6 points: 6 x 5 = 30 on the booster meter but a plain 6 on the
    // change-dice meter.
    const Case cases[] = {
        {false, 3, 15, 3},
        {false, 4, 30, 6},
        {true, 3, 3, 3},
        {true, 5, 9, 9},
    };
    for (const Case& c : cases) {
        h.Prefs().DeleteAll();
        SetLessons(true, c.boosterLessonPlayed);
        // Without this the points of the previous row would carry over, since the manager lives
        // through the whole loop.
        boosters->Reset();
        // Three dice are worth 3 points and each further one adds 3, so five give 3 x 5 - 6 = 9.
        const int points = 3 * c.merged - 6;
        boosters->AddPoint(points, points);
        EXPECT_EQ(boosters->currentBoosterPoint, c.booster) << c.merged << " dice";
        EXPECT_EQ(boosters->currentChangeDicePoint, c.changeDice);
        EXPECT_FLOAT_EQ(boosterFill(), static_cast<float>(c.booster) / 100.f);
        EXPECT_FLOAT_EQ(changeFill(), static_cast<float>(c.changeDice) / 40.f);
        EXPECT_TRUE(adShown());
        EXPECT_FALSE(tutorial->isPlayingBooster());
    }
}

TEST_F(BoosterTest, FillingTheMeterStartsTheBoosterLessonOnceAndClamps) {
    SetLessons(true, false);
    // Each merge of three brings 3 x 5 = 15 here, so six stop at 90, just short of a full meter.
    for (int merge = 1; merge <= 6; ++merge) boosters->AddPoint(3, 3);
    EXPECT_EQ(boosters->currentBoosterPoint, 90);
    EXPECT_FALSE(tutorial->isPlayingBooster());

    boosters->AddPoint(3, 3);  // 105 clamps to 100
    EXPECT_EQ(boosters->currentBoosterPoint, 100);
    EXPECT_TRUE(boosters->hasBooster());
    EXPECT_FLOAT_EQ(boosterFill(), 1.f);
    EXPECT_FALSE(adShown());
    EXPECT_TRUE(tutorial->isPlayingBooster());
    EXPECT_EQ(tutorial->animator->CurrentState(), "tap booster");

    // A full meter is left alone (no second lesson start); the change-dice meter goes on.
    tutorial->animator->Play("marker");
    // The animator was moved to a state of the test's own, so a second lesson start would show as
    // a return to "tap booster".
    for (int merge = 8; merge <= 14; ++merge) boosters->AddPoint(3, 3);
    EXPECT_EQ(boosters->currentBoosterPoint, 100);
    EXPECT_EQ(tutorial->animator->CurrentState(), "marker");
    EXPECT_EQ(boosters->currentChangeDicePoint, 40) << "14 merges of three: 42 clamps to 40";
    EXPECT_FLOAT_EQ(changeFill(), 1.f);
}

TEST_F(BoosterTest, AfterTheLessonThirtyFourMergesFillTheBooster) {
    SetLessons(true, true);
    // With the lesson behind, a merge of three is worth a plain 3: 33 merges make 99, one point
    // short, and the next takes the sum to 102, past the 100 needed.
    for (int merge = 1; merge <= 33; ++merge) boosters->AddPoint(3, 0);
    EXPECT_FALSE(boosters->hasBooster());
    boosters->AddPoint(3, 0);
    EXPECT_TRUE(boosters->hasBooster());
    EXPECT_FALSE(tutorial->isPlayingBooster());
}

TEST_F(BoosterTest, ButtonsFollowTheTutorialGate) {
    // The first three flags set up the tutorial, and the last says whether both buttons should
    // respond in that state.
    struct Case {
        const char* what;
        bool dragPlayed, boosterPlayed, boosterLessonOnScreen;
        bool works;
    };
    const Case cases[] = {
        {"during the drag lesson", false, false, false, false},
        {"before the booster lesson has started", true, false, false, false},
        {"during the booster lesson", true, false, true, true},
        {"after both lessons", true, true, false, true},
    };
    for (const Case& c : cases) {
        // The booster lesson row saves its flag when the button is clicked, so the preferences are
        // wiped before the next row sets its own.
        h.Prefs().DeleteAll();
        SetLessons(c.dragPlayed, c.boosterPlayed);
        if (c.boosterLessonOnScreen) tutorial->PlayBoosterTut();
        // A row whose click worked leaves the panel open, which would make the next row's check
        // pass or fail for the wrong reason.
        panel->GetObject().SetActive(false);
        Charge(100, 40);
        tray->diceIDs = {7};

        // The change-dice button has to go first: the booster click ends the lesson, and the gate
        // would then no longer be in the state this row is about.
        boosters->_clickChangeDice();
        EXPECT_EQ(boosters->currentChangeDicePoint, c.works ? 0 : 40) << c.what;
        EXPECT_EQ(tray->diceIDs != std::vector<int>{7}, c.works) << c.what;

        boosters->_clickBooster();
        EXPECT_EQ(panelShown(), c.works) << c.what;
        EXPECT_EQ(boosters->currentBoosterPoint, 100) << "opening the panel spends nothing: " << c.what;
        if (c.boosterLessonOnScreen) {
            EXPECT_FALSE(tutorial->isPlayingBooster());
            EXPECT_TRUE(tutorial->finishedBoosterTutorial());
            EXPECT_EQ(h.Prefs().GetInt("PlayedBoosterTutorial"), 1);
        }
    }
}

TEST_F(BoosterTest, ChangeDiceNeedsAFullMeter) {
    SetLessons(true, true);
    // One point below the 40 needed, so the refusal is tested right at its edge.
    Charge(0, 39);
    tray->diceIDs = {7};
    boosters->_clickChangeDice();
    EXPECT_EQ(boosters->currentChangeDicePoint, 39);
    EXPECT_EQ(tray->diceIDs, std::vector<int>{7});

    boosters->AddPoint(0, 3);  // 42 clamps to 40
    boosters->_clickChangeDice();
    EXPECT_EQ(boosters->currentChangeDicePoint, 0);
    EXPECT_FLOAT_EQ(changeFill(), 0.f);
    ASSERT_EQ(tray->diceIDs.size(), 1u);
    // The piece 7 put in the tray cannot pass here, so the check also proves that a new deal took
    // place.
    EXPECT_TRUE(tray->diceIDs[0] == 1 || tray->diceIDs[0] == 2) << "a fresh random piece";
}

TEST_F(BoosterTest, UseBoosterDealsThePickedDiceAndEmptiesTheMeter) {
    SetLessons(true, true);
    for (int id : {3, 8, 9}) {
        Charge(100, 10);
        // Hidden beforehand, so that seeing the marker afterwards proves UseBooster brought it
        // back with the emptied meter.
        boosters->adObj->SetActive(false);
        boosters->UseBooster(id);
        EXPECT_EQ(boosters->currentBoosterPoint, 0);
        EXPECT_EQ(boosters->currentChangeDicePoint, 10);
        EXPECT_FLOAT_EQ(boosterFill(), 0.f);
        EXPECT_TRUE(adShown());
        EXPECT_EQ(tray->diceIDs, std::vector<int>{id});
    }
}

TEST_F(BoosterTest, UseBoosterRefusesAnUnknownDice) {
    // Zero, a negative id and one just past 9, the highest id dealt in these tests. A refusal has
    // to come before anything is spent, so both the meter and the tray are compared.
    for (int id : {0, -1, 10}) {
        Charge(100, 0);
        tray->diceIDs = {2};
        boosters->UseBooster(id);
        EXPECT_EQ(boosters->currentBoosterPoint, 100) << id;
        EXPECT_EQ(tray->diceIDs, std::vector<int>{2}) << id;
    }
    // One log line for each of the three refused ids.
    EXPECT_EQ(h.Log().Count("BoosterManager: no booster dice with id"), 3);
}

TEST_F(BoosterTest, NothingDealsOrSpendsWhileARunsBoardIsBeingCleared) {
    SetLessons(true, true);
    for (int i = 0; i < 5; ++i) table->cells()[static_cast<std::size_t>(i)]->SetDice(3);
    table->_StartGame();  // empties the five cells 0.05 s apart, then deals
    ASSERT_TRUE(table->Clearing());
    Charge(100, 40);
    // Put in after the run has started, so it stays until the clearing deals over it and shows
    // whether a button dealt too early.
    tray->diceIDs = {7};

    boosters->_clickChangeDice();
    boosters->_clickBooster();
    boosters->UseBooster(8);
    EXPECT_EQ(boosters->currentChangeDicePoint, 40);
    EXPECT_EQ(boosters->currentBoosterPoint, 100);
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(tray->diceIDs, std::vector<int>{7});

    // Five cells at 0.05 s apart need about 0.25 s, so half a second covers the clearing and the
    // deal that follows it.
    h.StepSeconds(0.5f);
    ASSERT_FALSE(table->Clearing());
    ASSERT_EQ(tray->diceIDs.size(), 1u);
    EXPECT_NE(tray->diceIDs[0], 7) << "the clearing dealt the run's first piece";
    boosters->UseBooster(8);
    EXPECT_EQ(boosters->currentBoosterPoint, 0);
    EXPECT_EQ(tray->diceIDs, std::vector<int>{8});
}

TEST_F(BoosterTest, ResetEmptiesBothMetersAndLeavesTheMarker) {
    Charge(100, 40);
    // The marker starts hidden because Reset must not touch it; if Reset refreshed it for the
    // empty meter, it would come back on.
    boosters->adObj->SetActive(false);
    boosters->Reset();
    EXPECT_EQ(boosters->currentBoosterPoint, 0);
    EXPECT_EQ(boosters->currentChangeDicePoint, 0);
    EXPECT_FLOAT_EQ(boosterFill(), 0.f);
    EXPECT_FLOAT_EQ(changeFill(), 0.f);
    EXPECT_FALSE(adShown());
}

TEST_F(BoosterTest, PanelPicksThenSpendsOnlyOnUse) {
    SetLessons(true, true);
    std::vector<engine::Toggle*> toggles;
    for (int i = 0; i < 3; ++i) {
        auto& t = h.GetEngine().CreateObject("toggle", &panel->GetObject()).AddComponent<engine::Toggle>();
        // Switched on beforehand, so that finding them off later proves that opening the panel
        // clears an old pick.
        t.SetIsOnWithoutNotify(true);
        toggles.push_back(&t);
    }
    panel->toggles = toggles;
    panel->useBtn = &h.GetEngine().CreateObject("use", &panel->GetObject());
    Charge(100, 0);

    boosters->_clickBooster();
    ASSERT_TRUE(panelShown());
    EXPECT_FALSE(panel->useBtn->ActiveSelf());
    for (engine::Toggle* t : toggles) EXPECT_FALSE(t->IsOn());

    panel->_SelectBoost(9);
    EXPECT_EQ(panel->selectDiceId, 9);
    EXPECT_TRUE(panel->useBtn->ActiveSelf());
    EXPECT_EQ(boosters->currentBoosterPoint, 100) << "a pick alone spends nothing";

    // Closed without use: the next press opens the panel again, fresh.
    panel->GetObject().SetActive(false);
    boosters->_clickBooster();
    EXPECT_TRUE(panelShown());
    EXPECT_FALSE(panel->useBtn->ActiveSelf());

    panel->_SelectBoost(8);
    // Use closes the panel, empties the meter and deals the latest pick, 8; the 9 picked before
    // the panel was closed has no effect.
    panel->_UseBooster();
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(boosters->currentBoosterPoint, 0);
    EXPECT_EQ(tray->diceIDs, std::vector<int>{8});
}

// The bridge and an ad controller behind it, for the advertisement path of the booster button.
class BoosterAdTest : public BoosterTest {
protected:
    void SetUp() override {
        BoosterTest::SetUp();
        engine::Engine& e = h.GetEngine();
        engine::Object& soundObj = e.CreateObject("Sound");
        engine::AudioSource& origin = e.CreateObject("Sfx", &soundObj).AddComponent<engine::AudioSource>();
        SoundManager& sound = soundObj.AddComponent<SoundManager>();
        sound.originAS = &origin;
        boosters->sound = &sound;  // handed over, as the game scene does
        boosters->openBoosterPanelClip = &clip;
        // A frame runs before the bridge is looked up through instance(), the same way the ad path
        // is expected to find it.
        h.Step();
        ASSERT_EQ(Korvan::Bridge::BridgeController::instance(), bridge);
        SetLessons(true, true);
    }
    // Looks through every audio source in the engine, so it does not matter which one the sound
    // manager plays on. The clip is matched by address, so only the fixture's own object counts.
    bool clipPlaying() {
        std::vector<engine::AudioSource*> sources;
        h.GetEngine().FindObjectsOfType(sources);
        for (engine::AudioSource* s : sources)
            if (s->clip == &clip && s->IsPlaying()) return true;
        return false;
    }

    engine::AudioClip clip = [] {
        engine::AudioClip c;
        c.name = "open booster panel";
        c.length = 0.5f;
        return c;
    }();
    // Declared before the scoped registration that points to it: members are destroyed in reverse
    // order, so the registration ends while the controller still exists.
    FakeAds ads;
    KorvanMobileAds::ScopedService<AdService> scoped{&ads};
};

TEST_F(BoosterAdTest, RewardFillsTheMeterAndOpensThePanelWithItsSound) {
    Charge(40, 5);
    boosters->AddPoint(0, 0);  // shows the marker for the partly filled meter
    boosters->_clickBooster();
    // The fake pays out inside the request itself, so the full meter, the open panel and the sound
    // can be checked with no frame in between.
    EXPECT_EQ(ads.rewardedRequests, 1);
    EXPECT_EQ(boosters->currentBoosterPoint, 100);
    EXPECT_EQ(boosters->currentChangeDicePoint, 5);
    EXPECT_FLOAT_EQ(boosterFill(), 1.f);
    EXPECT_FALSE(adShown());
    EXPECT_TRUE(panelShown());
    EXPECT_TRUE(clipPlaying());
}

TEST_F(BoosterAdTest, NoRewardLeavesTheMeterAsItWas) {
    // The fake now runs only the close callbacks and returns false, so closing an ad without a
    // reward must neither fill the meter nor open the panel.
    ads.rewardReady = false;
    Charge(40, 0);
    boosters->_clickBooster();
    EXPECT_EQ(ads.rewardedRequests, 1);
    EXPECT_EQ(boosters->currentBoosterPoint, 40);
    EXPECT_FALSE(panelShown());
    EXPECT_FALSE(clipPlaying());
}

TEST_F(BoosterAdTest, FullMeterOpensThePanelWithoutAnAdOrSound) {
    Charge(100, 0);
    boosters->_clickBooster();
    EXPECT_EQ(ads.rewardedRequests, 0);
    EXPECT_TRUE(panelShown());
    EXPECT_FALSE(clipPlaying());
}

TEST_F(BoosterTest, WithoutABridgeTheBoosterButtonOnlyLogs) {
    h.GetEngine().Destroy(bridge->GetObject());
    // A frame passes after the destroy, and the assertion below makes sure the bridge is really
    // gone before the button is pressed.
    h.Step();
    ASSERT_EQ(Korvan::Bridge::BridgeController::instance(), nullptr);
    SetLessons(true, true);
    // A partly filled meter is needed here, since a full one opens the panel without asking for an
    // ad.
    Charge(40, 0);
    boosters->_clickBooster();
    EXPECT_EQ(boosters->currentBoosterPoint, 40);
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(h.Log().Contains("BoosterManager: no bridge"));
}

}  // namespace
