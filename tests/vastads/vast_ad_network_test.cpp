// The VAST network through the ad controller and its player on the headless harness, against
// a loopback ad server that serves the IAB's sample answers with every address pointing back
// at it: loads, shows, the skip offset, the reward at complete, the tracking requests in the
// order they happen, wrapper chains, refusals with the controller's retry, and the demo
// network for every unit without a tag.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/callback_list.h"
#include "engine/log.h"
#include "engine/media.h"
#include "engine/object.h"
#include "platform/desktop/curl_web_client.h"
#include "platform/desktop/threaded_image_decoder.h"
#include "platform/headless/harness.h"
#include "ports/link_opener.h"
#include "services/admob_controller.h"
#include "services/demo_ad_network.h"
#include "services/vast_ad_network.h"
#include "services/vast_ad_overlay.h"
#include "tests/support/loopback_http_server.h"

namespace {

namespace fs = std::filesystem;
using engine::headless::Harness;
using heptad::testing::HttpReply;
using heptad::testing::LoopbackHttpServer;
using KorvanMobileAds::AdmobController;
using KorvanMobileAds::DemoAdNetwork;
using KorvanMobileAds::DemoAdSettings;
using KorvanMobileAds::VastAdNetwork;
using KorvanMobileAds::VastAdOverlay;
using KorvanMobileAds::VastSettings;
using KorvanMobileAds::VastTags;

struct Probe {
    int runs = 0;
    engine::CallbackListPtr list = engine::MakeCallbacks([this] { ++runs; });
};

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(HEPTAD_SOURCE_DIR) + "/tests/fixtures/vast/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every http(s) address of a document, pointed at the loopback server (path kept).
std::string PointAt(const std::string& doc, const LoopbackHttpServer& server) {
    static const std::regex host(R"(https?://[A-Za-z0-9.\-]+(:[0-9]+)?)");
    return std::regex_replace(doc, host, server.Url(""));
}

// The first bytes of an MP4 file: enough for the network to take it for a video.
std::string FakeMp4() {
    std::string bytes(
        "\0\0\0\x18"
        "ftypmp42",
        12);
    bytes.append(2048, '\0');
    return bytes;
}

// A 4 by 2 PNG (the banner sample's address names a JPEG; the picture is known by its bytes).
std::string TinyPng() {
    return std::string(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00\x02\x08"
        "\x06\x00\x00\x00\x7f\xa8\x7d\x63\x00\x00\x00\x12\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x19"
        "\x33\xa0\x0b\x00\x00\x0f\x21\x0f\xf1\x04\x37\xc6\x9f\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        75);
}

VastTags InterstitialTag(const std::string& url) {
    VastTags t;
    t.interstitial = url;
    return t;
}

VastTags RewardedTag(const std::string& url) {
    VastTags t;
    t.rewarded = url;
    return t;
}

bool Shown(const engine::Object* o) { return o && o->ActiveInHierarchy(); }

engine::Vec2 CanvasPoint(const engine::Object& o) {
    const engine::Vec3 p = o.Position();
    return {p.x, p.y};
}

class VastAdsTest : public ::testing::Test {
protected:
    LoopbackHttpServer server;
    platform::desktop::CurlWebClient web;
    std::unique_ptr<Harness> h = std::make_unique<Harness>();
    fs::path cache;
    std::shared_ptr<DemoAdNetwork> demo;
    std::shared_ptr<VastAdNetwork> net;
    AdmobController* ads = nullptr;
    VastAdOverlay* overlay = nullptr;

    void SetUp() override {
        cache = fs::temp_directory_path() / ("heptad-vast-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(cache);
    }
    void TearDown() override {
        h.reset();  // the controller goes before the network
        net.reset();
        std::error_code ec;
        fs::remove_all(cache, ec);
    }

    // Serves a sample (addresses pointed here) at `path`, and every .mp4 it names as a video.
    std::string Serve(const std::string& path, const std::string& doc, const std::string& media = FakeMp4()) {
        const std::string body = PointAt(doc, server);
        server.Route(path, {200, body});
        static const std::regex mp4(R"(http://127\.0\.0\.1:[0-9]+(/[^\]<\s]*\.mp4))");
        for (std::sregex_iterator it(body.begin(), body.end(), mp4), end; it != end; ++it)
            server.Route((*it)[1].str(), {200, media});
        return body;
    }

    VastSettings Settings() {
        VastSettings s;
        s.cacheFolder = cache;
        s.tagBudget = std::chrono::milliseconds(4000);
        s.mediaTimeoutSeconds = 2.0;
        s.pingTimeoutSeconds = 2.0;
        return s;
    }

    void Start(const VastTags& tags, VastSettings settings = {}, bool retry = false) {
        if (settings.cacheFolder.empty()) settings = Settings();
        DemoAdSettings d;
        d.initSeconds = 0.f;
        d.loadSeconds = 0.f;
        d.autoClose = false;
        demo = std::make_shared<DemoAdNetwork>(d);
        net = std::make_shared<VastAdNetwork>(demo, settings, &web);
        net->SetTags(tags);
        engine::Object& o = h->GetEngine().CreateObject("Ads");
        ads = &o.AddComponent<AdmobController>();
        ads->sdk = net;
        ads->retryFailedLoads.store(retry);
        ads->SetAdsData(0.f, 0);
        overlay = &KorvanMobileAds::BuildVastAdOverlay(h->GetEngine(), ads);
    }

    bool StepUntil(const std::function<bool()>& pred, float delta = Harness::kFrame, double realSeconds = 10.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            h->Step(1, delta);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // The requests the server saw, without the tag, media and image downloads.
    std::size_t seen = 0;  // requests of earlier cases of a table
    std::vector<std::string> Pings() {
        std::vector<std::string> out;
        std::vector<std::string> all = server.Requests();
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())));
        for (const std::string& r : all)
            if (r.find(".xml") == std::string::npos && r.find(".mp4") == std::string::npos &&
                r.find(".jpg") == std::string::npos && r != "/tag" && r != "/banner")
                out.push_back(r);
        return out;
    }
    void WaitForPings() {
        ASSERT_TRUE(StepUntil([&] { return net->Idle(); }));
    }

    // The network as the browser makes it: no thread of its own, every answer from `client`.
    void StartFrameLoop(const VastTags& tags, KorvanMobileAds::WebClient& client) {
        DemoAdSettings d;
        d.initSeconds = 0.f;
        d.loadSeconds = 0.f;
        d.autoClose = false;
        demo = std::make_shared<DemoAdNetwork>(d);
        net = std::make_shared<VastAdNetwork>(demo, Settings(), &client, KorvanMobileAds::WorkMode::FrameLoop);
        net->SetTags(tags);
        engine::Object& o = h->GetEngine().CreateObject("Ads");
        ads = &o.AddComponent<AdmobController>();
        ads->sdk = net;
        ads->SetAdsData(0.f, 0);
        overlay = &KorvanMobileAds::BuildVastAdOverlay(h->GetEngine(), ads);
    }
    // Frames, each with one answer of the client and the frame pump's events, as in the page.
    template <class Client>
    bool StepAnswering(Client& client, const std::function<bool()>& pred, float delta = Harness::kFrame) {
        return StepUntil(
            [&] {
                client.AnswerOne();
                KorvanMobileAds::FramePump::Pump();
                return pred();
            },
            delta);
    }
};

// ---------------------------------------------------------------- playing

TEST_F(VastAdsTest, InterstitialShowsItsSkipAtTheOffsetAndTracksInOrder) {
    std::string doc = Fixture("iab-4.2/Inline_Linear_Tag-test.xml");
    // The samples have no skip offset; this one gets five seconds.
    doc = std::regex_replace(doc, std::regex("<Linear>"), "<Linear skipoffset=\"00:00:05\">");
    Serve("/tag", doc);
    Start(InterstitialTag(server.Url("/tag")));
    ASSERT_TRUE(StepUntil([&] { return ads->IsInterstitialAvailable(); }));
    EXPECT_TRUE(Pings().empty());  // nothing is tracked before the show
    ASSERT_EQ(fs::exists(cache), true);

    Probe closed;
    ASSERT_TRUE(ads->ShowInterstitial(closed.list));
    ASSERT_TRUE(StepUntil([&] { return Shown(overlay->card); }));
    EXPECT_FALSE(Shown(overlay->skipControl));
    const float step = 0.1f;
    double before = 0.0;
    ASSERT_TRUE(StepUntil(
        [&] {
            if (!Shown(overlay->skipControl)) before = overlay->player->Time();
            return Shown(overlay->skipControl);
        },
        step));
    EXPECT_LT(before, 5.0);
    EXPECT_GE(overlay->player->Time(), 5.0);
    EXPECT_LT(overlay->player->Time(), 5.0 + 2 * step);
    EXPECT_TRUE(Shown(overlay->learnMoreControl));
    EXPECT_FALSE(Shown(overlay->closeControl));

    h->ClickCanvas(CanvasPoint(*overlay->skipControl));
    ASSERT_TRUE(StepUntil([&] { return closed.runs == 1; }));
    EXPECT_FALSE(Shown(overlay->card));
    WaitForPings();
    EXPECT_EQ(Pings(), (std::vector<std::string>{"/track/impression", "/tracking/start", "/tracking/firstQuartile"}));
    EXPECT_EQ(net->Counts().skips, 1);
}

TEST_F(VastAdsTest, RewardedIsNotSkippablePaysAtCompleteAndTracksEveryEvent) {
    Serve("/tag", Fixture("iab-4.2/Inline_Linear_Tag-test.xml"));
    Start(RewardedTag(server.Url("/tag")));
    ASSERT_TRUE(StepUntil([&] { return ads->IsRewardVideoAvailable(); }));

    Probe completed, closed;
    ASSERT_TRUE(ads->ShowRewarded(completed.list, closed.list));
    ASSERT_TRUE(StepUntil([&] { return Shown(overlay->card); }));
    bool skipSeen = false;
    ASSERT_TRUE(StepUntil(
        [&] {
            skipSeen = skipSeen || Shown(overlay->skipControl);
            return Shown(overlay->closeControl);
        },
        0.25f));
    EXPECT_FALSE(skipSeen);
    EXPECT_FALSE(net->Skip());
    EXPECT_EQ(completed.runs, 0);  // handed over at the close
    h->ClickCanvas(CanvasPoint(*overlay->closeControl));
    // A watched ad answers its caller with the completion (the close list is for ads left early).
    ASSERT_TRUE(StepUntil([&] { return completed.runs == 1; }));
    EXPECT_EQ(closed.runs, 0);
    WaitForPings();
    EXPECT_EQ(Pings(), (std::vector<std::string>{"/track/impression", "/tracking/start", "/tracking/firstQuartile",
                                                 "/tracking/midpoint", "/tracking/progress-10",
                                                 "/tracking/thirdQuartile", "/tracking/complete"}));
    EXPECT_EQ(net->Counts().rewards, 1);
}

TEST_F(VastAdsTest, WrapperChainsFromTheSamplesPlayWithMergedImpressions) {
    struct Case {
        const char* wrapper;
        const char* inlineSample;
    };
    const std::vector<Case> cases = {
        {"iab-4.2/Wrapper_Tag-test.xml", "iab-4.2/Inline_Companion_Tag-test.xml"},
        {"iab-4.0/Wrapper_Tag-test.xml", "iab-4.0/Inline_Companion_Tag-test.xml"},
        {"iab-3.0/Wrapper_Tag-test.xml", "iab-3.0/Inline_Companion_Tag-test.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wrapper);
        seen = server.Requests().size();
        const std::string wrapper = Serve("/tag", Fixture(c.wrapper));
        const std::string inlineDoc = Fixture(c.inlineSample);
        const auto completes = [](const std::string& doc) {
            std::ptrdiff_t n = 0;
            for (std::size_t at = doc.find("event=\"complete\""); at != std::string::npos;
                 at = doc.find("event=\"complete\"", at + 1))
                ++n;
            return n;
        };
        // The wrapper names the inline sample by its address on the samples' server.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(wrapper, m, std::regex(R"(http://127\.0\.0\.1:[0-9]+(/[^\]\s]*\.xml))")));
        Serve(m[1].str(), inlineDoc);
        Start(InterstitialTag(server.Url("/tag")));
        ASSERT_TRUE(StepUntil([&] { return ads->IsInterstitialAvailable(); }));
        Probe closed;
        ASSERT_TRUE(ads->ShowInterstitial(closed.list));
        ASSERT_TRUE(StepUntil([&] { return Shown(overlay->closeControl); }, 0.5f));
        h->ClickCanvas(CanvasPoint(*overlay->closeControl));
        ASSERT_TRUE(StepUntil([&] { return closed.runs == 1; }));
        WaitForPings();
        const std::vector<std::string> pings = Pings();
        // The wrapper's impression first, then the inline ad's, before anything else.
        ASSERT_GE(pings.size(), 3u);
        EXPECT_EQ(pings[0], "/track/impression");
        EXPECT_EQ(pings[1], "/track/impression");
        // Every complete address of the chain, the wrapper's and the inline ad's, once each.
        EXPECT_EQ(std::count(pings.begin(), pings.end(), "/tracking/complete"),
                  completes(wrapper) + completes(inlineDoc));
        EXPECT_EQ(pings.back(), "/tracking/complete");
        TearDown();
        h = std::make_unique<Harness>();
        SetUp();
    }
}

// "Learn more" opens the advertiser's page through the link opener and sends the click
// tracking once; mute and unmute are tracked once each; the close after the end is closeLinear.
TEST_F(VastAdsTest, LearnMoreOpensTheClickThroughAndMuteIsTracked) {
    struct Opener final : KorvanMobileAds::LinkOpener {
        std::vector<std::string> opened;
        bool Open(const std::string& address) override {
            opened.push_back(address);
            return true;
        }
    } opener;
    KorvanMobileAds::LinkOpeners::Provide([&opener] { return &opener; });
    std::string doc = Fixture("iab-4.2/Video_Clicks_and_click_tracking-Inline-test.xml");
    doc = std::regex_replace(doc, std::regex("<TrackingEvents>"),
                             "<TrackingEvents><Tracking event=\"mute\">https://t.example/mute</Tracking>"
                             "<Tracking event=\"unmute\">https://t.example/unmute</Tracking>"
                             "<Tracking event=\"closeLinear\">https://t.example/closeLinear</Tracking>");
    Serve("/tag", doc);
    Start(InterstitialTag(server.Url("/tag")));
    ASSERT_TRUE(StepUntil([&] { return ads->IsInterstitialAvailable(); }));
    Probe closed;
    ASSERT_TRUE(ads->ShowInterstitial(closed.list));
    ASSERT_TRUE(StepUntil([&] { return Shown(overlay->card) && overlay->player->IsPlaying(); }));
    ASSERT_TRUE(Shown(overlay->learnMoreControl));
    h->ClickCanvas(CanvasPoint(*overlay->learnMoreControl));
    h->ClickCanvas(CanvasPoint(*overlay->learnMoreControl));
    // The sample's iabtechlab.com, each time it is asked for.
    EXPECT_EQ(opener.opened, (std::vector<std::string>{server.Url(""), server.Url("")}));
    engine::Object& mute = *overlay->muteControl;
    h->ClickCanvas(CanvasPoint(mute));
    h->Step();
    EXPECT_TRUE(overlay->player->muted);
    EXPECT_EQ(overlay->muteLabel->text, "SOUND ON");
    h->ClickCanvas(CanvasPoint(mute));
    h->Step();
    EXPECT_FALSE(overlay->player->muted);
    ASSERT_TRUE(StepUntil([&] { return Shown(overlay->closeControl); }, 0.5f));
    h->ClickCanvas(CanvasPoint(*overlay->closeControl));
    ASSERT_TRUE(StepUntil([&] { return closed.runs == 1; }));
    KorvanMobileAds::LinkOpeners::Clear();
    WaitForPings();
    const std::vector<std::string> pings = Pings();
    const auto at = [&](const std::string& p) { return std::find(pings.begin(), pings.end(), p) - pings.begin(); };
    EXPECT_EQ(std::count(pings.begin(), pings.end(), "/clickTracking"), 1);
    EXPECT_LT(at("/tracking/start"), at("/clickTracking"));
    EXPECT_LT(at("/clickTracking"), at("/mute"));
    EXPECT_LT(at("/mute"), at("/unmute"));
    EXPECT_LT(at("/tracking/complete"), at("/closeLinear"));
    EXPECT_EQ(pings.back(), "/closeLinear");
}

// The rewarded interstitial arrives loaded through the load callback and pays at complete; an
// ad whose cached video went (the player cleared the game's data) fails to show and hands the
// caller its close without tracking anything.
TEST_F(VastAdsTest, RewardedInterstitialPaysAtCompleteAndAGoneVideoFailsTheShow) {
    Serve("/tag", Fixture("iab-4.2/Inline_Linear_Tag-test.xml"));
    VastTags tags;
    tags.rewardedInterstitial = server.Url("/tag");
    tags.interstitial = server.Url("/tag");
    Start(tags);
    ads->rewardedInterstitialId = "vast-rewarded-interstitial";  // before the controller's first frame loads it
    ASSERT_TRUE(StepUntil([&] { return ads->IsRewardInterstitialAvailable() && ads->IsInterstitialAvailable(); }));

    Probe completed, closed;
    ASSERT_TRUE(ads->ShowRewardedInterstitialAd(completed.list, closed.list));
    ASSERT_TRUE(StepUntil([&] { return Shown(overlay->closeControl); }, 0.5f));
    EXPECT_EQ(overlay->title->text, "Rewarded advertisement");
    h->ClickCanvas(CanvasPoint(*overlay->closeControl));
    ASSERT_TRUE(StepUntil([&] { return completed.runs == 1; }));
    EXPECT_EQ(closed.runs, 0);
    WaitForPings();
    EXPECT_EQ(Pings().back(), "/tracking/complete");

    seen = server.Requests().size();
    fs::remove_all(cache);
    engine::LogCapture log;
    Probe gone;
    ASSERT_TRUE(ads->ShowInterstitial(gone.list));
    ASSERT_TRUE(StepUntil([&] { return gone.runs == 1; }));
    EXPECT_TRUE(log.Contains("VAST: show refused: The ad's video is gone."));
    EXPECT_FALSE(Shown(overlay->card));
    WaitForPings();
    EXPECT_TRUE(Pings().empty());
}

// ---------------------------------------------------------------- refusals

TEST_F(VastAdsTest, RefusedAdsFailTheLoadWithTheirCodeAndTheControllerRetries) {
    const std::string vpaid = R"(<VAST version="4.2"><Ad id="v"><InLine><AdSystem>x</AdSystem><AdTitle>t</AdTitle>
<Error>https://ads.example/error?code=[ERRORCODE]</Error><Impression>https://ads.example/imp</Impression>
<Creatives><Creative><Linear><Duration>00:00:10</Duration><MediaFiles>
<MediaFile delivery="progressive" type="application/javascript" apiFramework="VPAID" width="640" height="360">https://ads.example/vpaid.js</MediaFile>
</MediaFiles></Linear></Creative></Creatives></InLine></Ad></VAST>)";
    const std::string loop = R"(<VAST version="4.2"><Ad id="w"><Wrapper><AdSystem>x</AdSystem>
<Error>https://ads.example/error?code=[ERRORCODE]</Error><Impression>https://ads.example/imp</Impression>
<VASTAdTagURI>https://ads.example/tag</VASTAdTagURI></Wrapper></Ad></VAST>)";
    std::string notVideo = Fixture("iab-4.2/Inline_Linear_Tag-test.xml");
    notVideo = std::regex_replace(notVideo, std::regex("<Error>"),
                                  "<Error><![CDATA[https://ads.example/error?code=[ERRORCODE]]]></Error><Error>");
    struct Case {
        const char* name;
        std::string doc;        // served at /tag
        std::string media;      // served for the .mp4 addresses
        std::string tag;        // empty: the server's /tag
        std::string errorPing;  // expected among the requests; empty: none
        const char* logLine;
    };
    const std::vector<Case> cases = {
        {"vpaid only", vpaid, FakeMp4(), "", "/error?code=403", "VAST: ad refused (403)"},
        {"wrapper loop", loop, FakeMp4(), "", "/error?code=302", "VAST: ad refused (302)"},
        {"file tag", "", FakeMp4(), "file:///etc/passwd", "", "VAST: no ad from file:///etc/passwd (301)"},
        {"not a video", notVideo, "<html>surprise</html>", "", "/error?code=405", "the media file is not a video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::LogCapture log;
        const std::size_t earlier = server.Requests().size();  // of the cases before
        if (!c.doc.empty()) Serve("/tag", c.doc, c.media);
        Start(InterstitialTag(c.tag.empty() ? server.Url("/tag") : c.tag), {}, /*retry=*/true);
        ASSERT_TRUE(StepUntil([&] { return ads->retriesScheduled.load() >= 1; }));
        EXPECT_FALSE(ads->IsInterstitialAvailable());
        EXPECT_TRUE(log.Contains(c.logLine));
        WaitForPings();
        std::vector<std::string> requests = server.Requests();
        requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(earlier));
        if (!c.errorPing.empty()) {
            EXPECT_NE(std::find(requests.begin(), requests.end(), c.errorPing), requests.end());
        }
        if (c.tag.rfind("file:", 0) == 0) {
            EXPECT_TRUE(requests.empty());
        }
        EXPECT_EQ(std::count(requests.begin(), requests.end(), "/imp"), 0);  // nothing shown, nothing tracked
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                                [](const std::string& r) { return r.find(".js") != std::string::npos; }),
                  0);  // nothing is fetched to be run
        TearDown();
        h = std::make_unique<Harness>();
        SetUp();
    }
}

