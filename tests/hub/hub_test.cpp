// The service hub's life: the dependency check, the app-open event, one fetch per run, the
// providers it installs for the bridge, and the one hub that survives scene loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hub_rig.h"
#include "services/ad_service.h"
#include "services/analytics_service.h"
#include "services/community_service.h"
#include "services/remote_config_client.h"

namespace {

using heptad::testing::HubRig;
using heptad::testing::ReadWhole;
using Korvan::Bridge::BridgeController;
using KorvanMobileAds::DependencyStatus;
using KorvanMobileAds::ServiceController;

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// No address (the default when none is given): the app's own document is in force from the
// hub's first frame, before any later scene runs, whatever an earlier run stored; no fetch, no
// app-open event.
TEST(ServiceHub, WithoutAnAddressTheLocalDocumentAppliesOnTheFirstFrame) {
    HubRig rig;
    rig.settings.url.clear();
    rig.server.Route("/config", {200, R"({"mobile_ads_android": {"timeIntersitialDefault": 5}})"});
    auto& prefs = rig.h->Prefs();
    prefs.SetFloat("TimeShowAdDefault", 12.f);  // an earlier run's gap
    prefs.SetInt("IsCheckInternetEnable", 1);   // and its connectivity switch
    auto& hub = rig.Start();
    rig.h->Step();  // the hub's first frame
    EXPECT_TRUE(rig.Log().Contains("No configuration address: the local configuration applies"));
    EXPECT_EQ(prefs.GetFloat("TimeShowAdDefault"), 45.f) << "the shipped document's gap";
    EXPECT_FALSE(BridgeController::instance()->IsCheckInternetEnable()) << "the shipped document turns the gate off";
    ASSERT_TRUE(rig.Settled());
    rig.h->Step(30);
    EXPECT_EQ(rig.Log().Count("Applying the local configuration \"jsonData\""), 1) << "applied once a run";
    EXPECT_EQ(hub.Admob()->TimeShowAdDefault(), 45.f);
    EXPECT_EQ(hub.dependencyStatus.load(), DependencyStatus::UnavailableMissing);
    EXPECT_TRUE(rig.Log().Contains("Could not resolve all remote configuration dependencies: UnavailableMissing"));
    EXPECT_FALSE(rig.Log().Contains("Fetching data..."));
    EXPECT_EQ(rig.server.RequestCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(rig.data.path() / KorvanMobileAds::kAnalyticsEventsFileName))
        << "no app-open event without the service";
}

TEST(ServiceHub, RecordsAppOpenOnceAndServesTheBridgesAnalytics) {
    HubRig rig;
    rig.server.Route("/config", {200, R"({"mobile_ads_android": {"timeIntersitialDefault": 5}})"});
    rig.Start();
    ASSERT_TRUE(rig.Settled());
    EXPECT_EQ(rig.E().targetFrameRate, 60);

    BridgeController::instance()->TrackingDataGame("cross_promotion");
    BridgeController::instance()->isCheckService = true;
    BridgeController::instance()->UserPropertyData("level", "7");
    const std::string events = ReadWhole(rig.data.path() / KorvanMobileAds::kAnalyticsEventsFileName);
    EXPECT_EQ(Occurrences(events, "\"event\":\"app_open\""), 1) << events;
    EXPECT_EQ(Occurrences(events, "\"event\":\"cross_promotion\""), 1) << events;
    EXPECT_EQ(Occurrences(events, "\"userProperty\":\"level\",\"value\":\"7\""), 1) << events;
    // One JSON object a line, app-open first.
    EXPECT_EQ(events.find("app_open") < events.find("cross_promotion"), true);
    EXPECT_EQ(Occurrences(events, "\n"), 3);
}

TEST(ServiceHub, InstallsItsControllersForTheBridge) {
    HubRig rig;
    rig.server.Route("/config", {200, R"({"mobile_ads_android": {}})"});
    auto& hub = rig.Start();
    ASSERT_TRUE(rig.Settled());
    ASSERT_NE(hub.Admob(), nullptr);
    ASSERT_NE(hub.Community(), nullptr);
    EXPECT_EQ(hub.Facebook(), nullptr);
    EXPECT_EQ(KorvanMobileAds::AdServices::Get(), static_cast<KorvanMobileAds::AdService*>(hub.Admob()));
    EXPECT_EQ(KorvanMobileAds::CommunityServices::Get(),
              static_cast<KorvanMobileAds::CommunityService*>(hub.Community()));
    EXPECT_EQ(KorvanMobileAds::AnalyticsServices::Get(),
              static_cast<KorvanMobileAds::AnalyticsService*>(hub.Service()));

    // A request through the bridge reaches the hub's ad controller (no interstitial has
    // loaded, so its list runs at once).
    int closed = 0;
    EXPECT_FALSE(BridgeController::instance()->ShowInterstitialAd(engine::MakeCallbacks([&] { ++closed; })));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(rig.Log().Contains("No ad controller"));

    // Searched anew: once the controller is gone, nothing answers.
    rig.E().Destroy(hub.Admob()->GetObject());
    rig.h->Step();
    EXPECT_EQ(hub.Admob(), nullptr);
    EXPECT_EQ(KorvanMobileAds::AdServices::Get(), nullptr);
    rig.h.reset();
    EXPECT_EQ(KorvanMobileAds::CommunityServices::Get(), nullptr);
    EXPECT_EQ(KorvanMobileAds::AnalyticsServices::Get(), nullptr);
}

TEST(ServiceHub, FetchesOncePerRun) {
    HubRig rig;
    rig.server.Route("/config", {200, R"({"mobile_ads_android": {"timeIntersitialDefault": 7}})"});
    auto& hub = rig.Start();
    ASSERT_TRUE(rig.Settled());
    EXPECT_EQ(hub.FetchDataAsync(), nullptr);
    EXPECT_TRUE(rig.Log().Contains("Fetch already made in this run."));
    // A second hub brought by a later scene neither fetches nor records anything.
    heptad::testing::AddHub(rig.E(), rig.settings, "SecondHub");
    rig.h->StepSeconds(1.f);
    EXPECT_EQ(rig.server.RequestCount(), 1);
    EXPECT_EQ(rig.Log().Count("Fetching data..."), 1);
    EXPECT_EQ(rig.Log().Count("thanh cong roi"), 1);
}

// A scene with its own hub, as the first scene is when the game goes back to it.
TEST(ServiceHub, SurvivesSceneLoadsAndADuplicateDestroysItself) {
    HubRig rig;
    rig.server.Route("/config", {200, R"({"mobile_ads_android": {"timeIntersitialDefault": 8}})"});
    auto settings = rig.settings;
    rig.E().RegisterScene(0, "Boot", [settings](engine::Engine& e) {
        e.CreateObject("BridgeController").AddComponent<Korvan::Bridge::BridgeController>();
        heptad::testing::AddHub(e, settings);
    });
    rig.E().RegisterScene(1, "Other", [](engine::Engine& e) { e.CreateObject("Something"); });
    rig.E().LoadScene(0);
    rig.h->Step();
    ServiceController* first = ServiceController::instance();
    ASSERT_NE(first, nullptr);
    rig.hub = first;
    ASSERT_TRUE(rig.Settled());

    for (const int scene : {1, 0, 1, 0}) {
        SCOPED_TRACE(scene);
        rig.E().LoadScene(scene);
        rig.h->Step(2);
        EXPECT_EQ(ServiceController::instance(), first);
        std::vector<ServiceController*> hubs;
        rig.E().FindObjectsOfType(hubs, true);
        EXPECT_EQ(hubs.size(), 1u);
        EXPECT_NE(first->Admob(), nullptr);
        EXPECT_EQ(KorvanMobileAds::AdServices::Get(), static_cast<KorvanMobileAds::AdService*>(first->Admob()));
    }
    // A duplicate made outside any frame goes too, and takes only its own object.
    auto& stray = heptad::testing::AddHub(rig.E(), settings, "StrayHub");
    engine::Ref<engine::Object> strayObject(stray.GetObject());
    rig.h->Step();
    EXPECT_FALSE(strayObject);
    EXPECT_EQ(ServiceController::instance(), first);
    EXPECT_NE(first->Admob(), nullptr);
    EXPECT_EQ(rig.server.RequestCount(), 1);
}

}  // namespace
