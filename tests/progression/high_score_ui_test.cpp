#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/callback_list.h"
#include "engine/random.h"
#include "fake_ads.h"
#include "progression_fixture.h"

namespace {

class HighScoreTest : public ProgressionTest {
protected:
    // A fresh run with a known offset, combo idle.
    void StartRun(int offset = 0) {
        score->Reset();
        pacing->showAdOffset = offset;
        score->combo = 0;
    }
    engine::TextLabel& comboLabel() { return *score->comboText; }
};

TEST_F(HighScoreTest, ComboMultipliesEachLinkAndTruncates) {
    StartRun(1000);  // keep the interstitial rule out of the way
    struct Link {
        int amount;
        int gain;  // trunc(((combo - 1) * 0.25 + combo) * amount)
    };
    // Five links of one chain: multipliers 1, 2.25, 3.5, 4.75, 6.
    const Link chain[] = {{5, 5}, {5, 11}, {5, 17}, {20, 95}, {40, 240}};
    int total = 0;
    for (std::size_t i = 0; i < std::size(chain); ++i) {
        score->AddScore(chain[i].amount);
        total += chain[i].gain;
        const int combo = static_cast<int>(i) + 1;
        EXPECT_EQ(score->combo, combo);
        EXPECT_EQ(score->score(), total) << "link " << combo;
        EXPECT_EQ(comboLabel().text, "combo x" + std::to_string(combo) + " - merge again within 3 s");
        EXPECT_EQ(comboLabel().color, kComboColor);
        h.Step();
    }
    EXPECT_EQ(score->scoreText->text, "368");
}

// A game that slept through the lapse may bring the next merge in the same frame as the first
// look at the clock since: the lapse still ends the combo.
TEST_F(HighScoreTest, AMergeAfterTheLapseStartsANewComboEvenBeforeItsUpdateRan) {
    StartRun(1000);
    score->AddScore(20);
    h.Step();
    score->SetEnabled(false);  // its Update does not run while the clock passes the lapse
    h.StepSeconds(3.5f);
    score->SetEnabled(true);
    score->AddScore(20);
    EXPECT_EQ(score->combo, 1);
    EXPECT_EQ(score->score(), 20 + 20) << "no combo bonus for a merge after the lapse";
}

TEST_F(HighScoreTest, ComboLapsesThreeSecondsAfterTheLastMerge) {
    StartRun(1000);
    score->AddScore(20);
    h.StepSeconds(2.f);
    score->AddScore(20);  // 2 s later: still the same combo
    EXPECT_EQ(score->combo, 2);
    EXPECT_EQ(score->score(), 20 + 45);

    h.StepSeconds(2.9f);
    EXPECT_EQ(score->combo, 2) << "the second merge pushed the lapse 3 s ahead";
    h.StepSeconds(0.1f);
    EXPECT_EQ(score->combo, 0);

    score->AddScore(20);
    EXPECT_EQ(score->combo, 1);
    EXPECT_EQ(score->comboText->text, "combo x1 - merge again within 3 s");
    EXPECT_EQ(score->score(), 65 + 20);
}

// The label says what the count is and how long the next merge has to keep it: the window is
// the component's own, so a scene that sets another one is told right.
TEST_F(HighScoreTest, ComboLabelSaysHowLongTheNextMergeHas) {
    struct Case {
        float window;
        const char* second;  // the label after a second merge inside the window
    };
    const Case cases[] = {
        {3.f, "combo x2 - merge again within 3 s"},
        {2.5f, "combo x2 - merge again within 2.5 s"},
        {5.f, "combo x2 - merge again within 5 s"},
    };
    for (const Case& c : cases) {
        StartRun(1000);
        score->comboTime = c.window;
        h.StepSeconds(c.window + 0.1f);  // any earlier combo has lapsed
        score->AddScore(5);
        h.StepSeconds(c.window * 0.5f);
        score->AddScore(5);
        EXPECT_EQ(score->comboText->text, c.second) << c.window;
    }
}

TEST_F(HighScoreTest, ComboLabelHoldsOneSecondAfterTheLatestMergeThenFades) {
    StartRun(1000);
    score->AddScore(5);
    h.StepSeconds(0.8f);
    EXPECT_EQ(comboLabel().color, kComboColor);
    score->AddScore(5);  // restarts the hold: the first fade must not run on
    h.StepSeconds(0.8f);
    EXPECT_EQ(comboLabel().color, kComboColor) << "1.6 s after the first merge, 0.8 s after the second";
    h.StepSeconds(0.3f);
    EXPECT_GT(comboLabel().color.a, 0.f) << "fading";
    EXPECT_LT(comboLabel().color.a, 1.f) << "fading";
    h.StepSeconds(0.2f);
    EXPECT_FLOAT_EQ(comboLabel().color.a, 0.f);
    EXPECT_FLOAT_EQ(comboLabel().color.r, 1.f);
}

TEST_F(HighScoreTest, ResetShowsPlainZeroAndPaddedHighScore) {
    score->SetScore(77);
    score->Reset();
    EXPECT_EQ(score->score(), 0);
    EXPECT_EQ(score->scoreText->text, "0");
    EXPECT_EQ(score->highScoreText->text, "000");

    h.Prefs().SetInt("high_score", 1234);
    score->Reset();
    EXPECT_EQ(score->highScoreText->text, "1234");
    EXPECT_EQ(score->highScore(), 1234);
}

TEST_F(HighScoreTest, HighScoreIsWrittenOnlyOncePassed) {
    h.Prefs().SetInt("high_score", 100);
    StartRun(1000);
    score->SetScore(90);
    score->AddScore(5);  // 95
    EXPECT_EQ(score->scoreText->text, "095");
    EXPECT_EQ(score->highScoreText->text, "100");
    EXPECT_EQ(h.Prefs().GetInt("high_score"), 100);

    score->AddScore(5);  // combo 2: 95 + 11 = 106
    EXPECT_EQ(score->score(), 106);
    EXPECT_EQ(h.Prefs().GetInt("high_score"), 106);
    EXPECT_EQ(score->highScoreText->text, "106");

    // A later run below the record leaves it alone.
    StartRun(1000);
    score->AddScore(5);
    EXPECT_EQ(h.Prefs().GetInt("high_score"), 106);
    EXPECT_EQ(score->highScoreText->text, "106");
}

TEST_F(HighScoreTest, ResetDrawsTheOffsetAndClearsTheBandButKeepsADueInterstitial) {
    engine::Rand().Seed(99);
    engine::Random mirror(99);
    pacing->needToShowInter = true;
    pacing->showInterAdId = 3;
    score->Reset();
    EXPECT_EQ(pacing->showAdOffset, mirror.Range(0, 100));
    EXPECT_EQ(pacing->showInterAdId, 0);
    EXPECT_TRUE(pacing->needToShowInter);
}

// Offset 50: d = score - 50 against a divisor drawn from 400 to 600 at every merge.
TEST_F(HighScoreTest, InterstitialFallsDueWhenTheScoreBandChanges) {
    struct Case {
        int before;
        int band;  // showInterAdId before the merge
        int amount;
    };
    const Case cases[] = {
        {0, 0, 50},     // d = 0: never
        {400, 0, 49},   // d = 399: below every divisor
        {400, 0, 50},   // d = 400: due only with the divisor 400
        {500, 0, 49},   // d = 499: depends on the draw
        {600, 0, 49},   // d = 599: depends on the draw
        {600, 0, 50},   // d = 600: every divisor gives band 1
        {1000, 2, 50},  // d = 1000: band 2 unchanged for r <= 500, steps back to 1 above
        {1000, 1, 50},  // the same score seen from band 1
    };
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        for (const Case& c : cases) {
            StartRun(50);
            score->SetScore(c.before);
            pacing->showInterAdId = c.band;
            pacing->needToShowInter = false;
            engine::Rand().Seed(seed);
            engine::Random mirror(seed);
            score->AddScore(c.amount);

            const int d = c.before + c.amount - 50;
            const int expectedBand = d > 0 ? d / mirror.Range(400, 601) : c.band;
            const bool due = expectedBand != c.band;
            EXPECT_EQ(pacing->needToShowInter, due) << "score " << d + 50 << " band " << c.band << " seed " << seed;
            EXPECT_EQ(pacing->showInterAdId, expectedBand);
            if (d <= 399 && c.band == 0) {
                EXPECT_FALSE(pacing->needToShowInter);
            }
            if (d >= 600 && d < 800 && c.band == 0) {
                EXPECT_TRUE(pacing->needToShowInter);
            }
        }
    }
}

