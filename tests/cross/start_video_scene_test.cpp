// The game scene's start video: it waits for this launch's configuration (the master switch
// and the video list are kept in memory only) and plays once it has arrived, whether the
// answer came before the scene's first frame or later, and only once per scene.
#include <gtest/gtest.h>

#include <string>

#include "engine/media.h"
#include "services/cross_promotion_controller.h"
#include "services/cross_promotion_manager.h"
#include "tests/board/game_scene_fixture.h"

namespace {

using Korvan::CrossPromotion::CrossPromotionController;
using Korvan::CrossPromotion::CrossPromotionManager;

constexpr const char* kVideo = "http://127.0.0.1:9/promo.webm";

struct StartCase {
    const char* name;
    bool early;  // configured before the scene's first frame, else some frames later
    int enable, startVideo;
    bool shows;
};

class StartVideoTest : public GameSceneTest, public ::testing::WithParamInterface<StartCase> {
protected:
    void BeforeFirstFrame() override {
        if (GetParam().early) Configure();
    }
    void Configure() {
        CrossPromotionController* controller = CrossPromotionController::instance();
        ASSERT_NE(controller, nullptr);
        controller->SetUrl("", "", kVideo, "https://example.org/app", "", GetParam().startVideo, 0, 0, 0, 0, 0,
                           GetParam().enable);
    }
    engine::VideoPlayer* StartPlayer() {
        CrossPromotionManager* manager = CrossPromotionManager::instance();
        return manager ? manager->videoPlayer.get() : nullptr;
    }
    bool PanelShown() {
        engine::VideoPlayer* p = StartPlayer();
        return p && p->GetObject().ActiveInHierarchy();
    }
};

TEST_P(StartVideoTest, PlaysOnceTheConfigurationAllowsIt) {
    const StartCase& c = GetParam();
    ASSERT_NE(StartPlayer(), nullptr);
    h.StepSeconds(0.5f);
    if (!c.early) {
        // Nothing to show before the configuration of this launch has arrived.
        EXPECT_FALSE(PanelShown());
        Configure();
    }
    h.StepSeconds(0.2f);
    ASSERT_EQ(PanelShown(), c.shows);
    if (!c.shows) return;
    EXPECT_EQ(StartPlayer()->url, kVideo);
    EXPECT_TRUE(StartPlayer()->IsPlaying());
    // Closed by the player, it stays closed for the rest of the launch.
    CrossPromotionManager::instance()->_PressedCloseVideoMain();
    h.StepSeconds(1.f);
    EXPECT_FALSE(PanelShown());
}

INSTANTIATE_TEST_SUITE_P(Configurations, StartVideoTest,
                         ::testing::Values(StartCase{"Early", true, 1, 1, true}, StartCase{"Late", false, 1, 1, true},
                                           StartCase{"MasterSwitchOff", false, 0, 1, false},
                                           StartCase{"StartSwitchOff", true, 1, 0, false}),
                         [](const ::testing::TestParamInfo<StartCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
