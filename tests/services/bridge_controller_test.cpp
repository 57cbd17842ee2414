/*
 * Drives a BridgeController in a headless engine and checks what each request leaves behind: log
 * lines, stored preferences, calls that reach the ad, community and analytics services, and runs
 * of the caller's callback lists. Tests on the shared fixture start with a bridge and no services,
 * so a test that needs one installs a fake or recorder in a scoped local, and the remaining tests
 * show how the bridge answers without it. The lists and the recorders note their runs in vectors,
 * which lets a test compare order as well as counts. The lifetime tests build their own engine,
 * because they need scene loads and a second bridge.
 */
#include "services/bridge_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/object.h"
#include "platform/headless/harness.h"
#include "tests/support/fake_ad_service.h"
#include "tests/support/recording_services.h"

namespace {

using engine::CallbackListPtr;
using engine::headless::Harness;
using heptad::testing::FakeAdScript;
using heptad::testing::RecordingAnalytics;
using heptad::testing::RecordingCommunity;
using heptad::testing::ScopedFakeAds;
using Korvan::Bridge::BridgeController;
using Korvan::Bridge::Parameter;
using KorvanMobileAds::AnalyticsParameter;
using KorvanMobileAds::ScopedService;

// A list that counts its runs and notes them in a shared order log.
struct Probe {
    std::string name;
    // May be null: a run is then counted but not noted.
    std::vector<std::string>* order = nullptr;
    int runs = 0;
    CallbackListPtr list;

    Probe(std::string n, std::vector<std::string>* o) : name(std::move(n)), order(o) {
        // The callback holds this probe's address, so the probe must stay where it is and outlive
        // every run of its list; a copied probe's list would count on the original.
        list = engine::MakeCallbacks([this] {
            ++runs;
            if (order) order->push_back(name);
        });
    }
};

// The line index of the first log line that equals `line`, or -1.
int LineIndex(const engine::LogCapture& log, const std::string& line) {
    // Only a whole line matches, so a longer line that merely contains the text is not found.
    const auto& lines = log.Lines();
    auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

// A bridge on its own object, as the first scene creates it.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No scene is loaded here; the object is created directly in the engine, which is enough
        // for the request tests.
        engine::Object& o = h.GetEngine().CreateObject("Bridge");
        bridge = &o.AddComponent<BridgeController>();
    }

    // GoogleTest builds a new fixture for each test, so engine, preferences and log start afresh
    // and no test depends on another's stored values.
    Harness h;
    BridgeController* bridge = nullptr;
    std::vector<std::string> order;
};

// ---------------------------------------------------------------- advertising

TEST_F(BridgeTest, BannerRequestsLogSuccessThenReachTheAdController) {
    ScopedFakeAds ads(h.GetEngine());
    bridge->ShowBannerAd();
    const int first = LineIndex(h.Log(), "hien quang cao banner khong  True");
    const int second = LineIndex(h.Log(), "=====Banner Show success!=====");
    ASSERT_GE(first, 0);
    // Checks two things at once: the success line was found, and it directly follows the first one
    // with nothing logged between them.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(ads->bannerShowCalls, 1);
    EXPECT_TRUE(ads->bannerVisible);

    bridge->HideBannerAD();
    EXPECT_TRUE(h.Log().Contains("=====Banner Hide success!====="));
    EXPECT_EQ(ads->bannerHideCalls, 1);
    EXPECT_FALSE(ads->bannerVisible);
}

