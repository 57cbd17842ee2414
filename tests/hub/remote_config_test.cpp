// The advertising configuration end to end: the hub fetches it from a server on loopback over
// the real downloader, parses it and applies it to the ad controller, the bridge and cross
// promotion; a value that cannot be read applies the app's own document instead, and a fetch
// that fails applies nothing.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/text_resources.h"
#include "hub_rig.h"
#include "services/file_data.h"

namespace {

using heptad::testing::HttpReply;
using heptad::testing::HubRig;
using Korvan::Bridge::BridgeController;
using Korvan::CrossPromotion::CrossPromotionController;
using KorvanMobileAds::FileData;

// The configuration object the server hands out, with the document under its key.
std::string Served(const std::string& documentValue) { return "{\"mobile_ads_android\":" + documentValue + "}"; }
// Quotes and escapes the text, so the document travels as a JSON string inside the outer object:
// {"a":1} becomes "{\"a\":1}".
std::string AsJsonString(const std::string& text) { return nlohmann::json(text).dump(); }

const char* const kFullDocument = R"({
  "LevelAllowADS": 3, "timeIntersitialDefault": 20, "checkInternet": 1, "firstTime": 1,
  "enableCrossPromotion": 1, "iconUrl": "", "menuShowIcon": 1, "endgameShowIcon": 0,
  "bannerUrl": "", "settingShowBanner": 1, "endgameShowBanner": 0,
  "videoUrl": "http://my-cdn.example/a-1.mp4-http://my-cdn.example/b-2.mp4", "videoUrlEndGame": "x",
  "startShowVideo": 1, "endgameShowVideo": 1,
  "androidApp": "market://details?id=a-market://details?id=b", "iosApp": "1-2",
  "countries": [{"code": "VN", "banner": "b", "inter": "i", "reward": "r", "native": "n"}]
})";

// Reads the shipped document the way the tests expect the hub to. It uses EXPECT because ASSERT
// cannot be used in a function that returns a value; on failure the caller gets a default FileData
// and the test is already marked failed.
FileData LocalDocument() {
    std::string error;
    auto text = engine::LoadTextResource("jsonData");
    EXPECT_TRUE(text.has_value());
    auto doc = FileData::Parse(text.value_or(""), error);
    EXPECT_TRUE(doc.has_value()) << error;
    return doc.value_or(FileData{});
}

TEST(RemoteConfig, AGoodDocumentIsAppliedOnTheNextFrameToEveryService) {
    // Served both ways a configuration service hands out JSON: as text, and as an object.
    for (const bool asText : {true, false}) {
        SCOPED_TRACE(asText ? "document as a JSON string" : "document as a JSON object");
        HubRig rig;
        rig.server.Route("/config", {200, Served(asText ? AsJsonString(kFullDocument) : kFullDocument)});
        auto& hub = rig.Start();
        auto& prefs = rig.h->Prefs();

        // Let the worker finish without running a frame: nothing may be applied off the frame loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (!hub.isloadDataComplete.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(hub.isloadDataComplete.load());
        EXPECT_FALSE(prefs.HasKey("TimeShowAdDefault"));
        EXPECT_FALSE(prefs.HasKey("IsCheckInternetEnable"));

        rig.h->Step();
        EXPECT_FALSE(hub.isloadDataComplete.load());
        EXPECT_EQ(prefs.GetFloat("TimeShowAdDefault"), 20.f);
        EXPECT_EQ(prefs.GetInt("OpenAdsOnAwake"), 1);
        EXPECT_TRUE(BridgeController::instance()->IsCheckInternetEnable());
        EXPECT_TRUE(BridgeController::instance()->isCheckService.load());
        EXPECT_EQ(hub.levelAllowADS, 3);
        auto* cross = CrossPromotionController::instance();
        EXPECT_TRUE(cross->EnableCrossPromotion);
        EXPECT_EQ(cross->EnableVideoOnStart(), 1);
        EXPECT_EQ(cross->EnableIconOnMenu(), 1);
        EXPECT_EQ(cross->EnableBannerOnSetting(), 1);
        EXPECT_EQ(cross->videoURLList,
                  (std::vector<std::string>{"http://my-cdn.example/a-1.mp4", "http://my-cdn.example/b-2.mp4"}));
        EXPECT_EQ(cross->AndroidAppPackageList.size(), 2u);
        // Country entries are kept but change no ad unit id.
        ASSERT_EQ(hub.s3Data.countries.size(), 1u);
        EXPECT_EQ(hub.s3Data.countries[0].code, "VN");
        EXPECT_EQ(hub.Admob()->interstitialId, "");

        ASSERT_TRUE(rig.Settled());
        EXPECT_EQ(rig.Log().Count("thanh cong roi"), 1);
        EXPECT_TRUE(rig.Log().Contains("Fetching data..."));
        EXPECT_TRUE(rig.Log().Contains("Fetch completed successfully!"));

        // Applied once: later frames leave it alone.
        prefs.SetFloat("TimeShowAdDefault", 99.f);
        rig.h->Step(10);
        EXPECT_EQ(prefs.GetFloat("TimeShowAdDefault"), 99.f);
    }
}

