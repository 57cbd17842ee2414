// The whole app on the headless harness, with a remote configuration (served on loopback)
// whose icon and banner addresses point at hostile files: the images come to nothing, with a
// log line each, and the game goes on stepping frames and showing its screens.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>

#include "board/table.h"
#include "platform/desktop/curl_web_client.h"
#include "platform/desktop/threaded_image_decoder.h"
#include "platform/headless/harness.h"
#include "scenes/boot_scene.h"
#include "scenes/game_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "services/cross_promotion_controller.h"
#include "services/cross_promotion_manager.h"
#include "tests/cross/cross_fixture.h"
#include "tests/cross/image_bytes.h"

namespace {

using Korvan::CrossPromotion::CrossPromotionController;
using Korvan::CrossPromotion::CrossPromotionManager;

class HostileImageSceneTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const std::string hostile = heptad::testing::HostileFile(GetParam());
        server.Route("/icon", {200, hostile});
        server.Route("/banner", {200, hostile});
        server.Route("/config",
                     {200, R"({"mobile_ads_android": {"enableCrossPromotion": 1, "iconUrl": ")" + server.Url("/icon") +
                               R"(", "bannerUrl": ")" + server.Url("/banner") + R"(", "settingShowBanner": 1}})"});
        scenes::Boot().configUrl = server.Url("/config");
        scenes::Boot().dataFolder = data.path();
        scenes::RegisterScenes(h.GetEngine());
        h.GetEngine().LoadScene(scenes::kBoot);
    }
    void TearDown() override { scenes::Boot() = {}; }

    // Steps frames (with a short real pause each, for the loopback server and the workers)
    // until `done` holds or a few real seconds have gone by.
    template <class Pred>
    bool StepUntil(Pred done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            h.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    heptad::testing::LoopbackHttpServer server;
    platform::desktop::CurlWebClient curl;
    KorvanMobileAds::ScopedService<KorvanMobileAds::WebClient> useWeb{&curl};
    platform::desktop::ThreadedImageDecoder decoder;
    KorvanMobileAds::ScopedService<KorvanMobileAds::ImageDecoder> useDecoder{&decoder};
    heptad::testing::TempFolder data{"heptad-cross-scene"};
    engine::headless::Harness h;  // last: the app goes before what its workers use
};

TEST_P(HostileImageSceneTest, NoImageALogLineAndTheGameGoesOn) {
    ASSERT_TRUE(StepUntil([this] {
        return h.Log().Count("not an image we can show") >= 2 && h.GetEngine().ActiveSceneIndex() == scenes::kGame;
    })) << "the configuration's images never came to an end";
    CrossPromotionController* controller = CrossPromotionController::instance();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->EnableCrossPromotion);
    EXPECT_FALSE(controller->appIcon);
    EXPECT_FALSE(controller->appBanner);
    EXPECT_EQ(controller->PendingDownloads(), 0u);
    EXPECT_EQ(h.Log().Count("not an image we can show: " + server.Url("/icon")), 1);
    EXPECT_EQ(h.Log().Count("not an image we can show: " + server.Url("/banner")), 1);

    // The game keeps running: frames step, the clock moves, the board is there.
    const std::uint64_t frames = h.GetEngine().Time().frameCount;
    const double time = h.GetEngine().Time().time;
    h.StepSeconds(2.f);
    EXPECT_GE(h.GetEngine().Time().frameCount, frames + 120);
    EXPECT_GT(h.GetEngine().Time().time, time + 1.9);
    ASSERT_NE(scenes::GameTable(h.GetEngine()), nullptr);
    EXPECT_EQ(scenes::GameTable(h.GetEngine())->cells().size(), 25u);

    // The settings banner has no picture to show, and says so.
    CrossPromotionManager* manager = CrossPromotionManager::instance();
    ASSERT_NE(manager, nullptr);
    manager->_ShowBannerInSettings();
    EXPECT_TRUE(h.Log().Contains("No Banner Cross"));
    h.Step(3);
}

INSTANTIATE_TEST_SUITE_P(HostileFiles, HostileImageSceneTest,
                         ::testing::Values("hdr-rle-never-ends.hdr", "jpeg-huffman-counts-over-256.jpg",
                                           "pnm-header-overflow.pnm"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
