/*
 * Drives the ad controller against a scripted network, in which the test itself decides when an ad
 * loads, pays its reward, closes or fails, and checks what the caller of a show request gets back.
 * A typical case readies the controller, delivers a load, shows the ad with counting lists,
 * delivers the outcome and then steps a frame. That last step matters: the network's reports reach
 * the caller's lists from the frame loop, so checks made before it expect no run yet. Game time
 * moves only with the stepped frames, which lets the gap between interstitials and the held clock
 * be checked with plain numbers.
 */
#include "services/admob_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/internet_requirement.h"
#include "tests/ads/ads_fixture.h"

namespace ads_test {
namespace {

using KorvanMobileAds::AdPosition;
using KorvanMobileAds::TagForChildDirectedTreatment;

// ---------------------------------------------------------------- start-up

TEST_F(AdsTest, StartUpConfiguresTheNetworkAndLoadsEachKindWithAnIdOnTheFrameAfterInit) {
    // The ids have to be set in this callback: Create steps a frame right after it, and that frame
    // runs the start-up that reads them.
    Create([](AdmobController& a) {
        a.bannerId = "b";
        a.interstitialId = "i";
        a.rewardedVideoId = "r";
        a.nativeId = "n";
        a.testDeviceId = "DEV";
    });
    // The double dash between i and r is the place of an id left empty. The test device's id is
    // not part of this line.
    EXPECT_TRUE(h.Log().Contains("Admob: -b-i--r-n"));
    EXPECT_TRUE(sdk->pauseOnBackground);
    ASSERT_TRUE(sdk->configuration.has_value());
    EXPECT_EQ(sdk->configuration->tagForChildDirectedTreatment, TagForChildDirectedTreatment::Unspecified);
    // The configured device comes second, after an entry the controller adds by itself.
    EXPECT_EQ(sdk->configuration->testDeviceIds, (std::vector<std::string>{"SIMULATOR", "DEV"}));

    sdk->CompleteInit();
    // The adapter lines are already in the log before any frame has run; only the loads below wait
    // for one.
    EXPECT_TRUE(h.Log().Contains("Adapter: ScriptedNetwork is initialized."));
    EXPECT_TRUE(h.Log().Contains("Adapter: ScriptedMediation not ready."));
    // Nothing is loaded on the network's thread: the follow-up waits for the frame loop.
    EXPECT_FALSE(ads->initialized.load());
    EXPECT_TRUE(sdk->calls.empty());
    h.Step();
    EXPECT_TRUE(ads->initialized.load());
    std::vector<std::string> order;
    for (const auto& c : sdk->calls) order.push_back(c.what);
    // The rewarded interstitial has no id here, so it is never asked for.
    EXPECT_EQ(order, (std::vector<std::string>{"LoadBanner", "LoadInterstitial", "LoadRewarded"}));
    EXPECT_EQ(sdk->bannerPosition, AdPosition::Bottom);
    EXPECT_FALSE(ads->IsRewardInterstitialAvailable());

    // A second start-up only writes the id line.
    h.Log().Clear();
    ads->InitializeAds();
    EXPECT_EQ(sdk->initializeCalls, 1);
    // The whole log is compared, not searched, so any further line written by the repeated
    // start-up would fail here. That is why it was cleared first.
    EXPECT_EQ(h.Log().Lines(), (std::vector<std::string>{"Admob: -b-i--r-n"}));
}

// ---------------------------------------------------------------- banner

TEST_F(AdsTest, BannerIsShownAsSoonAsItLoadsAndHides) {
    Ready();
    EXPECT_FALSE(ads->ShowBanner());  // not loaded yet
    sdk->Banner()->DeliverLoaded();
    EXPECT_FALSE(sdk->Banner()->visible);  // the follow-up is on the frame loop
    h.Step();
    EXPECT_TRUE(h.Log().Contains("Admob Banner Loaded"));
    // No second ShowBanner call was made after the refused one: the follow-up of the load puts the
    // banner up.
    EXPECT_TRUE(h.Log().Contains("Admob Show banner"));
    EXPECT_TRUE(ads->IsBannerAvailable());
    EXPECT_TRUE(sdk->Banner()->visible);
    ads->HideBanner();
    EXPECT_FALSE(sdk->Banner()->visible);
}

// ---------------------------------------------------------------- interstitial

struct InterstitialCase {
    const char* name;
    bool loaded;
    // Chooses the configured gap: 0 s, which has passed at once, or 1000 s, which the few frames
    // of this test cannot reach.
    bool gapPassed;
    bool failsToShow;  // shown, then the network reports it could not be shown
    // The expected return value of the request. It is true for an ad that fails to show as well,
    // because that failure is reported only after the call has returned.
    bool shown;
    const char* logLine;
};

class InterstitialRequest : public AdsTest, public ::testing::WithParamInterface<InterstitialCase> {};

// A refused request runs its list inside the call, a shown one on the frame after its outcome.
// Both ways meet at the final checks, where the count must be 1 and stay there.
TEST_P(InterstitialRequest, RunsItsCloseListExactlyOnce) {
    const InterstitialCase& c = GetParam();
    Ready();
    // The second argument stays 0 because a 1 would let the first interstitial skip the gap, and
    // the row that expects a refusal within the gap would then be shown.
    ads->SetAdsData(c.gapPassed ? 0.f : 1000.f, 0);
    if (c.loaded) LoadedInterstitial();

    Probe close;
    EXPECT_EQ(ads->ShowInterstitial(close.list), c.shown);
    EXPECT_TRUE(h.Log().Contains(c.logLine)) << c.logLine;
    if (c.shown) {
        EXPECT_EQ(close.runs, 0);  // it waits for the close
        EXPECT_EQ(sdk->Interstitial()->shows.load(), 1);
        // Counted after the show and before the outcome, so the reload expected below can only
        // come from the close or the failure.
        const int loadsBefore = sdk->Count("LoadInterstitial");
        if (c.failsToShow) {
            sdk->Interstitial()->DeliverFailedToShow();
        } else {
            sdk->Interstitial()->DeliverClosed();
        }
        EXPECT_EQ(close.runs, 0);  // never on the network's thread
        h.Step();
        EXPECT_EQ(sdk->Count("LoadInterstitial"), loadsBefore + 1);  // the next one is asked for
    }
    EXPECT_EQ(close.runs, 1);
    // Thirty more frames give a list that was wrongly kept the chance to run a second time.
    h.Step(30);
    EXPECT_EQ(close.runs, 1);
}

// Each refused row fails one condition alone: NotLoaded has its gap passed, and WithinGap has its
// ad loaded. The names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, InterstitialRequest,
                         ::testing::Values(InterstitialCase{"NotLoaded", false, true, false, false,
                                                            "isInterstitialReady - False"},
                                           InterstitialCase{"WithinGap", true, false, false, false, "Time delay:"},
                                           InterstitialCase{"ShownAndClosed", true, true, false, true,
                                                            "ShowInterstitialButtonClicked ADMOB"},
                                           InterstitialCase{"ShownButFailsToShow", true, true, true, true,
                                                            "ShowInterstitialButtonClicked ADMOB"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(AdsTest, RequestAnsweredAtOnceWhileAnAdIsOnScreenLeavesTheWaitingListInPlace) {
    Ready();
    ads->SetAdsData(0.f, 0);
    LoadedInterstitial();
    Probe first, second;
    ASSERT_TRUE(ads->ShowInterstitial(first.list));
    // With a gap of 0 s, time cannot be the reason for this refusal. The second list is answered
    // on the spot and must not replace the first, which still waits for its close.
    EXPECT_FALSE(ads->ShowInterstitial(second.list));  // the shown ad is spent
    EXPECT_EQ(second.runs, 1);
    sdk->Interstitial()->DeliverClosed();
    h.Step();
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second.runs, 1);
}

// ---------------------------------------------------------------- interstitial gap

TEST_F(AdsTest, FreshInstallCountsA45SecondGapFromStart) {
    Ready();
    LoadedInterstitial();
    EXPECT_FALSE(h.Prefs().HasKey("TimeShowAdDefault"));
    // Nothing was shown before, so the gap has to count from the start: a request now is refused
    // and one 45 s later passes. A null list is accepted for both outcomes.
    EXPECT_FALSE(ads->ShowInterstitial(nullptr));
    EXPECT_TRUE(h.Log().Contains("timeShowAdsFinal   45"));
    h.StepSeconds(45.f);
    EXPECT_TRUE(ads->ShowInterstitial(nullptr));
}

TEST_F(AdsTest, FirstTimeSwitchLetsOnlyTheFirstInterstitialOfTheRunSkipTheGap) {
    Ready();
    ads->SetAdsData(30.f, 1);  // remote "timeIntersitialDefault" 30, "firstTime" 1
    EXPECT_FLOAT_EQ(h.Prefs().GetFloat("TimeShowAdDefault"), 30.f);
    EXPECT_EQ(h.Prefs().GetInt("OpenAdsOnAwake"), 1);
    LoadedInterstitial();

    Probe first;
    // Only a few frames have passed of the 30 s gap, so it is the first-time switch that lets this
    // one through.
    EXPECT_TRUE(ads->ShowInterstitial(first.list));
    EXPECT_TRUE(ads->startShow);
    sdk->Interstitial()->DeliverClosed();
    h.Step();  // close list, and the next interstitial is requested
    EXPECT_EQ(first.runs, 1);
    LoadedInterstitial();

    h.Log().Clear();
    h.StepSeconds(5.f);
    Probe second;
    EXPECT_FALSE(ads->ShowInterstitial(second.list));
    EXPECT_EQ(second.runs, 1);
    // About 5 s of the required 30 have passed since the first ad. The log was cleared after that
    // ad, so both lines belong to this request.
    EXPECT_TRUE(h.Log().Contains("Time delay:5"));
    EXPECT_TRUE(h.Log().Contains("timeShowAdsFinal   30"));

    // 5 s and 26 s make 31 s since the first ad, just over the gap of 30 s.
    h.StepSeconds(26.f);
    EXPECT_TRUE(ads->ShowInterstitial(nullptr));
}

TEST_F(AdsTest, AppliedConfigurationRestartsTheGapAndAWatchedRewardRestartsItToo) {
    Ready();
    LoadedInterstitial();
    LoadedRewarded();
    // Longer than the default gap of 45 s, so an interstitial would be due here if the
    // configuration below did not restart the count.
    h.StepSeconds(50.f);
    ads->SetAdsData(10.f, 0);
    h.StepSeconds(5.f);
    EXPECT_FALSE(ads->InterstitialGapPassed());
    // 5 s and 5.5 s make 10.5 s since the configuration was applied, past its gap of 10 s.
    h.StepSeconds(5.5f);
    EXPECT_TRUE(ads->InterstitialGapPassed());

    Probe done, closed;
    ASSERT_TRUE(ads->ShowRewarded(done.list, closed.list));
    sdk->Rewarded()->DeliverEarned();
    sdk->Rewarded()->DeliverClosed();
    h.Step();
    EXPECT_EQ(done.runs, 1);
    // The hand-over of the reward moves the start of the gap to the present game time, so the
    // interstitial that was due a moment ago has to wait again.
    EXPECT_FLOAT_EQ(ads->lastTimeShowAds, static_cast<float>(h.Time().time));
    EXPECT_FALSE(ads->InterstitialGapPassed());
}

// ---------------------------------------------------------------- rewarded

enum class RewardedEnd { NotLoaded, Watched, ClosedEarly, FailsToShow };

struct RewardedCase {
    const char* name;
    RewardedEnd end;
    // When false, the request gets a null close list, so a refusal has nothing to run.
    bool giveCloseList;
    int completeRuns;
    int closeRuns;
};

class RewardedRequest : public AdsTest, public ::testing::WithParamInterface<RewardedCase> {};

// The outcome decides which list runs: a reward earned before the close picks the complete list,
// while a close without one, a failure to show or a missing ad picks the close list.
TEST_P(RewardedRequest, RunsExactlyOneOfItsLists) {
    const RewardedCase& c = GetParam();
    Ready();
    if (c.end != RewardedEnd::NotLoaded) LoadedRewarded();
    Probe complete, close;
    const bool shown = ads->ShowRewarded(complete.list, c.giveCloseList ? close.list : nullptr);
    EXPECT_EQ(shown, c.end != RewardedEnd::NotLoaded);
    const int loadsBefore = sdk->Count("LoadRewarded");
    switch (c.end) {
        case RewardedEnd::NotLoaded: EXPECT_TRUE(h.Log().Contains("Reward based video ad is not ready yet")); break;
        case RewardedEnd::Watched:
            sdk->Rewarded()->DeliverEarned();
            sdk->Rewarded()->DeliverClosed();
            break;
        case RewardedEnd::ClosedEarly: sdk->Rewarded()->DeliverClosed(); break;
        case RewardedEnd::FailsToShow: sdk->Rewarded()->DeliverFailedToShow(); break;
    }
    // Before any frame only a refused request may have been answered: the sum is 1 for NotLoaded,
    // 0 for NotLoadedNoCloseList and 0 for the rows whose ad was shown.
    EXPECT_EQ(complete.runs + close.runs, c.end == RewardedEnd::NotLoaded ? c.closeRuns : 0);
    h.Step(30);
    EXPECT_EQ(complete.runs, c.completeRuns);
    EXPECT_EQ(close.runs, c.closeRuns);
    // Nothing stays pending for a later hand-over to run again.
    EXPECT_EQ(ads->onRewardedComplete, nullptr);
    EXPECT_EQ(ads->onRewardClose, nullptr);
    // A refused request is left out because it spends no ad, so the reload that follows an outcome
    // does not apply to it.
    if (c.end != RewardedEnd::NotLoaded) {
        EXPECT_EQ(sdk->Count("LoadRewarded"), loadsBefore + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RewardedRequest,
                         ::testing::Values(RewardedCase{"NotLoaded", RewardedEnd::NotLoaded, true, 0, 1},
                                           RewardedCase{"NotLoadedNoCloseList", RewardedEnd::NotLoaded, false, 0, 0},
                                           RewardedCase{"Watched", RewardedEnd::Watched, true, 1, 0},
                                           RewardedCase{"ClosedEarly", RewardedEnd::ClosedEarly, true, 0, 1},
                                           RewardedCase{"FailsToShow", RewardedEnd::FailsToShow, true, 0, 1}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(AdsTest, WatchedRewardLogsAndTheNextRequestStartsClean) {
    Ready();
    LoadedRewarded();
    Probe complete1, close1;
    ASSERT_TRUE(ads->ShowRewarded(complete1.list, close1.list));
    sdk->Rewarded()->DeliverEarned();
    sdk->Rewarded()->DeliverClosed();
    h.Step();
    EXPECT_TRUE(h.Log().Contains("Admob RewardedVideoWatched"));
    EXPECT_TRUE(h.Log().Contains("Admob OnAdClosed"));
    EXPECT_TRUE(h.Log().Contains("Admob Start Loading Rewarded Video"));
    // The reward of the first show does not leak into the second one.
    LoadedRewarded();
    Probe complete2, close2;
    ASSERT_TRUE(ads->ShowRewarded(complete2.list, close2.list));
    // Closed without a reward of its own. If the first show's reward were still remembered, the
    // complete list would run here instead of the close list.
    sdk->Rewarded()->DeliverClosed();
    h.Step();
    EXPECT_EQ(complete1.runs, 1);
    EXPECT_EQ(close1.runs, 0);
    EXPECT_EQ(complete2.runs, 0);
    EXPECT_EQ(close2.runs, 1);
}

// ---------------------------------------------------------------- rewarded interstitial

TEST_F(AdsTest, RewardedInterstitialRunsOneListAndIsHeldOnlyWhileLoaded) {
    Ready([](AdmobController& a) { a.rewardedInterstitialId = "ri"; });
    Probe complete, close;
    // The caller has to go by the returned false. A refused rewarded request runs its close list,
    // but this kind leaves both lists alone.
    EXPECT_FALSE(ads->ShowRewardedInterstitialAd(complete.list, close.list));
    EXPECT_TRUE(h.Log().Contains("Rewarded ad is not ready yet."));
    h.Step(3);
    EXPECT_EQ(complete.runs + close.runs, 0);  // neither list runs for this kind

    sdk->DeliverRewardedInterstitialLoaded();
    // The load has been reported, but the ad counts as available only after the frame loop has
    // taken it over.
    EXPECT_FALSE(ads->IsRewardInterstitialAvailable());
    h.Step();
    ASSERT_TRUE(ads->IsRewardInterstitialAvailable());
    ASSERT_TRUE(ads->ShowRewardedInterstitialAd(complete.list, close.list));
    auto ad = sdk->RewardedInterstitial();
    ad->DeliverPresented();
    // The three reports arrive within one frame, and a single step has to handle them all and
    // still pick the complete list. The amount shows up in the log line.
    ad->DeliverEarned(2.5);
    ad->DeliverDismissed();
    h.Step();
    EXPECT_TRUE(h.Log().Contains("Rewarded interstitial ad has presented."));
    EXPECT_TRUE(h.Log().Contains("User Rewarded: 2.5"));
    EXPECT_TRUE(h.Log().Contains("Rewarded interstitial ad has dismissed presentation."));
    EXPECT_EQ(complete.runs, 1);
    EXPECT_EQ(close.runs, 0);
    EXPECT_FALSE(ads->IsRewardInterstitialAvailable());
    EXPECT_EQ(sdk->PendingRewardedInterstitialLoads(), 1);  // the next one is on its way

    // One that cannot be presented answers its caller with the close list.
    sdk->DeliverRewardedInterstitialLoaded();
    h.Step();
    Probe complete2, close2;
    ASSERT_TRUE(ads->ShowRewardedInterstitialAd(complete2.list, close2.list));
    sdk->RewardedInterstitial()->DeliverFailedToPresent();
    h.Step();
    EXPECT_TRUE(h.Log().Contains("Rewarded interstitial ad has failed to present."));
    EXPECT_EQ(complete2.runs, 0);
    EXPECT_EQ(close2.runs, 1);
    EXPECT_FALSE(ads->IsRewardInterstitialAvailable());
}

// ---------------------------------------------------------------- offline

// Offline, an ad's outcome reaches the game on the first frame after the close: nothing
// would tell the player why the game stood still otherwise.
TEST_F(AdsTest, ACloseThatArrivesOfflineReachesTheGameOnTheFirstFrameAfterIt) {
    Ready();
    ads->SetAdsData(0.f, 0);
    LoadedInterstitial();
    Probe interClose;
    ASSERT_TRUE(ads->ShowInterstitial(interClose.list));
    // No connectivity overlay is built in this test, so being offline must not hold the outcome
    // back by itself.
    net.online = false;
    h.StepSeconds(3.f);
    EXPECT_TRUE(h.GetEngine().GameClockHeld()) << "the ad is still up";
    sdk->Interstitial()->DeliverClosed();
    h.Step();
    EXPECT_EQ(interClose.runs, 1);
    EXPECT_FALSE(h.GetEngine().GameClockHeld());
}

// While the connectivity overlay says that the game waits for the network, the outcome waits
// with it, and reaches the game on the first frame after the overlay has gone.
TEST_F(AdsTest, BehindTheConnectivityOverlayAnOutcomeWaitsForTheOverlayToGo) {
    Ready();
    InternetRequirement& gate = BuildInternetGate(h.GetEngine());
    LoadedRewarded();
    Probe done, close;
    ASSERT_TRUE(ads->ShowRewarded(done.list, close.list));
    net.online = false;
    // The ad already holds the game clock, so the overlay can come up within these 2.5 s only if
    // it is not timed by game time.
    h.StepSeconds(2.5f);
    ASSERT_TRUE(gate.blockObj->ActiveInHierarchy());
    sdk->Rewarded()->DeliverEarned();
    sdk->Rewarded()->DeliverClosed();
    sdk->Rewarded()->DeliverLoaded();  // the next one loads meanwhile
    h.StepSeconds(5.f);
    EXPECT_EQ(done.runs + close.runs, 0);
    EXPECT_TRUE(h.GetEngine().GameClockHeld());
    // While that outcome waits, no other full-screen ad is shown: the request is answered at
    // once and its ad stays loaded for later.
    Probe done2, close2;
    EXPECT_FALSE(ads->ShowRewarded(done2.list, close2.list));
    EXPECT_EQ(close2.runs, 1);
    EXPECT_EQ(sdk->Count("ShowRewarded"), 1);
    // This line tells the refusal from the one given when no ad is loaded.
    EXPECT_TRUE(h.Log().Contains("a full-screen ad is still on screen or waiting for its hand-over"));

    net.online = true;
    ASSERT_TRUE(StepUntil([&] { return !gate.blockObj->ActiveInHierarchy(); }));
    // The overlay may go in a frame in which the controller has already had its turn, so one more
    // frame is allowed for the hand-over, and no more than that.
    if (done.runs == 0) h.Step();
    EXPECT_EQ(done.runs, 1) << "the reward pays its own request";
    EXPECT_EQ(close.runs, 0);
    EXPECT_EQ(done2.runs, 0);
    EXPECT_FALSE(h.GetEngine().GameClockHeld());
}

TEST_F(AdsTest, RepeatedOrStaleReportsOfAnAdChangeNothing) {
    Ready();
    LoadedRewarded();
    Probe done, close;
    // Kept because the test goes on reporting for this ad after its reload has been asked for,
    // when the network's current rewarded ad is a different one.
    const auto first = sdk->Rewarded();
    ASSERT_TRUE(ads->ShowRewarded(done.list, close.list));
    first->DeliverClosed();
    first->DeliverClosed();  // a network that reports twice
    h.Step();
    EXPECT_EQ(close.runs, 1);
    // One load from start-up and one after the first close make 2; a reload for the repeated close
    // would make it 3.
    EXPECT_EQ(sdk->Count("LoadRewarded"), 2) << "one reload, not one per report";
    EXPECT_TRUE(h.Log().Contains("rewarded close reported twice; ignored"));
    // The spent ad's late reward is not credited to the next request.
    first->DeliverEarned();
    LoadedRewarded();
    Probe done2, close2;
    ASSERT_TRUE(ads->ShowRewarded(done2.list, close2.list));
    sdk->Rewarded()->DeliverClosed();
    h.Step();
    // The late reward pays neither request: the first was already answered by its close, and the
    // second ad was closed without earning one.
    EXPECT_EQ(done.runs + done2.runs, 0);
    EXPECT_EQ(close2.runs, 1);
}

TEST_F(AdsTest, GameClockStandsStillFromTheShowUntilTheHandOver) {
    struct Case {
        const char* name;
        bool failsToShow;
    };
    // Both rounds run on the same harness and scripted network, each with a controller of its own.
    for (const Case c : {Case{"closed", false}, Case{"fails to show", true}}) {
        SCOPED_TRACE(c.name);
        Ready();
        ads->SetAdsData(0.f, 0);
        LoadedInterstitial();
        Probe close;
        ASSERT_TRUE(ads->ShowInterstitial(close.list));
        const double shownAt = h.Time().time;
        h.StepSeconds(30.f);
        EXPECT_TRUE(h.GetEngine().GameClockHeld());
        // Compared exactly, since a held clock does not advance at all, not even by one frame in
        // the 30 s.
        EXPECT_EQ(h.Time().time, shownAt);
        EXPECT_GE(h.Time().unscaledTime, 30.0) << "real time goes on";
        c.failsToShow ? sdk->Interstitial()->DeliverFailedToShow() : sdk->Interstitial()->DeliverClosed();
        h.Step();
        EXPECT_EQ(close.runs, 1);
        EXPECT_FALSE(h.GetEngine().GameClockHeld());
        // The frame that hands the outcome over releases the clock; the time is compared only
        // after one more frame has run with the clock free.
        h.Step();
        EXPECT_GT(h.Time().time, shownAt);
        // The controller must be gone before the next round creates another, because a second one
        // does not take over from a live one.
        h.GetEngine().Destroy(ads->GetObject());
        h.Step();
    }
    // A controller that goes away with its ad on screen lets the clock go.
    Ready();
    LoadedRewarded();
    ASSERT_TRUE(ads->ShowRewarded(nullptr, nullptr));
    EXPECT_TRUE(h.GetEngine().GameClockHeld());
    // No outcome is ever delivered for this ad, so its controller's removal is the only thing left
    // that can release the clock.
    h.GetEngine().Destroy(ads->GetObject());
    h.Step();
    EXPECT_FALSE(h.GetEngine().GameClockHeld());
}

}  // namespace
}  // namespace ads_test