// Documents that load, and what they must leave behind. Before each, an earlier run had cross
// promotion and the connectivity gate on.
TEST(RemoteConfig, MissingMembersTakeTheirDefaultsAndOnlyOneMeansOn) {
    struct Case {
        const char* name;
        const char* document;
        // Expected gap; 0 where the document has no timeIntersitialDefault.
        float gap;
        bool connectivityGate;
        int levelAllowADS;
    };
    // Just the value 1 turns the connectivity gate on: 2 counts as off, and so does a missing
    // member. Unknown members, even nested ones or those inside a country entry, do not stop a
    // document from loading.
    const Case cases[] = {
        {"only the gap", R"({"timeIntersitialDefault": 30})", 30.f, false, 0},
        {"checkInternet 2 is off", R"({"timeIntersitialDefault": 10, "checkInternet": 2})", 10.f, false, 0},
        {"checkInternet 1 is on", R"({"checkInternet": 1})", 0.f, true, 0},
        {"extra members load", R"({"timeIntersitialDefault": 25, "LevelAllowADS": 4, "newThing": {"a": [1]},
                                   "alsoNew": "text", "countries": [{"code": "US", "extra": 1}]})",
         25.f, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HubRig rig;
        rig.server.Route("/config", {200, Served(AsJsonString(c.document))});
        auto& prefs = rig.h->Prefs();
        // Left on by an earlier run, so an "off" below proves that the default was written over
        // the old value and not merely that nothing was stored.
        prefs.SetInt("IsCheckInternetEnable", 1);
        prefs.SetInt("EnableVideoOnStart", 1);
        prefs.SetInt("EnableBannerOnEndGame", 1);
        auto& hub = rig.Start();
        ASSERT_TRUE(rig.Settled());

        EXPECT_TRUE(rig.Log().Contains("thanh cong roi"));
        // A document with missing members is still a good one: the gaps are filled with member
        // defaults, not with values from the local document.
        EXPECT_FALSE(rig.Log().Contains("Applying the local configuration"));
        // The fallback of -1 tells a missing key from a stored 0, which is what the row without a
        // gap expects.
        EXPECT_EQ(prefs.GetFloat("TimeShowAdDefault", -1.f), c.gap);
        EXPECT_EQ(BridgeController::instance()->IsCheckInternetEnable(), c.connectivityGate);
        EXPECT_EQ(hub.levelAllowADS, c.levelAllowADS);
        auto* cross = CrossPromotionController::instance();
        // None of the documents has the cross promotion members, so all of it must be off,
        // including the two switches set above.
        EXPECT_FALSE(cross->EnableCrossPromotion);
        EXPECT_EQ(cross->EnableVideoOnStart(), 0);
        EXPECT_EQ(cross->EnableBannerOnEndGame(), 0);
        EXPECT_TRUE(cross->videoURLList.empty());
    }
}