TEST_F(BridgeTest, InterstitialCloseListRunsOnceWhetherOrNotAnAdIsShown) {
    struct Case {
        const char* what;
        bool loaded, gap;
        // 0 means that the ad closes inside the show call itself, before any frame has run.
        int closeAfterFrames;
        bool shown;
    };
    const Case cases[] = {
        {"loaded, gap passed, closes three frames later", true, true, 3, true},
        {"loaded, gap passed, closes at once", true, true, 0, true},
        {"not loaded", false, true, 3, false},
        {"within the gap", true, false, 3, false},
    };
    for (const Case& c : cases) {
        // The script is filled by position: loaded is second, gap third and the closing delay
        // last. Neighbouring values are plain bools, so a swapped pair would still compile and
        // quietly test another case. Being created inside the loop, the fake starts anew for each
        // case.
        ScopedFakeAds ads(h.GetEngine(), FakeAdScript{true, c.loaded, c.gap, true, true, c.closeAfterFrames});
        h.Log().Clear();
        Probe closed("closed", &order);
        const bool shown = bridge->ShowInterstitialAd(closed.list);
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_TRUE(h.Log().Contains("=====Intersitial Show success!=====")) << c.what;
        // Only an ad that is still open holds the list back. With a delay of 3 the count is 0
        // here; with a delay of 0, or with no ad shown, the list has already run once.
        EXPECT_EQ(closed.runs, c.shown && c.closeAfterFrames > 0 ? 0 : 1) << c.what << ": before any frame";
        // Goes two frames past the closing, five in all for a delay of 3, so that a second run
        // would be caught too.
        h.Step(c.closeAfterFrames + 2);
        EXPECT_EQ(closed.runs, 1) << c.what;
    }
}

TEST_F(BridgeTest, RewardedRequestRunsOnlyTheListThatFitsTheOutcome) {
    struct Case {
        const char* what;
        bool loaded, earned;
        // Expected runs of each list; in every case exactly one of the two runs, once.
        int rewarded, closed;
    };
    const Case cases[] = {
        {"watched to the end", true, true, 1, 0},
        {"closed early", true, false, 0, 1},
        {"no ad ready", false, true, 0, 1},
    };
    for (const Case& c : cases) {
        // For rewarded ads the fourth and fifth values matter: whether one is loaded and whether
        // the reward is earned. The ad closes after two frames, and the four steps below cover
        // that.
        ScopedFakeAds ads(h.GetEngine(), FakeAdScript{true, true, true, c.loaded, c.earned, 2});
        Probe reward("reward", &order), close("close", &order);
        // The result tells whether an ad was shown, not whether the reward was earned: "closed
        // early" returns true and still ends in the close list.
        EXPECT_EQ(bridge->ShowRewardedAd(reward.list, close.list), c.loaded) << c.what;
        h.Step(4);
        EXPECT_EQ(reward.runs, c.rewarded) << c.what;
        EXPECT_EQ(close.runs, c.closed) << c.what;
    }
    // The game passes no close list: without an ad nothing runs and the screen stays as it was.
    ScopedFakeAds ads(h.GetEngine(), FakeAdScript{true, true, true, false, true, 0});
    Probe reward("reward", &order);
    EXPECT_FALSE(bridge->ShowRewardedAd(reward.list, nullptr));
    EXPECT_EQ(reward.runs, 0);
    EXPECT_TRUE(h.Log().Contains("=====Rewarded Show success!====="));
}

TEST_F(BridgeTest, CheckShowInterNeedsALoadedAdAndThePassedGap) {
    struct Case {
        bool loaded, gap, expected;
        // How often the gap may be asked about in one call.
        int gapChecks;
    };
    // In the last case the gap has passed but no ad is loaded. The expected 0 checks pin the order
    // of the two conditions: loaded first, gap second.
    const Case cases[] = {{true, true, true, 1}, {true, false, false, 1}, {false, true, false, 0}};
    for (const Case& c : cases) {
        ScopedFakeAds ads(h.GetEngine(), FakeAdScript{true, c.loaded, c.gap, true, true, 0});
        EXPECT_EQ(bridge->CheckShowInter(), c.expected) << c.loaded << c.gap;
        EXPECT_EQ(ads->gapChecks, c.gapChecks) << "the gap test (which logs) runs only for a loaded ad";
    }
}