TEST_F(VastAdsTest, MediaThatNeverEndsDownloadingFailsTheLoadInItsTimeLimit) {
    LoopbackHttpServer slow;  // answers after the media's time limit
    std::string doc = Fixture("iab-4.2/Inline_Linear_Tag-test.xml");
    doc = std::regex_replace(doc, std::regex(R"(https://iab-publicfiles\.s3\.amazonaws\.com)"), slow.Url(""));
    server.Route("/tag", {200, PointAt(std::regex_replace(doc, std::regex(slow.Url("")), "SLOW"), server)});
    // Put the slow server's address back for the media files only.
    std::string body = PointAt(doc, server);
    body = std::regex_replace(body, std::regex(R"(http://127\.0\.0\.1:[0-9]+(/vast/))"), slow.Url("/vast/"));
    server.Route("/tag", {200, body});
    for (const char* name : {"/vast/VAST-4.0-Short-Intro.mp4", "/vast/VAST-4.0-Short-Intro-mid-resolution.mp4",
                             "/vast/VAST-4.0-Short-Intro-low-resolution.mp4"})
        slow.Route(name, {200, FakeMp4(), {}, 6000});
    engine::LogCapture log;
    VastSettings s = Settings();
    s.mediaTimeoutSeconds = 0.5;
    Start(InterstitialTag(server.Url("/tag")), s, /*retry=*/true);
    ASSERT_TRUE(StepUntil([&] { return ads->retriesScheduled.load() >= 1; }));
    EXPECT_TRUE(log.Contains("VAST: the video did not arrive"));
    EXPECT_FALSE(ads->IsInterstitialAvailable());
    WaitForPings();
    const std::vector<std::string> requests = server.Requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "/error"), requests.end());  // the sample's Error address
    EXPECT_TRUE(fs::is_empty(cache));                                                  // no partial file kept
}