// A value that arrived but cannot be read ends in the app's own document, with the reason in
// the log, also on a device that had a configuration before.
TEST(RemoteConfig, AnUnreadableValueLogsWhyAndAppliesTheLocalDocument) {
    struct Case {
        const char* name;
        HttpReply reply;
        const char* logged;  // part of the line that says why
    };
    const Case cases[] = {
        {"malformed document", {200, Served(AsJsonString("{\"timeIntersitialDefault\": 30,"))}, "parse error"},
        {"wrong type",
         {200, Served(AsJsonString(R"({"timeIntersitialDefault": "30"})"))},
         "\"timeIntersitialDefault\" must be an integer, not string"},
        {"fractional integer", {200, Served(R"({"checkInternet": 0.5})")}, "\"checkInternet\" must be a whole number"},
        {"document is not an object", {200, Served(AsJsonString("[30]"))}, "must be a JSON object, not array"},
        {"empty value", {200, Served("\"\"")}, "No configuration stored under \"mobile_ads_android\""},
        {"nothing under the key",
         {200, R"({"other_key": "{}"})"},
         "No configuration stored under \"mobile_ads_android\""},
    };
    const FileData local = LocalDocument();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HubRig rig;
        rig.server.Route("/config", c.reply);
        auto& prefs = rig.h->Prefs();
        prefs.SetInt("IsCheckInternetEnable", 1);  // an earlier run's configuration
        prefs.SetFloat("TimeShowAdDefault", 90.f);
        auto& hub = rig.Start();
        ASSERT_TRUE(rig.Settled());

        EXPECT_TRUE(rig.Log().Contains(c.logged));
        EXPECT_EQ(rig.Log().Count("Applying the local configuration \"jsonData\""), 1);
        EXPECT_FALSE(rig.Log().Contains("thanh cong roi"));
        EXPECT_EQ(hub.s3Data, local);
        EXPECT_EQ(prefs.GetFloat("TimeShowAdDefault", -1.f), static_cast<float>(local.interstitialGapSeconds));
        EXPECT_EQ(BridgeController::instance()->IsCheckInternetEnable(), local.checkInternet == 1);
        EXPECT_EQ(rig.server.RequestCount(), 1);
    }
}

// The ways a fetch fails without the service's answer ever arriving.
struct FailedFetch {
    const char* name;
    HttpReply reply;
    bool unreachable;    // nothing listens at the address
    const char* logged;  // part of the line that says why
};
const FailedFetch kFailedFetches[] = {
    {"server unreachable", {}, true, "failed"},
    {"server error", {500, "oops"}, false, "HTTP status 500"},
    {"not found", {404, "gone"}, false, "HTTP status 404"},
    {"response is not JSON", {200, "<html>maintenance</html>"}, false, "the configuration response is not JSON"},
    {"response is JSON but not an object", {200, "[1, 2]"}, false, "must be a JSON object, not array"},
    {"timeout", HttpReply{200, Served("{}"), {}, 3000}, false, "timed out"},
    {"oversized body",
     {200, Served(AsJsonString(std::string(R"({"iosApp": ")") + std::string(4000, 'x') + "\"}"))},
     false,
     "larger than 1024 bytes"},
};

void Fail(HubRig& rig, const FailedFetch& f) {
    rig.settings.timeoutSeconds = 0.4;
    rig.settings.maxBytes = 1024;
    rig.server.Route("/config", f.reply);
    if (f.unreachable) rig.settings.url = "http://127.0.0.1:1/config";
}