TEST_F(BridgeTest, WithoutAnAdControllerRequestsAnswerLikeAnAdThatIsNotLoaded) {
    // The rest of the test means something only while no ad service is registered, so it stops
    // here if one is left over.
    ASSERT_EQ(KorvanMobileAds::AdServices::Get(), nullptr);
    Probe inter("inter", &order), reward("reward", &order), close("close", &order);

    EXPECT_FALSE(bridge->ShowInterstitialAd(inter.list));
    EXPECT_EQ(inter.runs, 1) << "the caller goes on at once";
    EXPECT_TRUE(h.Log().Contains("=====Intersitial Show success!====="));

    // A null close list has to be accepted on this path as well, where the refusal comes from the
    // missing service and not from an unloaded ad.
    EXPECT_FALSE(bridge->ShowRewardedAd(reward.list, nullptr));
    EXPECT_FALSE(bridge->ShowRewardedAd(reward.list, close.list));
    EXPECT_EQ(reward.runs, 0) << "no reward without an ad";
    EXPECT_EQ(close.runs, 1);

    bridge->ShowBannerAd();
    bridge->HideBannerAD();
    EXPECT_FALSE(bridge->CheckShowInter());
    EXPECT_FALSE(bridge->ShowInterstitialAd(nullptr)) << "no list is fine too";
    // Gives a run that was put off to a later frame the chance to show up before the counts are
    // checked again.
    h.Step(3);
    EXPECT_EQ(inter.runs, 1) << "and only once";
    // Of the five show requests and queries with a list or without, just two entries remain: the
    // interstitial's list and the one close list that was passed.
    EXPECT_EQ(order, (std::vector<std::string>{"inter", "close"}));
}

// ---------------------------------------------------------------- preferences

TEST_F(BridgeTest, CheckInternetSwitchReadsOnlyOneAsOnAndDefaultsToOn) {
    EXPECT_TRUE(bridge->IsCheckInternetEnable()) << "a fresh install checks the connection";
    bridge->SetIsCheckInternetEnable(false);
    // The fallback of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(h.Prefs().GetInt("IsCheckInternetEnable", -1), 0);
    EXPECT_FALSE(bridge->IsCheckInternetEnable());
    bridge->SetIsCheckInternetEnable(true);
    EXPECT_EQ(h.Prefs().GetInt("IsCheckInternetEnable", -1), 1);
    EXPECT_TRUE(bridge->IsCheckInternetEnable());
    // Any number other than 1 should read as off; 2 stands for such a value.
    h.Prefs().SetInt("IsCheckInternetEnable", 2);
    EXPECT_FALSE(bridge->IsCheckInternetEnable());
}

TEST_F(BridgeTest, RateRunsTheListFirstAndStartsTheReviewUnlessRateIsOne) {
    // Declared before the scoped registration, which holds its address: locals are destroyed in
    // reverse order, so the recorder outlives its registration.
    RecordingCommunity community;
    ScopedService<KorvanMobileAds::CommunityService> use(&community);
    struct Case {
        // Empty means that the key is absent, which must act like any value other than 1.
        std::optional<int> rate;
        bool reviewStarts;
    };
    const Case cases[] = {{std::nullopt, true}, {0, true}, {2, true}, {1, false}};
    for (const Case& c : cases) {
        community.calls.clear();
        // Removes the previous case's value, otherwise the case without a key would not be one.
        h.Prefs().DeleteKey("Rate");
        if (c.rate) h.Prefs().SetInt("Rate", *c.rate);
        h.Log().Clear();
        std::vector<std::string>* calls = &community.calls;
        // The list writes into the same vector as the recorder, so one comparison proves both that
        // the list ran and that it ran before the review was started.
        auto list = engine::MakeCallbacks([calls] { calls->push_back("list"); });
        bridge->RateGame(list);
        EXPECT_TRUE(h.Log().Contains("=====Rate Success====="));
        const std::vector<std::string> expected =
            c.reviewStarts ? std::vector<std::string>{"list", "RateGame"} : std::vector<std::string>{"list"};
        EXPECT_EQ(community.calls, expected) << "Rate = " << c.rate.value_or(-1);
    }
    h.Prefs().DeleteKey("Rate");
    bridge->RateGame(nullptr);  // the settings button passes no list
    // The vector was not cleared after the loop, but its last case (Rate = 1) left only "list" in
    // it, so this entry must come from the call just made.
    EXPECT_EQ(community.calls.back(), "RateGame");
}

