/*
 * Tests the popup that asks for a star rating, from the day arithmetic behind it to clicks on its
 * buttons. Each fixture test gets a fresh engine, a recording community service and a settable
 * clock, then follows the popup's own path: UpdatePlayCount counts games, CheckRate decides
 * whether to offer, _Rate(star) picks a star and _Rate() submits. Whether an offer appears depends
 * on the play count held by the popup and on two stored entries, "rate_game" and
 * "last_check_rate". Tests that loop over cases must therefore close the popup and reset those
 * entries whenever an earlier case could affect the next.
 */
#include "services/rate_game.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "platform/headless/harness.h"
#include "services/bridge_controller.h"
#include "shell/panel_motion.h"
#include "tests/support/recording_services.h"

namespace {

using engine::headless::Harness;
using heptad::testing::RecordingCommunity;
using KorvanMobileAds::CommunityService;
using KorvanMobileAds::ScopedService;

// 1 March 2024 is day 943 (two years of 365 days, then August 2023 to February 2024 with a
// leap day).
constexpr LocalDateTime kMarch1st2024{2024, 3, 1, 10, 30, 0};
constexpr std::int64_t kMarch1st2024Day = 943;

TEST(DayNumber, CountsWholeLocalDaysFromTheFirstOfAugust2021TruncatedTowardZero) {
    struct Case {
        LocalDateTime when;
        std::int64_t day;
    };
    // The last row checks leap years over a long span: 22 years of 365 days plus 6 leap days, then
    // 212 days from January to July 2021, give 8248 days before the epoch. Midnight on 30 July is
    // exactly two days back, so truncation leaves -2 alone, while noon that day is -1.5 and
    // becomes -1.
    const std::vector<Case> cases = {
        {{2021, 8, 1, 0, 0, 0}, 0},
        {{2021, 8, 1, 23, 59, 59}, 0},
        {{2021, 8, 2, 0, 0, 0}, 1},
        {{2022, 8, 1, 0, 0, 0}, 365},
        {kMarch1st2024, kMarch1st2024Day},
        {{2024, 2, 29, 23, 59, 59}, kMarch1st2024Day - 1},
        // Before the epoch: half a day back is still day 0, a day and a half back is -1.
        {{2021, 7, 31, 12, 0, 0}, 0},
        {{2021, 7, 30, 12, 0, 0}, -1},
        {{2021, 7, 30, 0, 0, 0}, -2},
        {{1999, 1, 1, 0, 0, 0}, -8248},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.when.year) + "-" + std::to_string(c.when.month) + "-" +
                     std::to_string(c.when.day) + " " + std::to_string(c.when.hour) + ":" +
                     std::to_string(c.when.minute));
        EXPECT_EQ(DayNumber(c.when), c.day);
    }
}

// The popup under a canvas of its own, with a bridge (the game scene never runs without one)
// whose community controller records the review requests, and a clock the test sets.
class RateGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine& e = h.GetEngine();
        e.CreateObject("Bridge").AddComponent<Korvan::Bridge::BridgeController>();
        engine::Object& canvas = e.CreateObject("Canvas");
        canvas.AddComponent<engine::Canvas>();
        popup = &BuildRatePopup(e, canvas);
        // The lambda reads the member each time the popup asks, so assigning now in a test moves
        // the popup's clock without installing a new one.
        popup->clock = [this] { return now; };
        h.Step();
    }

    // Only adds to the popup's count and never resets it, so one call can serve a whole loop of
    // cases.
    void StartGames(int n) {
        for (int i = 0; i < n; ++i) popup->UpdatePlayCount();
    }
    bool Shown() const { return popup->GetObject().ActiveSelf(); }
    // Checks both panels as well as the popup itself, so a popup that shows the two at once, or
    // neither, satisfies neither this nor Thanked().
    bool Rating() const { return Shown() && popup->ratePanel->ActiveSelf() && !popup->thanksPanel->ActiveSelf(); }
    bool Thanked() const { return Shown() && !popup->ratePanel->ActiveSelf() && popup->thanksPanel->ActiveSelf(); }
    std::vector<bool> Stars() const {
        std::vector<bool> on;
        for (const engine::Toggle* t : popup->toggles) on.push_back(t->IsOn());
        return on;
    }
    // Switches the object off directly instead of going through the popup's own buttons, so it
    // submits nothing and needs no wait for the closing motion.
    void Close() { popup->GetObject().SetActive(false); }

    Harness h;
    RecordingCommunity community;
    // Declared after community because it keeps a pointer to it: members are destroyed in reverse
    // order, so this scope ends while the recorder still exists.
    ScopedService<CommunityService> useCommunity{&community};
    // Borrowed from the engine's object tree; it is valid only while h lives and is not deleted
    // here.
    RateGame* popup = nullptr;
    LocalDateTime now = kMarch1st2024;
};