// A studio that set its pacing and the connectivity gate keeps them through a launch whose
// fetch fails: two launches on one preference file, the second one failing.
TEST(RemoteConfig, AFailedFetchKeepsWhatAnEarlierRunApplied) {
    for (const FailedFetch& f : kFailedFetches) {
        SCOPED_TRACE(f.name);
        heptad::testing::TempFolder device{"heptad-hub"};
        const auto prefsFile = device.path() / "prefs.json";
        {
            HubRig first(prefsFile);
            first.server.Route("/config",
                               {200, Served(R"({"timeIntersitialDefault": 90, "firstTime": 1, "checkInternet": 1,
                                                "settingShowBanner": 1})")});
            first.Start();
            ASSERT_TRUE(first.Settled());
            ASSERT_TRUE(first.Log().Contains("thanh cong roi"));
        }
        HubRig second(prefsFile);
        Fail(second, f);
        auto& prefs = second.h->Prefs();
        ASSERT_EQ(prefs.GetFloat("TimeShowAdDefault", -1.f), 90.f) << "the first launch's values were kept on file";
        auto& hub = second.Start();
        ASSERT_TRUE(second.Settled());
        second.h->Step(30);

        EXPECT_TRUE(second.Log().Contains("Fetch encountered an error."));
        EXPECT_TRUE(second.Log().Contains("Fetch failed for unknown reason"));
        EXPECT_TRUE(second.Log().Contains(f.logged));
        EXPECT_TRUE(
            second.Log().Contains("Configuration not fetched: the values applied in earlier runs stay in force"));
        EXPECT_FALSE(second.Log().Contains("Applying the local configuration"));
        EXPECT_FALSE(second.Log().Contains("thanh cong roi"));
        EXPECT_EQ(prefs.GetFloat("TimeShowAdDefault"), 90.f);
        EXPECT_EQ(prefs.GetInt("OpenAdsOnAwake"), 1);
        EXPECT_EQ(hub.Admob()->TimeShowAdDefault(), 90.f);
        EXPECT_TRUE(BridgeController::instance()->IsCheckInternetEnable());
        EXPECT_EQ(CrossPromotionController::instance()->EnableBannerOnSetting(), 1);
        EXPECT_EQ(second.server.RequestCount(), f.unreachable ? 0 : 1);
    }
}

// A device that never had a configuration has nothing to keep: a failed first fetch goes by the
// shipped document, whose switch lets an offline first-time player in, and the next failed
// launch keeps it.
TEST(RemoteConfig, AFailedFetchOnAFreshInstallAppliesTheLocalDocumentOnce) {
    const FileData local = LocalDocument();
    ASSERT_NE(local.checkInternet, 1) << "the shipped document must not block a fresh player";
    for (const FailedFetch& f : kFailedFetches) {
        SCOPED_TRACE(f.name);
        heptad::testing::TempFolder device{"heptad-hub"};
        const auto prefsFile = device.path() / "prefs.json";
        for (const int launch : {1, 2}) {
            SCOPED_TRACE(launch);
            HubRig rig(prefsFile);
            Fail(rig, f);
            auto& prefs = rig.h->Prefs();
            EXPECT_EQ(prefs.HasKey("IsCheckInternetEnable"), launch == 2);
            rig.Start();
            ASSERT_TRUE(rig.Settled());
            rig.h->Step(30);
            EXPECT_EQ(rig.Log().Count("Applying the local configuration \"jsonData\""), launch == 1 ? 1 : 0);
            EXPECT_EQ(prefs.GetFloat("TimeShowAdDefault", -1.f), static_cast<float>(local.interstitialGapSeconds));
            EXPECT_FALSE(BridgeController::instance()->IsCheckInternetEnable());
        }
    }
}

// Throttling is the one failure tested here that does not fall back on the local document: what an
// earlier run stored stays in force, and the keys it never stored stay missing.
TEST(RemoteConfig, AThrottledFetchLogsTheEndAndAppliesNothing) {
    HubRig rig;
    rig.server.Route("/config", HttpReply{429, "slow down", {{"Retry-After", "120"}}, 0});
    auto& prefs = rig.h->Prefs();
    prefs.SetFloat("TimeShowAdDefault", 12.f);  // an earlier run's gap
    rig.Start();
    ASSERT_TRUE(rig.Settled());
    // More frames after the hub has settled, so that a late application would show.
    rig.h->Step(30);

    // Only the fixed start of the line is matched, because the end time after it depends on when
    // the test runs.
    EXPECT_EQ(rig.Log().Count("Fetch throttled until "), 1);
    EXPECT_TRUE(rig.Log().Contains("Fetch encountered an error."));
    EXPECT_FALSE(rig.Log().Contains("Applying the local configuration"));
    EXPECT_FALSE(rig.Log().Contains("thanh cong roi"));
    EXPECT_EQ(prefs.GetFloat("TimeShowAdDefault"), 12.f);
    EXPECT_FALSE(prefs.HasKey("IsCheckInternetEnable"));
    // Nothing was applied, so the bridge is not told that the services are ready.
    EXPECT_FALSE(BridgeController::instance()->isCheckService.load());
}

}  // namespace