// Quitting while the ad server is still sending: the tag or the video trickles in forever
// (30 s limits, as in the game), and the controller and the network go. That returns at once
// (the downloads are cancelled) instead of waiting out the limit; nothing half-downloaded stays.
TEST_F(VastAdsTest, QuittingDuringAnEndlessDownloadDoesNotWaitForItsLimit) {
    struct Case {
        const char* what;
        bool endlessTag;
    };
    for (const Case c : {Case{"the tag never ends", true}, Case{"the video never ends", false}}) {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer endless;
        endless.Route("/tag", heptad::testing::TrickleForever());
        std::string body = PointAt(Fixture("iab-4.2/Inline_Linear_Tag-test.xml"), server);
        body = std::regex_replace(body, std::regex(R"(http://127\.0\.0\.1:[0-9]+(/vast/))"), endless.Url("/vast/"));
        server.Route("/tag", {200, body});
        for (const char* name : {"/vast/VAST-4.0-Short-Intro.mp4", "/vast/VAST-4.0-Short-Intro-mid-resolution.mp4",
                                 "/vast/VAST-4.0-Short-Intro-low-resolution.mp4"})
            endless.Route(name, heptad::testing::TrickleForever());
        VastSettings s = Settings();
        s.tagBudget = std::chrono::milliseconds(30000);
        s.mediaTimeoutSeconds = 30.0;
        h.reset();  // one engine at a time: the fixture's goes before this case's comes
        h = std::make_unique<Harness>();
        Start(InterstitialTag(c.endlessTag ? endless.Url("/tag") : server.Url("/tag")), s);
        ASSERT_TRUE(StepUntil([&] { return endless.RequestCount() > 0; })) << "the download never started";
        h->Step(5);
        const auto start = std::chrono::steady_clock::now();
        h.reset();
        net.reset();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(15)) << "quitting waited for the download's 30 s limit";
        EXPECT_TRUE(!fs::exists(cache) || fs::is_empty(cache));
    }
}

