// The promoted app's icon and banner in the game scene, with the configuration and the images
// served from a loopback server as the remote configuration would bring them: each placement
// switch puts its picture in its place (the icon in the top bar and on the result panel, the
// banner in the settings and on the result panel), and a tap there opens the promoted app's
// page through the link opener. Switched off, the places stay empty.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "board/finish_panel.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/desktop/curl_web_client.h"
#include "platform/desktop/threaded_image_decoder.h"
#include "ports/link_opener.h"
#include "ports/web_client.h"
#include "scenes/boot_scene.h"
#include "services/cross_promotion_controller.h"
#include "shell/panel_motion.h"
#include "tests/board/game_scene_fixture.h"
#include "tests/cross/cross_fixture.h"

namespace {

using heptad::testing::LoopbackHttpServer;
using heptad::testing::MakePng;
using heptad::testing::RecordingLinks;
using heptad::testing::StepUntilReal;
using heptad::testing::TempFolder;
using Korvan::CrossPromotion::CrossPromotionController;

constexpr const char* kPromoted = "https://example.org/apps/promoted";  // the list is split at "-"

// What the downloads and the configuration fetch use on their worker threads outlives the
// game scene's harness (the fixture's base member).
struct Network {
    LoopbackHttpServer server;
    platform::desktop::CurlWebClient curl;
};
Network& Net() {
    static Network* net = new Network();  // never destroyed: threads may still hold it at exit
    return *net;
}

struct SwitchCase {
    const char* name;
    int enable;     // the master switch
    int placement;  // every placement switch
    bool shown;
};

class PlacementSceneTest : public GameSceneTest, public ::testing::WithParamInterface<SwitchCase> {
protected:
    void BeforeLoad() override {
        h.Prefs().SetInt("PlayedDragTutorial", 1);
        h.Prefs().SetInt("PlayedBoosterTutorial", 1);
        LoopbackHttpServer& server = Net().server;
        const int on = GetParam().placement;
        const nlohmann::json document = {
            {"enableCrossPromotion", GetParam().enable},
            {"iconUrl", server.Url("/icon.png")},
            {"bannerUrl", server.Url("/banner.png")},
            {"menuShowIcon", on},
            {"endgameShowIcon", on},
            {"settingShowBanner", on},
            {"endgameShowBanner", on},
            {"startShowVideo", 0},
            {"endgameShowVideo", on},
            {"videoUrl", ""},
            {"androidApp", kPromoted},
        };
        server.Route("/config", {200, nlohmann::json{{"mobile_ads_android", document.dump()}}.dump()});
        server.Route("/icon.png", {200, MakePng(6, 6)});
        server.Route("/banner.png", {200, MakePng(6, 2)});
        scenes::Boot().configUrl = server.Url("/config");
        scenes::Boot().dataFolder = data.path();
    }
    void TearDown() override {
        scenes::Boot() = {};
        // The downloads are over before the scene (and its controller) goes.
        if (CrossPromotionController* c = CrossPromotionController::instance())
            StepUntil([c] { return c->PendingDownloads() == 0; });
    }
    template <class Pred>
    bool StepUntil(Pred done) {
        return StepUntilReal(h, done, 10.0);
    }
    // The configuration applied and both pictures in.
    bool Configured() {
        const CrossPromotionController* c = CrossPromotionController::instance();
        return c && !c->AndroidAppPackageList.empty() && c->appIcon && c->appBanner;
    }
    static bool Up(const engine::Object* o) { return o && o->ActiveInHierarchy(); }
    // Taps the place, if it shows, and says what was opened.
    std::vector<std::string> Tap(engine::Object* place) {
        opener.opened.clear();
        if (Up(place)) h.ClickCanvas(place->Position().xy());
        return opener.opened;
    }

    KorvanMobileAds::ScopedService<KorvanMobileAds::WebClient> useWeb{&Net().curl};
    platform::desktop::ThreadedImageDecoder decoder;
    KorvanMobileAds::ScopedService<KorvanMobileAds::ImageDecoder> useDecoder{&decoder};
    RecordingLinks opener;
    KorvanMobileAds::ScopedService<KorvanMobileAds::LinkOpener> useOpener{&opener};
    TempFolder data{"heptad-cross-placements"};
};

TEST_P(PlacementSceneTest, EachSwitchShowsItsPlaceAndATapOpensThePromotedApp) {
    const SwitchCase& c = GetParam();
    ASSERT_TRUE(StepUntil([this] { return Configured(); })) << "the configuration or the pictures never came";
    h.StepSeconds(0.2f);
    const std::vector<std::string> none;
    const std::vector<std::string> promoted{kPromoted};

    // The top bar.
    engine::Object* menuIcon = h.GetEngine().ActiveScene()->Find("CrossIconSlot");
    ASSERT_NE(menuIcon, nullptr);
    menuIcon = menuIcon->FindChild("CrossIcon");
    ASSERT_NE(menuIcon, nullptr);
    EXPECT_EQ(Up(menuIcon), c.shown) << "the icon in the top bar";
    if (c.shown) {
        auto* image = menuIcon->FindChild("icon")->GetComponent<engine::Image>();
        ASSERT_TRUE(image && image->sprite);
        EXPECT_EQ(image->sprite->texture, CrossPromotionController::instance()->appIcon);
    }
    EXPECT_EQ(Tap(menuIcon), c.shown ? promoted : none);

    // The settings: the banner below the card, once the panel has appeared.
    h.ClickCanvas({-440.f, 850.f});
    h.StepSeconds(panel_motion::kAppearSeconds + 0.1f);
    ASSERT_TRUE(Up(table->settingPanel));
    engine::Object* settingsBanner = table->settingPanel->FindChild("CrossBanner");
    ASSERT_NE(settingsBanner, nullptr);
    EXPECT_EQ(Up(settingsBanner), c.shown) << "the banner in the settings";
    if (c.shown) {
        EXPECT_EQ(settingsBanner->GetComponent<engine::RawImage>()->texture,
                  CrossPromotionController::instance()->appBanner);
    }
    EXPECT_EQ(Tap(settingsBanner), c.shown ? promoted : none);
    table->_Pause(false);
    h.StepSeconds(panel_motion::kCloseSeconds + 0.1f);

    // The result panel: the icon and the banner side by side.
    table->finished = true;
    table->finishPanel->Load(10, 50);
    h.StepSeconds(panel_motion::kAppearSeconds + 0.1f);
    engine::Object* row = table->finishPanel->GetObject().FindChild("card")->FindChild("CrossPromotion");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Up(row->FindChild("CrossIcon")), c.shown) << "the icon on the result";
    EXPECT_EQ(Up(row->FindChild("CrossBanner")), c.shown) << "the banner on the result";
    EXPECT_EQ(Tap(row->FindChild("CrossIcon")), c.shown ? promoted : none);
    EXPECT_EQ(Tap(row->FindChild("CrossBanner")), c.shown ? promoted : none);
}

INSTANTIATE_TEST_SUITE_P(Switches, PlacementSceneTest,
                         ::testing::Values(SwitchCase{"AllOn", 1, 1, true}, SwitchCase{"PlacementsOff", 1, 0, false},
                                           SwitchCase{"MasterSwitchOff", 0, 1, false}),
                         [](const ::testing::TestParamInfo<SwitchCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
