// The booster button before a full meter: its caption says a tap fills it with an
// advertisement, the first such tap of an install asks "Watch an ad to fill the booster?", a
// yes starts the advertisement and is remembered in the store, a no does nothing. Played with
// the pointer on the real game scene, with scripted advertisements.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../board/play_fixture.h"
#include "../support/fake_ad_service.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "progression/boost_panel.h"
#include "progression/booster_manager.h"
#include "services/interstitial_pacing.h"
#include "shell/close_panel.h"
#include "shell/panel_motion.h"

namespace {

using heptad::testing::ScopedFakeAds;

class BoosterAdConfirmTest : public PlayTest {
protected:
    void BeforeLoad() override {
        PlayTest::BeforeLoad();
        ads.emplace(h.GetEngine());
    }
    void SetUp() override {
        PlayTest::SetUp();
        if (HasFatalFailure()) return;
        boosters = table->boosterManager;
        ASSERT_NE(boosters->adConfirm, nullptr);
        table->highScoreUI->GetObject().GetComponent<InterstitialPacing>()->needToShowInter = false;
    }
    engine::Object* Named(const char* name) {
        engine::Object* o = h.GetEngine().ActiveScene()->Find(name);
        EXPECT_NE(o, nullptr) << name;
        return o;
    }
    void Click(engine::Object* o) {
        if (o) h.ClickCanvas(o->Position().xy());
        h.Step();
    }
    void ClickBooster() { Click(Named("BoosterButton")); }
    // The question's own buttons, once it has finished appearing.
    void Answer(const char* which) {
        h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
        ASSERT_TRUE(QuestionUp());
        Click(boosters->adConfirm->FindChild(which));
        h.StepSeconds(panel_motion::kCloseSeconds + 0.05f);
    }
    bool QuestionUp() const { return boosters->adConfirm->ActiveSelf(); }
    std::string QuestionText() const {
        const engine::Object* q = boosters->adConfirm->FindChild("card")->FindChild("question");
        return q ? q->GetComponent<engine::TextLabel>()->text : "";
    }
    bool Stored() { return h.Prefs().HasKey(BoosterManager::kAdConfirmedKey); }
    bool PickerUp() const { return boosters->boosterPanel->ActiveSelf(); }