// ---------------------------------------------------------------- banner

// The banner tag's NonLinear ad in the strip: its picture fetched before it counts as loaded,
// the impression when it shows, the strip a link to the advertiser with its click tracking
// once; a picture that is not PNG or JPEG fails the load with 503.
TEST_F(VastAdsTest, BannerShowsTheNonLinearImageTracksAndOpensItsClickThrough) {
    struct Opener final : KorvanMobileAds::LinkOpener {
        std::vector<std::string> opened;
        bool Open(const std::string& address) override {
            opened.push_back(address);
            return true;
        }
    } opener;
    KorvanMobileAds::LinkOpeners::Provide([&opener] { return &opener; });
    struct Case {
        const char* name;
        std::string image;
        bool plays;
    };
    platform::desktop::ThreadedImageDecoder decoder;
    KorvanMobileAds::ImageDecoders::Provide([&decoder] { return &decoder; });
    for (const Case& c : {Case{"png", TinyPng(), true}, Case{"html", "<html></html>", false}}) {
        SCOPED_TRACE(c.name);
        seen = server.Requests().size();
        engine::LogCapture log;
        Serve("/banner", Fixture("iab-4.2/Inline_Non-Linear_Tag-test.xml"));
        server.Route("/media/20150623005446/en/473787/21/iab_tech_lab.jpg", {200, c.image});
        VastTags tags;
        tags.banner = server.Url("/banner");
        Start(tags);
        if (!c.plays) {
            ASSERT_TRUE(StepUntil([&] { return log.Contains("VAST: the banner's image is not a PNG or JPEG"); }));
            WaitForPings();
            EXPECT_FALSE(Shown(overlay->banner));
            EXPECT_EQ(Pings(), (std::vector<std::string>{"/error"}));
            break;
        }
        ASSERT_TRUE(StepUntil([&] { return Shown(overlay->banner); }));
        EXPECT_EQ(ads->DemoNetwork()->BannerOnScreen(), false);  // the demo strip stays away
        ASSERT_TRUE(StepUntil([&] { return overlay->bannerImage->texture != nullptr; }));
        EXPECT_EQ(overlay->bannerImage->texture->width, 4);
        h->ClickCanvas(CanvasPoint(*overlay->banner));
        h->ClickCanvas(CanvasPoint(*overlay->banner));
        EXPECT_EQ(opener.opened, (std::vector<std::string>{server.Url(""), server.Url("")}));
        WaitForPings();
        EXPECT_EQ(Pings(), (std::vector<std::string>{"/track/impression", "/tracking/clickTracking"}));
        TearDown();
        h = std::make_unique<Harness>();
        SetUp();
    }
    KorvanMobileAds::LinkOpeners::Clear();
    KorvanMobileAds::ImageDecoders::Clear();
}