TEST_F(RateGameTest, OnlyTheFourthGameStartedSinceTheSceneLoadedMakesAGameOverEligible) {
    StartGames(3);
    popup->CheckRate();
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(h.Prefs().HasKey("last_check_rate")) << "an offer that was not made uses up no day";

    StartGames(1);
    popup->CheckRate();
    EXPECT_TRUE(Rating());
    // An absent entry reads as day 0; the offer stores today as decimal text.
    EXPECT_EQ(h.Prefs().GetString("last_check_rate"), std::to_string(kMarch1st2024Day));
    // Making the offer does not reset the count, so later calls in the same scene stay eligible
    // and only the stored day or a rating holds them back.
    EXPECT_EQ(popup->playCount(), 4);
}

TEST_F(RateGameTest, APlayerWhoDidNotRateIsAskedAtMostOncePerDayNumber) {
    StartGames(4);
    popup->CheckRate();
    ASSERT_TRUE(Rating());
    popup->_Rate(4);  // a star chosen, then "LATER": no rating given
    Close();

    // Later the same day (one second before midnight): no second offer.
    now = {2024, 3, 1, 23, 59, 59};
    // The fifth game rules out the play count as the cause of the refusal: what blocks the offer
    // is that the stored day, 943, equals today's.
    StartGames(1);
    popup->CheckRate();
    EXPECT_FALSE(Shown());

    // Past midnight it is a new day number.
    now = {2024, 3, 2, 0, 0, 1};
    popup->CheckRate();
    EXPECT_TRUE(Rating());
    EXPECT_EQ(h.Prefs().GetString("last_check_rate"), std::to_string(kMarch1st2024Day + 1));
    EXPECT_FALSE(popup->rated());
}