    std::optional<ScopedFakeAds> ads;
    BoosterManager* boosters = nullptr;
};

TEST_F(BoosterAdConfirmTest, TheFirstPressAsksAndOnlyAYesStartsTheAdvertisement) {
    boosters->currentBoosterPoint = 30;
    DealSingle(1);

    // First press: the question, and nothing asked of the ad network yet.
    ClickBooster();
    EXPECT_TRUE(QuestionUp());
    EXPECT_EQ(QuestionText(), "Watch an ad to fill the booster?");
    EXPECT_EQ((*ads)->rewardedRequests, 0);

    // No: the question goes, nothing else happens, and nothing is remembered.
    Answer("no");
    EXPECT_FALSE(QuestionUp());
    EXPECT_EQ((*ads)->rewardedRequests, 0);
    EXPECT_EQ(boosters->currentBoosterPoint, 30);
    EXPECT_FALSE(PickerUp());
    EXPECT_FALSE(Stored());
    EXPECT_EQ(tray->diceIDs, std::vector<int>{1});

    // So the next press asks again; yes starts the advertisement, whose reward fills the
    // meter and opens the picker, and the yes is stored.
    ClickBooster();
    EXPECT_TRUE(QuestionUp());
    Answer("yes");
    EXPECT_FALSE(QuestionUp());
    EXPECT_EQ((*ads)->rewardedRequests, 1);
    EXPECT_TRUE(boosters->hasBooster());
    EXPECT_TRUE(PickerUp());
    EXPECT_EQ(h.Prefs().GetInt(BoosterManager::kAdConfirmedKey), 1);

    // Spent on a dice, the meter is empty again: a press now goes straight to the ad.
    boosters->boosterPanel->GetComponent<BoostPanel>()->_SelectBoost(2);
    boosters->boosterPanel->GetComponent<BoostPanel>()->_UseBooster();
    h.StepSeconds(panel_motion::kCloseSeconds + 0.3f);
    ASSERT_FALSE(boosters->hasBooster());
    ClickBooster();
    EXPECT_FALSE(QuestionUp()) << "asked once an install";
    EXPECT_EQ((*ads)->rewardedRequests, 2);
}

TEST_F(BoosterAdConfirmTest, AFullMeterOpensThePickerWithoutAQuestion) {
    boosters->currentBoosterPoint = boosters->activeBoosterPoint;
    ClickBooster();
    EXPECT_FALSE(QuestionUp());
    EXPECT_TRUE(PickerUp());
    EXPECT_EQ((*ads)->rewardedRequests, 0);
}

TEST_F(BoosterAdConfirmTest, AYesThatComesTooLateAsksForNothing) {
    boosters->currentBoosterPoint = 30;
    ClickBooster();
    ASSERT_TRUE(QuestionUp());
    h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
    // The meter filled meanwhile (a scripted stand-in for a reward paid under the question).
    boosters->currentBoosterPoint = boosters->activeBoosterPoint;
    boosters->_ConfirmAd();
    EXPECT_EQ((*ads)->rewardedRequests, 0) << "a full meter needs no advertisement";
    h.StepSeconds(panel_motion::kCloseSeconds + 0.05f);
    // A second yes on the closing (now hidden) question does nothing more.
    boosters->_ConfirmAd();
    EXPECT_EQ((*ads)->rewardedRequests, 0);
    EXPECT_FALSE(QuestionUp());
}

// What the two meter buttons say on themselves, by state.
TEST_F(BoosterAdConfirmTest, TheButtonsSayWhatATapDoes) {
    engine::Object* booster = Named("BoosterButton");
    engine::Object* change = Named("ChangeDiceButton");
    ASSERT_TRUE(booster && change);
    auto shownWords = [](engine::Object* button) {
        std::string words;
        for (const char* caption : {"AdObj", "ReadyCaption", "Caption"})
            if (engine::Object* c = button->FindChild(caption); c && c->ActiveInHierarchy()) {
                words += c->FindChild("Word")->GetComponent<engine::TextLabel>()->text;
                if (c->FindChild("Marker")) words = "> " + words;
            }
        return words;
    };
    struct Case {
        const char* what;
        int booster;
        const char* boosterWords;
    };
    const Case cases[] = {
        {"an empty meter", 0, "> FILL"},
        {"a part-filled meter", 99, "> FILL"},
        {"a full meter", 100, "PICK"},
    };
    for (const Case& c : cases) {
        boosters->Restore(c.booster, 0);
        EXPECT_EQ(shownWords(booster), c.boosterWords) << c.what;
        EXPECT_EQ(shownWords(change), "SWAP") << c.what;
    }
    // Spending the booster puts the advertisement's caption back.
    boosters->UseBooster(3);
    EXPECT_EQ(shownWords(booster), "> FILL");
}

// The picker names the pieces that do more than count, under their dice.
TEST_F(BoosterAdConfirmTest, ThePickerNamesItsSpecialPieces) {
    const std::pair<int, const char*> names[] = {
        {1, ""}, {6, ""}, {7, "Explosive 7"}, {8, "Column rocket"}, {9, "Row rocket"}};
    for (auto [id, name] : names) {
        engine::Object* label = boosters->boosterPanel->FindChild("Card")->FindChild("Name " + std::to_string(id));
        EXPECT_EQ(label ? label->GetComponent<engine::TextLabel>()->text : "", name) << id;
    }
}

// A later launch of an install that said yes before: the store holds the answer.
class BoosterAdConfirmedBeforeTest : public BoosterAdConfirmTest {
protected:
    void BeforeLoad() override {
        BoosterAdConfirmTest::BeforeLoad();
        h.Prefs().SetInt(BoosterManager::kAdConfirmedKey, 1);
    }
};

TEST_F(BoosterAdConfirmedBeforeTest, APressAsksForTheAdvertisementAtOnce) {
    boosters->currentBoosterPoint = 30;
    ClickBooster();
    EXPECT_FALSE(QuestionUp());
    EXPECT_EQ((*ads)->rewardedRequests, 1);
    EXPECT_TRUE(boosters->hasBooster());
}

}  // namespace