// ---------------------------------------------------------------- routing and pings

TEST_F(VastAdsTest, UnitsWithoutATagGetDemoAds) {
    Serve("/tag", Fixture("iab-4.2/Inline_Linear_Tag-test.xml"));
    Start(InterstitialTag(server.Url("/tag")));
    ASSERT_TRUE(StepUntil([&] { return ads->IsInterstitialAvailable() && ads->IsRewardVideoAvailable(); }));
    ASSERT_EQ(ads->DemoNetwork(), demo.get());
    EXPECT_GE(demo->LoadRequests(), 2);  // the rewarded ad and the banner
    EXPECT_EQ(net->Counts().loadRequests, 1);
    Probe completed, closed;
    ASSERT_TRUE(ads->ShowRewarded(completed.list, closed.list));
    ASSERT_TRUE(StepUntil([&] { return demo->Card().kind != KorvanMobileAds::DemoAdKind::None; }));
    EXPECT_FALSE(Shown(overlay->card));
    demo->WatchToEnd();
    ASSERT_TRUE(StepUntil([&] { return completed.runs == 1; }));
}

TEST_F(VastAdsTest, PingsToAServerThatNeverAnswersNeitherHoldTheAdNorGrowWithoutBound) {
    LoopbackHttpServer silent;  // answers each request after ten seconds
    std::string impressions;
    for (int i = 0; i < 80; ++i)
        impressions += "<Impression>" + silent.Url("/imp" + std::to_string(i)) + "</Impression>";
    silent.Route("/imp0", {200, "", {}, 10000});
    std::string doc = Fixture("iab-4.2/Inline_Linear_Tag-test.xml");
    doc = std::regex_replace(doc, std::regex("<AdTitle>"), impressions + "<AdTitle>");
    Serve("/tag", doc);
    VastSettings s = Settings();
    s.pingTimeoutSeconds = 1.0;
    Start(RewardedTag(server.Url("/tag")), s);
    ASSERT_TRUE(StepUntil([&] { return ads->IsRewardVideoAvailable(); }));
    engine::LogCapture log;
    Probe completed, closed;
    ASSERT_TRUE(ads->ShowRewarded(completed.list, closed.list));
    ASSERT_TRUE(StepUntil([&] { return Shown(overlay->closeControl); }, 0.5f));
    h->ClickCanvas(CanvasPoint(*overlay->closeControl));
    ASSERT_TRUE(StepUntil([&] { return completed.runs == 1; }));
    const KorvanMobileAds::VastCounts counts = net->Counts();
    EXPECT_GT(counts.pingsDropped, 0);
    EXPECT_LE(counts.pingsQueued - counts.pingsSent - counts.pingsFailed, 64);
    EXPECT_TRUE(log.Contains("VAST: tracking ping dropped (too many waiting)"));
}

}  // namespace