// ---------------------------------------------------------------- pages

TEST_F(BridgeTest, PageOperationsLogRunTheirListFirstAndOpenOnlyTheirPage) {
    RecordingCommunity community;
    ScopedService<KorvanMobileAds::CommunityService> use(&community);
    using Op = void (*)(BridgeController&, CallbackListPtr);
    struct Case {
        const char* line;
        Op op;
        // False for operations without a list parameter; their wrapper drops the list it is given,
        // so "list" must not appear.
        bool takesList;
        const char* opened;  // nullptr: nothing is opened
    };
    // The lambdas capture nothing and so convert to the plain function pointer, which lets methods
    // with different signatures share one table.
    const Case cases[] = {
        {"=====Share Success=====", [](BridgeController& b, CallbackListPtr l) { b.ShareGame(l); }, true, nullptr},
        {"=====Show Facebook Success=====", [](BridgeController& b, CallbackListPtr l) { b.ShowFacebook(l); }, true,
         "OpenFacebook"},
        {"=====Show Instagram Success=====", [](BridgeController& b, CallbackListPtr l) { b.ShowInstagram(l); }, true,
         "OpenInstagram"},
        {"=====Show Twitter Success=====", [](BridgeController& b, CallbackListPtr l) { b.ShowTwitter(l); }, true,
         nullptr},
        {"=====Show Moregames success!=====", [](BridgeController& b, CallbackListPtr) { b.Moregames(); }, false,
         "OpenMoreGames"},
        {"=====Show Website success!=====", [](BridgeController& b, CallbackListPtr) { b.ShowWebsite(); }, false,
         nullptr},
        {"=====Show Leaderboard success!=====", [](BridgeController& b, CallbackListPtr) { b.ShowLeaderBoard(); },
         false, nullptr},
        {"=====Publish Score:1234Success=====", [](BridgeController& b, CallbackListPtr) { b.PublishHighScore(1234); },
         false, nullptr},
        {"=====Tuturial success!=====", [](BridgeController& b, CallbackListPtr) { b.CheckTutComplete(false); }, false,
         nullptr},
    };
    for (const Case& c : cases) {
        community.calls.clear();
        h.Log().Clear();
        std::vector<std::string>* calls = &community.calls;
        // List runs and opened pages land in one vector. ShowFacebook must leave "list",
        // "OpenFacebook"; Moregames only "OpenMoreGames"; ShowWebsite nothing at all.
        c.op(*bridge, engine::MakeCallbacks([calls] { calls->push_back("list"); }));
        EXPECT_TRUE(h.Log().Contains(c.line)) << c.line;
        // A list runs once, before anything is opened.
        std::vector<std::string> expected;
        if (c.takesList) expected.push_back("list");
        if (c.opened) expected.push_back(c.opened);
        EXPECT_EQ(community.calls, expected) << c.line;
    }
}

TEST_F(BridgeTest, PagesWithoutACommunityControllerStillRunTheList) {
    int runs = 0;
    bridge->ShowFacebook(engine::MakeCallbacks([&] { ++runs; }));
    // No Rate value is stored, so this takes the path that would start the review and has to cope
    // with the missing service after running the list.
    bridge->RateGame(engine::MakeCallbacks([&] { ++runs; }));
    bridge->Moregames();
    EXPECT_EQ(runs, 2);
}

