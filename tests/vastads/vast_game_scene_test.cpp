// A VAST interstitial in the real game: the app started from its first scene on the headless
// harness with the VAST network as its ad network, the player the boot scene builds, the game
// clock held while the video plays, the back key kept from the game, and the game running on
// after the skip.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "engine/callback_list.h"
#include "engine/input.h"
#include "platform/desktop/curl_web_client.h"
#include "scenes/boot_scene.h"
#include "services/admob_controller.h"
#include "services/vast_ad_network.h"
#include "services/vast_ad_overlay.h"
#include "tests/board/game_scene_fixture.h"
#include "tests/support/loopback_http_server.h"

namespace {

namespace fs = std::filesystem;
using KorvanMobileAds::AdmobController;
using KorvanMobileAds::VastAdOverlay;

// Serves a rewritten VAST tag and its media from a loopback HTTP server, installs an ad network
// pointed at that tag, then drives one interstitial from load to close. BeforeLoad fills the
// shared boot settings, so the network must be in place there for the controller to pick it up.
// The test then advances by polling conditions through StepUntil, since fetching and showing take
// an unknown number of frames. TearDown clears the shared settings and deletes the cache folder.
class VastGameSceneTest : public GameSceneTest {
protected:
    heptad::testing::LoopbackHttpServer server;
    platform::desktop::CurlWebClient web;
    // The process id keeps test processes running at the same time out of each other's cache.
    fs::path cache = fs::temp_directory_path() / ("heptad-vast-game-" + std::to_string(::getpid()));
    std::shared_ptr<KorvanMobileAds::VastAdNetwork> net;

    void BeforeLoad() override {
        h.Prefs().SetInt("PlayedDragTutorial", 1);
        h.Prefs().SetInt("PlayedBoosterTutorial", 1);
        std::ifstream in(std::string(HEPTAD_SOURCE_DIR) + "/tests/fixtures/vast/iab-4.2/Inline_Linear_Tag-test.xml");
        std::stringstream doc;
        doc << in.rdbuf();
        // Only scheme and host are replaced. Each path survives, which is why the media routes
        // below and the tracking paths checked at the end match the fixture's own.
        std::string body = std::regex_replace(doc.str(), std::regex(R"(https?://[A-Za-z0-9.\-]+)"), server.Url(""));
        body = std::regex_replace(body, std::regex("<Linear>"), "<Linear skipoffset=\"00:00:03\">");
        server.Route("/tag", {200, body});
        // The explicit length of 12 is needed because the first byte is zero and would otherwise
        // end the string at once. The literal is split because the f would be read as another hex
        // digit of the escape.
        std::string mp4(
            "\0\0\0\x18"
            "ftypmp42",
            12);
        mp4.append(512, '\0');
        for (const char* path : {"/vast/VAST-4.0-Short-Intro.mp4", "/vast/VAST-4.0-Short-Intro-mid-resolution.mp4",
                                 "/vast/VAST-4.0-Short-Intro-low-resolution.mp4"})
            server.Route(path, {200, mp4});
        KorvanMobileAds::VastSettings settings;
        settings.cacheFolder = cache;
        net = std::make_shared<KorvanMobileAds::VastAdNetwork>(nullptr, settings, &web);
        KorvanMobileAds::VastTags tags;
        tags.interstitial = server.Url("/tag");
        net->SetTags(tags);
        scenes::Boot().adNetwork = net;
    }
    void TearDown() override {
        // The boot settings outlive the test, so a later one would otherwise inherit this network.
        scenes::Boot() = {};
        std::error_code ec;
        fs::remove_all(cache, ec);
    }
    // Game time moves by delta per step, but the limit is ten real seconds. The short sleep gives
    // work outside the stepping thread time to finish. A condition that already holds takes no
    // step.
    bool StepUntil(const std::function<bool()>& pred, float delta = engine::headless::Harness::kFrame) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            h.Step(1, delta);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(VastGameSceneTest, InterstitialHoldsTheGameUntilSkippedAndKeepsTheBackKey) {
    AdmobController* ads = AdmobController::instance();
    ASSERT_NE(ads, nullptr);
    ASSERT_EQ(ads->VastNetwork(), net.get());
    ASSERT_TRUE(StepUntil([&] { return ads->IsInterstitialAvailable(); }));
    auto* overlay = h.GetEngine().FindFirstActiveObjectOfType<VastAdOverlay>();
    ASSERT_NE(overlay, nullptr);

    ads->SetAdsData(0.f, 0);  // no gap between interstitials
    int closes = 0;
    ASSERT_TRUE(ads->ShowInterstitial(engine::MakeCallbacks([&closes] { ++closes; })));
    ASSERT_TRUE(StepUntil([&] { return overlay->card->ActiveInHierarchy(); }));
    EXPECT_TRUE(h.GetEngine().GameClockHeld());
    h.GetEngine().Input().KeyDown(static_cast<int>(engine::Key::Escape));
    h.Step();
    EXPECT_FALSE(table->settingPanel->ActiveInHierarchy()) << "the back key does not reach the game";

    // Three seconds of stepped time take about 30 steps of 0.1, far fewer than at the default
    // frame length.
    ASSERT_TRUE(StepUntil([&] { return overlay->skipControl->ActiveInHierarchy(); }, 0.1f));
    EXPECT_GE(overlay->player->Time(), 3.f);
    overlay->_Skip();
    ASSERT_TRUE(StepUntil([&] { return closes == 1; }));
    EXPECT_FALSE(overlay->card->ActiveInHierarchy());
    EXPECT_FALSE(h.GetEngine().GameClockHeld());
    // Tracking requests may still be under way after the close, so the server's list is read only
    // once the network is idle.
    ASSERT_TRUE(StepUntil([&] { return net->Idle(); }));
    const std::vector<std::string> requests = server.Requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "/track/impression"), requests.end());
    EXPECT_NE(std::find(requests.begin(), requests.end(), "/tracking/start"), requests.end());
}

}  // namespace