// ---------------------------------------------------------------- without worker threads

// The browser's kind of client: Start returns at once and the answer comes later, on the page's
// event loop (here: one answer per frame, fetched from the loopback server then).
class DeferredClient final : public KorvanMobileAds::WebClient {
public:
    explicit DeferredClient(KorvanMobileAds::WebClient& real) : real_(real) {}
    KorvanMobileAds::WebResponse Get(const KorvanMobileAds::WebRequest&) override {
        ADD_FAILURE() << "a client that does not block was asked to block";
        return {};
    }
    bool Blocks() const override { return false; }
    void Start(const KorvanMobileAds::WebRequest& request,
               std::function<void(KorvanMobileAds::WebResponse)> done) override {
        waiting_.push_back({request, std::move(done)});
        if (request.ping) {
            ++pingsInFlight_;
            maxPingsInFlight = std::max(maxPingsInFlight, pingsInFlight_);
        }
    }
    void AnswerOne() {
        if (waiting_.empty()) return;
        Waiting w = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        if (w.request.ping) --pingsInFlight_;
        w.done(real_.Get(w.request));
    }
    int maxPingsInFlight = 0;

private:
    struct Waiting {
        KorvanMobileAds::WebRequest request;
        std::function<void(KorvanMobileAds::WebResponse)> done;
    };
    KorvanMobileAds::WebClient& real_;
    std::vector<Waiting> waiting_;
    int pingsInFlight_ = 0;
};