// Whatever the stars and whether the store's review follows, a submitted rating is an answer:
// the popup does not ask again on later days, nor in a later game scene.
TEST_F(RateGameTest, ASubmittedRatingStopsThePopupForGood) {
    struct Case {
        int star;
        int ratePref;  // the bridge's "Rate"
    };
    const Case cases[] = {{0, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("star " + std::to_string(c.star) + ", Rate=" + std::to_string(c.ratePref));
        // Both entries are left over from the case before. A kept "rate_game" of 1 would suppress
        // the offer, and so would a stored day equal to the restored clock's.
        h.Prefs().DeleteKey("rate_game");
        h.Prefs().DeleteKey("last_check_rate");
        h.Prefs().SetInt("Rate", c.ratePref);
        now = kMarch1st2024;
        Close();
        StartGames(4);
        popup->CheckRate();
        ASSERT_TRUE(Rating());
        popup->_Rate(c.star);
        popup->_Rate();
        EXPECT_TRUE(Thanked());
        EXPECT_EQ(h.Prefs().GetInt("rate_game"), 1);
        Close();

        // These dates are days 944, 945 and 952, all later than the stored 943, so the day check
        // alone would allow an offer and only the submitted rating can prevent it.
        for (const int day : {2, 3, 10}) {
            now = {2024, 3, day, 12, 0, 0};
            popup->CheckRate();
            EXPECT_FALSE(Shown()) << "day " << day;
        }
        engine::Object& canvas = h.GetEngine().CreateObject("Canvas again");
        canvas.AddComponent<engine::Canvas>();
        RateGame& later = BuildRatePopup(h.GetEngine(), canvas);
        later.clock = [this] { return now; };
        // The new popup counts its own games from zero. Without these four calls it would stay
        // hidden for lack of games and prove nothing about the stored rating.
        for (int g = 0; g < 4; ++g) later.UpdatePlayCount();
        later.CheckRate();
        EXPECT_FALSE(later.GetObject().ActiveSelf()) << "a new game scene's popup";
        h.GetEngine().Destroy(canvas);
        h.Step();
    }
}

TEST_F(RateGameTest, OffersOnlyWhenTheStoredDayIsStrictlyEarlier) {
    struct Case {
        std::string stored;
        bool offered;
    };
    const std::vector<Case> cases = {
        {std::to_string(kMarch1st2024Day - 1), true},
        {std::to_string(kMarch1st2024Day), false},
        {std::to_string(kMarch1st2024Day + 30), false},  // the clock was turned back
        {" " + std::to_string(kMarch1st2024Day - 5) + " ", true},
        {"+" + std::to_string(kMarch1st2024Day), false},
        {"-7", true},
    };
    StartGames(4);
    for (const Case& c : cases) {
        SCOPED_TRACE("stored \"" + c.stored + "\"");
        // A popup still open from an offered case would make Shown() true in a following case that
        // expects a refusal.
        Close();
        h.Prefs().SetString("last_check_rate", c.stored);
        popup->CheckRate();
        EXPECT_EQ(Shown(), c.offered);
        // An offer overwrites the entry with today's number, so " 938 " becomes "943"; a refusal
        // leaves the text exactly as it was, so "973" stays.
        EXPECT_EQ(h.Prefs().GetString("last_check_rate"), c.offered ? std::to_string(kMarch1st2024Day) : c.stored);
    }
}

TEST_F(RateGameTest, ALastCheckThatIsNotANumberShowsNothingAndChangesNothing) {
    // The whole text must be a number in range: "12x" fails although it starts with digits, and
    // the twenty-digit value is too large for a 64-bit integer.
    const std::vector<std::string> bad = {"", "abc", "12x", "1.5", "0x10", "99999999999999999999", "--3"};
    StartGames(4);
    for (const std::string& text : bad) {
        SCOPED_TRACE("stored \"" + text + "\"");
        // The second message is the same for each bad text, so without clearing, one logged by an
        // earlier case would satisfy the check.
        h.Log().Clear();
        h.Prefs().SetString("last_check_rate", text);
        popup->CheckRate();
        EXPECT_FALSE(Shown());
        EXPECT_EQ(h.Prefs().GetString("last_check_rate"), text);
        EXPECT_TRUE(
            h.Log().Contains("RateGame: \"last_check_rate\" holds \"" + text + "\", which is not a day number"));
        EXPECT_TRUE(h.Log().Contains("RateGame: the rating popup is not offered"));
    }
    // An entry of the wrong kind reads as no text at all: the same refusal, and it stays.
    h.Prefs().SetInt("last_check_rate", 5);
    popup->CheckRate();
    EXPECT_FALSE(Shown());
    // The default of -1 tells a surviving 5 from a removed entry. Day 5 is earlier than 943, so
    // the popup would have been offered had the integer been taken as a day.
    EXPECT_EQ(h.Prefs().GetInt("last_check_rate", -1), 5);
    h.Step(3);  // and the game runs on
}

// With no entry the last day reads as 0, and today must be greater. 31 July 2021 at 18:00 is a
// quarter day back and truncates to 0, and 1 January 2020 is -578, so neither passes; day 1 is the
// first that does.
TEST_F(RateGameTest, AClockBeforeTheEpochNeverOffersOnAFreshDevice) {
    StartGames(4);
    for (LocalDateTime when : {LocalDateTime{2021, 7, 31, 18, 0, 0}, LocalDateTime{2020, 1, 1, 0, 0, 0}}) {
        now = when;
        popup->CheckRate();
        EXPECT_FALSE(Shown());
        EXPECT_FALSE(h.Prefs().HasKey("last_check_rate"));
    }
    now = {2021, 8, 2, 0, 0, 0};  // day 1
    popup->CheckRate();
    EXPECT_TRUE(Shown());
}

TEST_F(RateGameTest, ARatedPlayerIsNeverOfferedAndThePopupHidesItselfWhenEnabled) {
    h.Prefs().SetInt("rate_game", 1);
    EXPECT_TRUE(popup->rated());
    StartGames(10);
    popup->CheckRate();
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(h.Prefs().HasKey("last_check_rate"));

    // Bypasses CheckRate, so what hides the popup here is its own reaction to being enabled while
    // rated.
    popup->GetObject().SetActive(true);  // by some other means
    EXPECT_FALSE(Shown());

    // Any other value than 1 is not rated.
    h.Prefs().SetInt("rate_game", 2);
    EXPECT_FALSE(popup->rated());
    popup->SetRated(true);
    EXPECT_EQ(h.Prefs().GetInt("rate_game"), 1);
    popup->SetRated(false);
    EXPECT_EQ(h.Prefs().GetInt("rate_game"), 0);
}

TEST_F(RateGameTest, OpeningPreselectsTheFourthStarSoAPlainSubmitGoesToTheStore) {
    StartGames(4);
    popup->CheckRate();
    // Rate points count from zero, so 3 is the fourth star and lights toggles 0 to 3.
    EXPECT_EQ(popup->ratePoint(), 3);
    EXPECT_EQ(Stars(), (std::vector<bool>{true, true, true, true, false}));
    popup->_Rate();
    EXPECT_TRUE(h.Log().Contains("open store link"));
    EXPECT_TRUE(Thanked());
    EXPECT_EQ(community.calls, (std::vector<std::string>{"RateGame"}));
}

// Star indices start at zero, so index 2 is three stars and index 3 is the first that opens the
// store link. A "Rate" entry of 1 holds back only the review request, not the link.
TEST_F(RateGameTest, SubmittingThreeStarsOrFewerOnlyThanksFourOrFiveAlsoStartTheReview) {
    struct Case {
        int star;
        int ratePref;  // the bridge's "Rate"
        bool storeLink;
        bool review;
    };
    const std::vector<Case> cases = {
        {0, 0, false, false}, {1, 0, false, false}, {2, 0, false, false},
        {3, 0, true, true},   {4, 0, true, true},   {4, 1, true, false},
    };
    StartGames(4);
    for (const Case& c : cases) {
        SCOPED_TRACE("star " + std::to_string(c.star) + ", Rate=" + std::to_string(c.ratePref));
        // The clock stays on one day throughout, so the day stored by the previous case would
        // refuse this offer.
        h.Prefs().DeleteKey("last_check_rate");
        h.Prefs().DeleteKey("rate_game");
        h.Prefs().SetInt("Rate", c.ratePref);
        h.Log().Clear();
        community.calls.clear();
        Close();
        popup->CheckRate();
        ASSERT_TRUE(Rating());
        popup->_Rate(c.star);
        popup->_Rate();
        EXPECT_TRUE(Thanked());
        EXPECT_EQ(h.Log().Contains("open store link"), c.storeLink);
        EXPECT_EQ(community.calls.size(), c.review ? 1u : 0u);
    }
}

TEST_F(RateGameTest, ClickingAStarLightsTheStarsUpToItAndOnlyThoseEvenWhenItWasLit) {
    StartGames(4);
    popup->CheckRate();
    // Canvas position of a star by index: the middle one, 2, is at x = 0 and neighbours are 180
    // units apart, so star 1 is at -180 and star 4 at 360.
    auto starAt = [](int i) { return engine::Vec2{(static_cast<float>(i) - 2.f) * 180.f, 40.f}; };

    h.ClickCanvas(starAt(1));
    EXPECT_EQ(popup->ratePoint(), 1);
    EXPECT_EQ(Stars(), (std::vector<bool>{true, true, false, false, false}));

    // The chosen star clicked again would switch itself off; it stays lit with the choice.
    h.ClickCanvas(starAt(1));
    EXPECT_EQ(popup->ratePoint(), 1);
    EXPECT_EQ(Stars(), (std::vector<bool>{true, true, false, false, false}));

    h.ClickCanvas(starAt(4));
    EXPECT_EQ(Stars(), (std::vector<bool>{true, true, true, true, true}));
    h.ClickCanvas({0.f, -220.f});  // RATE
    EXPECT_TRUE(Thanked());
    EXPECT_EQ(community.calls.size(), 1u);
    // Same spot as the click before; since the thanks panel has replaced the rating panel, it now
    // reaches a different button.
    h.ClickCanvas({0.f, -220.f});  // CLOSE
    // The popup stays active while its closing motion plays, so the test waits for that time plus
    // two frames of margin before expecting it hidden.
    h.StepSeconds(panel_motion::kCloseSeconds + 2.f * engine::headless::Harness::kFrame);
    EXPECT_FALSE(Shown());
}

// An unchanged rate point returns without redrawing, which is why the fifth star, lit behind the
// popup's back, survives the second call. A different value redraws the whole row, so point 0
// leaves only the first star lit.
TEST_F(RateGameTest, SettingTheSameRatePointLeavesTheStarsAlone) {
    popup->SetRatePoint(3);
    popup->toggles[4]->SetIsOnWithoutNotify(true);  // whatever the stars show now
    popup->SetRatePoint(3);
    EXPECT_TRUE(popup->toggles[4]->IsOn());
    popup->SetRatePoint(0);
    EXPECT_EQ(Stars(), (std::vector<bool>{true, false, false, false, false}));
}

}  // namespace