TEST_F(HighScoreTest, CheckInterRunsTheContinuationAtOnceWhenNothingIsDue) {
    int runs = 0;
    pacing->needToShowInter = false;
    pacing->BeforeDeal(engine::MakeCallbacks([&runs] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(h.Log().Contains("interstitial"));
    pacing->BeforeDeal(nullptr);  // no list: nothing to run, nothing breaks
}

TEST_F(HighScoreTest, CheckInterWithoutBridgeGoesOnAndLogs) {
    h.GetEngine().Destroy(bridge->GetObject());
    h.Step();
    int runs = 0;
    pacing->needToShowInter = true;
    pacing->BeforeDeal(engine::MakeCallbacks([&runs] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(pacing->needToShowInter);
    EXPECT_TRUE(h.Log().Contains("HighScoreUI: no bridge to show the interstitial"));
}

TEST_F(HighScoreTest, DueInterstitialHoldsTheContinuationUntilItCloses) {
    FakeAds ads;
    ads.holdInterstitial = true;
    KorvanMobileAds::ScopedService<KorvanMobileAds::AdService> scoped(&ads);
    int runs = 0;
    pacing->needToShowInter = true;
    pacing->BeforeDeal(engine::MakeCallbacks([&runs] { ++runs; }));
    EXPECT_EQ(ads.interstitialRequests, 1);
    EXPECT_FALSE(pacing->needToShowInter);
    EXPECT_EQ(runs, 0) << "the next piece waits for the advertisement";
    ads.CloseInterstitial();
    EXPECT_EQ(runs, 1);

    // Nothing due any more: the next drop goes straight on.
    pacing->BeforeDeal(engine::MakeCallbacks([&runs] { ++runs; }));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(ads.interstitialRequests, 1);
}

TEST_F(HighScoreTest, NegativeAmountIsRefused) {
    StartRun(1000);
    score->SetScore(10);
    score->AddScore(-5);
    EXPECT_EQ(score->score(), 10);
    EXPECT_EQ(score->combo, 0);
    EXPECT_TRUE(h.Log().Contains("negative score amount -5"));
}

}  // namespace