// The browser's path: no thread of the network's own, the wrapper chain followed answer by
// answer, the media file kept before "loaded", the pings one at a time in the order of the
// events; and a loop in the chain refused with the same code as on a thread.
TEST_F(VastAdsTest, WithoutWorkerThreadsTheChainIsFollowedAnswerByAnswer) {
    DeferredClient client(web);
    const std::string wrapper = Serve("/tag", Fixture("iab-4.2/Wrapper_Tag-test.xml"));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(wrapper, m, std::regex(R"(http://127\.0\.0\.1:[0-9]+(/[^\]\s]*\.xml))")));
    Serve(m[1].str(), Fixture("iab-4.2/Inline_Linear_Tag-test.xml"));
    server.Route("/loop", {200, "<VAST version=\"4.2\"><Ad id=\"w\"><Wrapper><AdSystem>s</AdSystem><Error>" +
                                    server.Url("/loop-error?c=[ERRORCODE]") + "</Error><VASTAdTagURI>" +
                                    server.Url("/loop") + "</VASTAdTagURI></Wrapper></Ad></VAST>"});

    VastTags tags;
    tags.rewarded = server.Url("/tag");
    tags.interstitial = server.Url("/loop");
    StartFrameLoop(tags, client);
    const auto step = [&](const std::function<bool()>& pred, float delta = Harness::kFrame) {
        return StepAnswering(client, pred, delta);
    };

    ASSERT_TRUE(step([&] { return ads->IsRewardVideoAvailable(); }));
    EXPECT_TRUE(fs::exists(cache) && !fs::is_empty(cache)) << "the video is kept before the ad counts as loaded";
    EXPECT_TRUE(step([&] { return net->Counts().loadFailures >= 1; })) << "the looping interstitial fails";
    EXPECT_FALSE(ads->IsInterstitialAvailable());

    Probe completed, closed;
    ASSERT_TRUE(ads->ShowRewarded(completed.list, closed.list));
    ASSERT_TRUE(step([&] { return Shown(overlay->closeControl); }, 0.25f));
    h->ClickCanvas(CanvasPoint(*overlay->closeControl));
    ASSERT_TRUE(step([&] { return completed.runs == 1; }));
    ASSERT_TRUE(step([&] { return net->Idle() && net->Counts().pingsSent + net->Counts().pingsFailed >= 9; }));
    std::vector<std::string> pings = Pings();
    // Each load of the looping tag asked for it once and pinged its error once with 302 (the
    // repeated address is never requested); the rest is the rewarded ad's, in its order.
    const auto loops = std::count(pings.begin(), pings.end(), "/loop");
    EXPECT_GE(loops, 1);
    EXPECT_EQ(std::count(pings.begin(), pings.end(), "/loop-error?c=302"), loops);
    std::erase(pings, "/loop-error?c=302");
    std::erase(pings, "/loop");
    ASSERT_GE(pings.size(), 3u);
    EXPECT_EQ(pings[0], "/track/impression");  // the wrapper's
    EXPECT_EQ(pings[1], "/track/impression");  // the inline ad's
    EXPECT_EQ(pings.back(), "/tracking/complete");
    EXPECT_EQ(client.maxPingsInFlight, 1) << "pings go one after another";
    EXPECT_EQ(net->Counts().rewards, 1);
}

