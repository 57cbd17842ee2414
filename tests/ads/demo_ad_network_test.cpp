// The controller on the demo network: events on the network's own thread, cards closed,
// skipped or watched from outside.
#include "services/demo_ad_network.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "tests/ads/ads_fixture.h"

namespace ads_test {
namespace {

using KorvanMobileAds::DemoAdCard;
using KorvanMobileAds::DemoAdKind;
using KorvanMobileAds::DemoAdNetwork;
using KorvanMobileAds::DemoAdSettings;

// Runs the controller on the demo network. Its events come from another thread at no fixed frame,
// so the tests step until a condition holds instead of counting frames.
class DemoNetworkTest : public AdsTest {
protected:
    std::shared_ptr<DemoAdNetwork> demo;

    // Returns with an interstitial and a rewarded ad loaded and no gap to wait for. The network is
    // assigned before the first frame, when the controller starts up. A failed wait ends only this
    // helper, not the test that called it.
    void StartDemo(DemoAdSettings s = Quick()) {
        demo = std::make_shared<DemoAdNetwork>(s);
        engine::Object& o = h.GetEngine().CreateObject("Ads");
        ads = &o.AddComponent<AdmobController>();
        ads->sdk = demo;
        ads->SetAdsData(0.f, 0);
        ASSERT_TRUE(StepUntil([&] { return ads->IsInterstitialAvailable() && ads->IsRewardVideoAvailable(); }));
    }
    // Start-up and loads take no time, while cards last 60 s, far longer than a test needs, so a
    // card ends when the test acts on it. Cases that need other timing change single fields.
    static DemoAdSettings Quick() {
        DemoAdSettings s;
        s.initSeconds = 0.f;
        s.loadSeconds = 0.f;
        s.interstitialSeconds = 60.f;
        s.rewardedSeconds = 60.f;
        s.skippableAfterSeconds = 0.f;
        return s;
    }
    // The card goes up on the network's side some time after the show call returns, so a test has
    // to wait for it before closing or skipping it.
    bool CardUp(DemoAdKind kind) {
        return StepUntil([&] { return demo->Card().kind == kind; });
    }
};

TEST_F(DemoNetworkTest, InterstitialCardClosedFromOutsideRunsTheCloseListOnceAndLoadsTheNext) {
    StartDemo();
    EXPECT_TRUE(StepUntil([&] { return demo->BannerOnScreen(); }));  // shown as soon as loaded
    Probe close;
    ASSERT_TRUE(ads->ShowInterstitial(close.list));
    ASSERT_TRUE(CardUp(DemoAdKind::Interstitial));
    const DemoAdCard card = demo->Card();
    EXPECT_GT(card.secondsLeft, 50.f);
    EXPECT_EQ(card.adUnitId, ads->interstitialId);
    EXPECT_FALSE(ads->IsInterstitialAvailable());
    demo->Close();
    ASSERT_TRUE(StepUntil([&] { return close.runs > 0; }));
    EXPECT_EQ(demo->Card().kind, DemoAdKind::None);
    EXPECT_TRUE(StepUntil([&] { return ads->IsInterstitialAvailable(); }));
    EXPECT_EQ(close.runs, 1);
}

// Offline the demo network cannot fetch an ad: a load fails as a real one's does, the close
// of the ad on screen still reaches the game at once, and the reload follows the usual
// back-off once the network is back.
TEST_F(DemoNetworkTest, OfflineLoadsFailAndTheReloadFollowsTheBackOffOnceOnline) {
    StartDemo();
    ads->retryFailedLoads = true;
    Probe close;
    ASSERT_TRUE(ads->ShowInterstitial(close.list));
    ASSERT_TRUE(CardUp(DemoAdKind::Interstitial));
    net.online = false;
    const int failures = demo->LoadFailures();
    demo->Close();
    ASSERT_TRUE(StepUntil([&] { return close.runs > 0; }));
    EXPECT_FALSE(h.GetEngine().GameClockHeld());
    // The reload asked for after the close fails.
    ASSERT_TRUE(StepUntil([&] { return demo->LoadFailures() > failures; }));
    EXPECT_EQ(ads->currentRetryInterstitial.load(), 1);
    EXPECT_FALSE(ads->IsInterstitialAvailable());
    const int loads = demo->LoadRequests();
    h.StepSeconds(30.f);
    EXPECT_EQ(demo->LoadRequests(), loads) << "no reload while offline";
    EXPECT_FALSE(ads->IsInterstitialAvailable());

    net.online = true;
    h.StepSeconds(1.5f);
    EXPECT_EQ(demo->LoadRequests(), loads) << "the first retry waits 2 s";
    ASSERT_TRUE(StepUntil([&] { return ads->IsInterstitialAvailable(); }));
    EXPECT_EQ(demo->LoadRequests(), loads + 1);
    EXPECT_EQ(ads->currentRetryInterstitial.load(), 0);
}

struct DemoRewardedCase {
    const char* name;
    int action;  // 0 watch to the end, 1 skip, 2 the card plays out by itself, 3 cannot be shown
    int completeRuns;
    int closeRuns;
};

class DemoRewarded : public DemoNetworkTest, public ::testing::WithParamInterface<DemoRewardedCase> {};

TEST_P(DemoRewarded, RunsOneListOnTheFrameLoop) {
    const DemoRewardedCase& c = GetParam();
    DemoAdSettings s = Quick();
    // A twentieth of a second of real time, short enough for the card to finish by itself within
    // the wait below.
    if (c.action == 2) s.rewardedSeconds = 0.05f;
    if (c.action == 3) s.failToShow = true;
    StartDemo(s);
    Probe complete, close;
    const double gameAtShow = h.Time().time;
    ASSERT_TRUE(ads->ShowRewarded(complete.list, close.list));
    // Only the first two actions need the card up. In the third it could be over before a wait
    // noticed it, and in the fourth the show fails.
    if (c.action == 0 || c.action == 1) {
        ASSERT_TRUE(CardUp(DemoAdKind::Rewarded));
        if (c.action == 0) {
            demo->WatchToEnd();
        } else {
            // The skip is accepted straight away because the quick settings make cards skippable
            // after 0 s.
            EXPECT_TRUE(demo->Skip());
        }
    }
    // Either list ends the wait, so a wrong one fails the counts below instead of running into the
    // time limit.
    ASSERT_TRUE(StepUntil([&] { return complete.runs + close.runs > 0; }));
    // The card counts its own time: the game's stood still until the outcome came back.
    EXPECT_EQ(h.Time().time, gameAtShow);
    EXPECT_FALSE(h.GetEngine().GameClockHeld());
    // Ten more frames give a wrongly pending second list the chance to run before the counts are
    // compared.
    h.Step(10);
    EXPECT_EQ(complete.runs, c.completeRuns);
    EXPECT_EQ(close.runs, c.closeRuns);
    // A fresh one is loaded for the next request, whatever became of this one.
    EXPECT_TRUE(StepUntil([&] { return ads->IsRewardVideoAvailable(); }));
}

// Playing out unattended pays the same as being watched to the end: both run the complete list
// once. A skip and a failed show each run the close list once.
INSTANTIATE_TEST_SUITE_P(Cases, DemoRewarded,
                         ::testing::Values(DemoRewardedCase{"WatchToEnd", 0, 1, 0}, DemoRewardedCase{"Skip", 1, 0, 1},
                                           DemoRewardedCase{"PlaysOut", 2, 1, 0},
                                           DemoRewardedCase{"FailsToShow", 3, 0, 1}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(DemoNetworkTest, SkipWaitsUntilTheCardIsSkippable) {
    DemoAdSettings s = Quick();
    s.skippableAfterSeconds = 30.f;
    StartDemo(s);
    ASSERT_TRUE(ads->ShowInterstitial(nullptr));
    ASSERT_TRUE(CardUp(DemoAdKind::Interstitial));
    EXPECT_FALSE(demo->Card().skippable);
    EXPECT_FALSE(demo->Skip());
    h.Step(5);
    EXPECT_EQ(demo->Card().kind, DemoAdKind::Interstitial);
}

TEST_F(DemoNetworkTest, NetworkThatNeverFillsLeavesEveryShowAnsweredAtOnce) {
    DemoAdSettings s = Quick();
    s.fillRate = 0.f;
    demo = std::make_shared<DemoAdNetwork>(s);
    engine::Object& o = h.GetEngine().CreateObject("Ads");
    ads = &o.AddComponent<AdmobController>();
    ads->sdk = demo;
    ASSERT_TRUE(StepUntil([&] { return ads->initialized.load() && demo->LoadRequests() >= 3; }));
    h.Step(20);
    Probe inter, complete, close;
    EXPECT_FALSE(ads->ShowInterstitial(inter.list));
    EXPECT_FALSE(ads->ShowRewarded(complete.list, close.list));
    EXPECT_EQ(inter.runs, 1);
    EXPECT_EQ(close.runs, 1);
    EXPECT_EQ(complete.runs, 0);
    EXPECT_FALSE(demo->BannerOnScreen());
}

TEST_F(DemoNetworkTest, ControllerGoingAwayWhileTheNetworkIsBusyIsSafe) {
    DemoAdSettings s = Quick();
    s.loadSeconds = 0.001f;
    s.rewardedSeconds = 0.002f;
    demo = std::make_shared<DemoAdNetwork>(s);
    for (int round = 0; round < 20; ++round) {
        engine::Object& o = h.GetEngine().CreateObject("Ads");
        AdmobController& a = o.AddComponent<AdmobController>();
        a.sdk = demo;
        a.retryFailedLoads = true;
        StepUntil([&] { return a.IsRewardVideoAvailable(); }, 1.0);
        a.ShowRewarded(nullptr, nullptr);
        h.GetEngine().Destroy(o);
        h.Step();
    }
    h.Step(10);
    SUCCEED();
}

// The browser's way: no thread, the network's timed events run from the frame pump. The same
// controller sees the same events, and none before a pump.
TEST_F(DemoNetworkTest, WithoutAThreadTheFramePumpDeliversEveryEvent) {
    using KorvanMobileAds::FramePump;
    DemoAdSettings s = Quick();
    s.rewardedSeconds = 0.f;  // the card plays out on the next pump
    demo = std::make_shared<DemoAdNetwork>(s, KorvanMobileAds::WorkMode::FrameLoop);
    engine::Object& o = h.GetEngine().CreateObject("Ads");
    ads = &o.AddComponent<AdmobController>();
    ads->sdk = demo;
    ads->SetAdsData(0.f, 0);
    h.Step(10);
    EXPECT_FALSE(ads->initialized.load()) << "nothing arrives without the pump";
    EXPECT_EQ(demo->LoadsFilled(), 0);

    // Every delay is zero: a handful of pumped frames carries each step through.
    auto frames = [&](const std::function<bool()>& until) {
        for (int i = 0; i < 30 && !until(); ++i) {
            FramePump::Pump();
            h.Step();
        }
        return until();
    };
    ASSERT_TRUE(frames([&] { return ads->IsInterstitialAvailable() && ads->IsRewardVideoAvailable(); }));
    EXPECT_TRUE(demo->BannerOnScreen());

    Probe close;
    ASSERT_TRUE(ads->ShowInterstitial(close.list));
    ASSERT_TRUE(frames([&] { return demo->Card().kind == DemoAdKind::Interstitial; }));
    demo->Close();
    h.Step(5);
    EXPECT_EQ(close.runs, 0) << "the close waits for the pump";
    ASSERT_TRUE(frames([&] { return close.runs > 0; }));

    Probe complete, closeRewarded;
    ASSERT_TRUE(frames([&] { return ads->IsRewardVideoAvailable(); }));
    ASSERT_TRUE(ads->ShowRewarded(complete.list, closeRewarded.list));
    ASSERT_TRUE(frames([&] { return complete.runs + closeRewarded.runs > 0; }));
    h.Step(5);
    EXPECT_EQ(complete.runs, 1);
    EXPECT_EQ(closeRewarded.runs, 0);
    EXPECT_EQ(demo->RewardsGranted(), 1);
    EXPECT_EQ(close.runs, 1);
}

TEST_F(AdsTest, ControllerWithoutANetworkDrivesItsOwnDemoNetwork) {
    engine::Object& o = h.GetEngine().CreateObject("Ads");
    ads = &o.AddComponent<AdmobController>();
    // The instance is set as soon as the component is added, before any frame. The network is
    // created later, in the first frame, because none was assigned.
    EXPECT_EQ(AdmobController::instance(), ads);
    h.Step();
    ASSERT_NE(ads->DemoNetwork(), nullptr);
    EXPECT_TRUE(StepUntil([&] { return ads->initialized.load(); }));

    // A second controller never takes over from the live one.
    engine::Object& o2 = h.GetEngine().CreateObject("Ads2");
    o2.AddComponent<AdmobController>();
    EXPECT_EQ(AdmobController::instance(), ads);
    h.GetEngine().Destroy(o);
    h.Step();
    // Destroying the first controller clears the instance even though the second still exists; the
    // second is not promoted in its place.
    EXPECT_EQ(AdmobController::instance(), nullptr);
}

// The network hands a spent ad object out again for a later load, but only once nothing
// refers to it: the new use starts unloaded, with no handler of the old one, and an object
// whose event is still on its way is never handed out.
TEST(DemoAdObjects, ASpentObjectIsHandedOutAgainAsNewAndOneWithAPendingEventIsNot) {
    DemoAdSettings s;
    s.initSeconds = 0.f;
    s.loadSeconds = 0.f;
    // Cards stay up until the test closes them, so each close event has a known cause.
    s.autoClose = false;
    DemoAdNetwork net(s);
    // Waits for the network to settle as well as for the condition, since a handler may have run
    // before the network has let go of the ad. After 10 s it gives up and returns the condition as
    // it stands.
    const auto until = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(done() && net.Settled()) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return done();
    };

    // The counters are atomic because the handlers run on the network's thread while the test
    // reads them here.
    std::atomic<int> firstLoads{0}, firstCloses{0};
    std::shared_ptr<KorvanMobileAds::InterstitialAd> first = net.CreateInterstitialAd("unit-a");
    first->OnAdLoaded = [&] { ++firstLoads; };
    first->OnAdClosed = [&] { ++firstCloses; };
    first->LoadAd({});
    ASSERT_TRUE(until([&] { return first->IsLoaded(); }));
    first->Show();
    ASSERT_TRUE(until([&] { return net.Card().kind == DemoAdKind::Interstitial; }));
    net.Close();
    ASSERT_TRUE(until([&] { return firstCloses.load() == 1; }));
    // Kept only to compare addresses. The reset below drops the test's own reference, without
    // which the object could not be handed out again.
    const KorvanMobileAds::InterstitialAd* spent = first.get();
    first.reset();

    std::shared_ptr<KorvanMobileAds::InterstitialAd> second = net.CreateInterstitialAd("unit-b");
    EXPECT_EQ(second.get(), spent) << "the spent object is handed out again";
    EXPECT_FALSE(second->IsLoaded());
    EXPECT_FALSE(second->OnAdLoaded || second->OnAdClosed) << "the handlers of its first use are gone";
    // The second ad is still held, so this request has to get a different object, which is
    // released at the end of the statement.
    EXPECT_NE(net.CreateInterstitialAd("unit-c").get(), second.get()) << "an object in use is not handed out";

    std::atomic<int> secondCloses{0};
    second->OnAdClosed = [&] { ++secondCloses; };
    second->LoadAd({});
    ASSERT_TRUE(until([&] { return second->IsLoaded(); }));
    second->Show();
    ASSERT_TRUE(until([&] { return net.Card().kind == DemoAdKind::Interstitial; }));
    EXPECT_EQ(net.Card().adUnitId, "unit-b");
    net.Close();
    ASSERT_TRUE(until([&] { return secondCloses.load() == 1; }));
    EXPECT_EQ(firstLoads.load(), 1);
    // The object has now closed twice, once for each use. A handler left from the first use would
    // have raised this count to 2.
    EXPECT_EQ(firstCloses.load(), 1) << "the first use heard nothing of the second";
    second.reset();

    // Let go of while its load is on its way: the load's event still names it.
    DemoAdSettings slow = s;
    // A 60 s load cannot finish during the test, so its event is still pending when the next ad is
    // created.
    slow.loadSeconds = 60.f;
    net.SetSettings(slow);
    std::shared_ptr<KorvanMobileAds::InterstitialAd> pending = net.CreateInterstitialAd("unit-d");
    pending->LoadAd({});
    const KorvanMobileAds::InterstitialAd* waiting = pending.get();
    // Neither destroying the ad nor dropping the last outside reference makes it reusable while
    // the load event is pending.
    pending->Destroy();
    pending.reset();
    std::shared_ptr<KorvanMobileAds::InterstitialAd> next = net.CreateInterstitialAd("unit-e");
    EXPECT_NE(next.get(), waiting) << "handed out with an event still pending";
}

}  // namespace
}  // namespace ads_test