// ---------------------------------------------------------------- analytics

TEST(BridgeParameter, CreatorsSetOnlyTheirOwnValue) {
    // The type of the second argument picks the constructor. The fields it does not set keep their
    // "no value" marks: -1 for both numbers and an empty text.
    const Parameter text("k", std::string("v")), whole("k", 3), real("k", 0.5f), none;
    EXPECT_EQ(text.string_value, "v");
    EXPECT_EQ(text.int_value, -1);
    EXPECT_EQ(text.float_value, -1.f);
    EXPECT_EQ(whole.string_value, "");
    EXPECT_EQ(whole.int_value, 3);
    EXPECT_EQ(whole.float_value, -1.f);
    EXPECT_EQ(real.int_value, -1);
    EXPECT_EQ(real.float_value, 0.5f);
    EXPECT_EQ(none.key, "");
}

TEST_F(BridgeTest, TrackingWithParametersConvertsKeepsOrderAndDropsEmptyOnes) {
    RecordingAnalytics analytics;
    ScopedService<KorvanMobileAds::AnalyticsService> use(&analytics);
    // Because -1 and the empty text mark a missing value, a parameter that really has one of these
    // values cannot be sent.
    const std::vector<Parameter> in = {
        {"level", std::string("forest")},  // text
        {"missing", -1},                   // -1 means no value: left out
        {"zero", 0},                       // 0 is a value
        {"ratio", 2.5f},                   // float, widened
        {"nofloat", -1.f},                 // no value
        {"empty", std::string("")},        // no value
        {"big", 2147483647},               // widened without loss
    };
    bridge->TrackingDataGame("level_end", in);
    EXPECT_TRUE(h.Log().Contains("=====TrackingDataGame success!====="));
    // Stops the test when the count is wrong, since the lines below index the first event.
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.events[0].name, "level_end");
    // Four of the seven remain, in the order given. Whole numbers arrive as 64-bit values and
    // floats as doubles; 2.5 is exact in both float types, so plain equality works, which it would
    // not for 0.1.
    const std::vector<AnalyticsParameter> expected = {
        {"level", std::string("forest")},
        {"zero", std::int64_t{0}},
        {"ratio", 2.5},
        {"big", std::int64_t{2147483647}},
    };
    EXPECT_EQ(analytics.events[0].parameters, expected);
}

TEST_F(BridgeTest, TrackingByNameRecordsWithoutParametersAndLogsNothing) {
    RecordingAnalytics analytics;
    ScopedService<KorvanMobileAds::AnalyticsService> use(&analytics);
    // Drops whatever was logged during set-up, so that the final check sees only this call.
    h.Log().Clear();
    bridge->TrackingDataGame("cross_promotion");
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.events[0].name, "cross_promotion");
    // Tells the call by name alone from one that passes an empty parameter list.
    EXPECT_FALSE(analytics.events[0].withParameters);
    EXPECT_TRUE(h.Log().Lines().empty());
}

TEST_F(BridgeTest, WithoutAnalyticsTheEventIsOnlyLogged) {
    bridge->TrackingDataGame("cross_promotion");
    bridge->TrackingDataGame("level_end", {{"zero", 0}, {"missing", -1}});
    EXPECT_TRUE(h.Log().Contains("cross_promotion"));
    // The closing bracket right after zero=0 shows that "missing" was dropped from the logged form
    // too.
    EXPECT_TRUE(h.Log().Contains("level_end(zero=0)"));
}