// The banner on the browser's path: the NonLinear chain and its image answer by answer, the
// picture in the VAST strip with its impression; an answer that is no picture fails the load
// with the sample's error ping, as on a thread.
TEST_F(VastAdsTest, WithoutWorkerThreadsTheBannerLoadsAnswerByAnswer) {
    platform::desktop::ThreadedImageDecoder decoder;
    KorvanMobileAds::ImageDecoders::Provide([&decoder] { return &decoder; });
    struct Case {
        const char* name;
        std::string image;
        bool plays;
    };
    for (const Case& c : {Case{"png", TinyPng(), true}, Case{"html", "<html></html>", false}}) {
        SCOPED_TRACE(c.name);
        DeferredClient client(web);
        engine::LogCapture log;
        Serve("/banner", Fixture("iab-4.2/Inline_Non-Linear_Tag-test.xml"));
        server.Route("/media/20150623005446/en/473787/21/iab_tech_lab.jpg", {200, c.image});
        VastTags tags;
        tags.banner = server.Url("/banner");
        StartFrameLoop(tags, client);
        ads->retryFailedLoads.store(false);  // one load: the refusal's ping alone
        if (c.plays) {
            ASSERT_TRUE(StepAnswering(client, [&] { return Shown(overlay->banner); }));
            EXPECT_FALSE(ads->DemoNetwork()->BannerOnScreen());
            ASSERT_TRUE(StepAnswering(client, [&] { return overlay->bannerImage->texture != nullptr; }));
            EXPECT_EQ(overlay->bannerImage->texture->width, 4);
            ASSERT_TRUE(StepAnswering(
                client, [&] { return net->Idle() && net->Counts().pingsSent + net->Counts().pingsFailed >= 1; }));
            EXPECT_EQ(Pings(), (std::vector<std::string>{"/track/impression"}));
        } else {
            ASSERT_TRUE(
                StepAnswering(client, [&] { return log.Contains("VAST: the banner's image is not a PNG or JPEG"); }));
            ASSERT_TRUE(StepAnswering(
                client, [&] { return net->Idle() && net->Counts().pingsSent + net->Counts().pingsFailed >= 1; }));
            EXPECT_FALSE(Shown(overlay->banner));
            EXPECT_EQ(Pings(), (std::vector<std::string>{"/error"}));
            EXPECT_EQ(net->Counts().loadsFilled, 0);
        }
        TearDown();
        h = std::make_unique<Harness>();
        seen = server.Requests().size();
        SetUp();
    }
    KorvanMobileAds::ImageDecoders::Clear();
}