TEST_F(BridgeTest, UserPropertiesWaitForTheRemoteConfiguration) {
    RecordingAnalytics analytics;
    ScopedService<KorvanMobileAds::AnalyticsService> use(&analytics);
    bridge->UserPropertyData("tier", "gold");
    EXPECT_TRUE(analytics.userProperties.empty()) << "the configuration has not been read in this run";
    bridge->isCheckService = true;
    bridge->UserPropertyData("tier", "gold");
    // One entry and not two: the request made before the flag was set was dropped, not kept for
    // later delivery.
    ASSERT_EQ(analytics.userProperties.size(), 1u);
    EXPECT_EQ(analytics.userProperties[0], (std::pair<std::string, std::string>{"tier", "gold"}));
}

// ---------------------------------------------------------------- lifetime

// Loads the next scene from inside a frame, as the start-up component does.
class LoadOnFirstFrame final : public engine::Component {
public:
    int index = 1;

protected:
    // Runs during a frame, so the scene changes while the engine is busy updating components.
    void Start() override { GetEngine().LoadScene(index); }
};

void AddBridgeScenes(engine::Engine& e, bool loadFromFrame) {
    // The flag is captured by value because the engine calls this builder later, after the
    // function has returned.
    e.RegisterScene(0, "Boot", [loadFromFrame](engine::Engine& en) {
        en.CreateObject("Bridge").AddComponent<BridgeController>();
        if (loadFromFrame) en.CreateObject("Startup").AddComponent<LoadOnFirstFrame>();
    });
    // The game scene brings a bridge of its own (as a scene copied from the first one would).
    e.RegisterScene(1, "Game", [](engine::Engine& en) { en.CreateObject("Bridge").AddComponent<BridgeController>(); });
}

TEST(BridgeLifetime, SurvivesSceneLoadsAndALaterCopyDestroysItself) {
    for (const bool loadFromFrame : {false, true}) {
        SCOPED_TRACE(loadFromFrame ? "scene loaded inside a frame" : "scene loaded between frames");
        Harness h;
        engine::Engine& e = h.GetEngine();
        AddBridgeScenes(e, loadFromFrame);
        e.LoadScene(0);
        BridgeController* first = BridgeController::instance();
        ASSERT_NE(first, nullptr);
        // Turns false once the component is destroyed, which the raw pointer cannot show.
        engine::Ref<BridgeController> firstRef(first);
        // In the other round the Startup object makes this load during the steps below.
        if (!loadFromFrame) e.LoadScene(1);
        h.Step(3);
        ASSERT_EQ(e.ActiveSceneIndex(), 1);
        EXPECT_TRUE(firstRef) << "the first bridge survived the load";
        EXPECT_EQ(BridgeController::instance(), first);
        // Finding nothing also shows that the surviving bridge no longer belongs to the active
        // scene.
        EXPECT_EQ(e.ActiveScene()->Find("Bridge"), nullptr) << "the copy removed its object";
        std::vector<BridgeController*> all;
        e.FindObjectsOfType(all, true);
        EXPECT_EQ(all.size(), 1u);

        // And it stays usable.
        first->PublishHighScore(7);
        EXPECT_TRUE(h.Log().Contains("=====Publish Score:7Success====="));
    }
}

TEST(BridgeLifetime, ACopyAddedInCodeOutsideAFrameIsSafe) {
    Harness h;
    engine::Engine& e = h.GetEngine();
    engine::Object& firstObject = e.CreateObject("Bridge");
    BridgeController& first = firstObject.AddComponent<BridgeController>();
    engine::Object& other = e.CreateObject("Bridge2");
    // Taken before the copy is added, so that the removal of the whole object can be observed and
    // not just that of its component.
    engine::Ref<engine::Object> otherRef(other);
    BridgeController& copy = other.AddComponent<BridgeController>();
    // Outside a frame the copy still exists after being added, so the reference stays usable here;
    // the object is gone only after the steps below.
    EXPECT_FALSE(copy.Enabled()) << "switched off until it is removed";
    EXPECT_EQ(BridgeController::instance(), &first);
    h.Step(2);
    EXPECT_FALSE(otherRef);
    EXPECT_EQ(BridgeController::instance(), &first);
}

}  // namespace
