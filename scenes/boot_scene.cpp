#include "scenes/boot_scene.h"

#include "engine/camera.h"
#include "engine/object.h"
#include "services/admob_controller.h"
#include "services/bridge_controller.h"
#include "services/community_controller.h"
#include "services/cross_promotion_controller.h"
#include "services/demo_ad_overlay.h"
#include "services/facebook_controller.h"
#include "services/rate_controller.h"
#include "services/review_sheet.h"
#include "services/service_controller.h"
#include "services/vast_ad_overlay.h"
#include "shell/adapting_event_system_drag_threshold.h"
#include "shell/loadscene.h"
#include "shell/save_load_system.h"

namespace scenes {

BootSettings& Boot() {
    static BootSettings settings;
    return settings;
}

void BuildBootScene(engine::Engine& e) {
    const BootSettings& boot = Boot();
    // The game's one data folder (the save files' own), unless a test gives this scene another.
    const std::filesystem::path data = boot.dataFolder.empty() ? SaveLoadSystem::DataFolder() : boot.dataFolder;

    engine::Object& cameraObj = e.CreateObject("Main Camera");
    cameraObj.SetLocalPosition({0.f, 0.f, -10.f});
    cameraObj.AddComponent<engine::Camera>();

    // The hub with the ad controller and the community controllers on its object. Each
    // service object marks itself to survive loads; a copy brought back by a later visit to
    // this scene destroys itself.
    engine::Object& hubObj = e.CreateObject("ServiceController");
    auto& hub = hubObj.AddComponent<KorvanMobileAds::ServiceController>();
    if (boot.configUrl) hub.settings.url = *boot.configUrl;
    hub.settings.dataFolder = data;
    auto& ads = hubObj.AddComponent<KorvanMobileAds::AdmobController>();
    ads.retryFailedLoads.store(true);  // failed loads are retried with the back-off
    if (boot.adNetwork) ads.sdk = boot.adNetwork;
    hubObj.AddComponent<KorvanMobileAds::CommunityController>();
    hubObj.AddComponent<KorvanMobileAds::FacebookController>();

    e.CreateObject("BridgeController").AddComponent<Korvan::Bridge::BridgeController>();

    engine::Object& crossObj = e.CreateObject("CrossPromotionController");
    crossObj.AddComponent<Korvan::CrossPromotion::CrossPromotionController>().dataFolder = data;

    // The store-review stand-in and the controller that runs the review flow, for the run.
    engine::Object& rateObj = e.CreateObject("RateController");
    rateObj.AddComponent<KorvanMobileAds::RateController>();
    e.DontDestroyOnLoad(rateObj);
    e.DontDestroyOnLoad(KorvanMobileAds::BuildReviewSheet(e).GetObject());
    e.DontDestroyOnLoad(KorvanMobileAds::BuildDemoAdOverlay(e, &ads).GetObject());
    e.DontDestroyOnLoad(KorvanMobileAds::BuildVastAdOverlay(e, &ads).GetObject());

    // The input's drag threshold follows the screen's density (30 px at 100 dpi), so a tap
    // that wobbles stays a tap on every phone. The input outlives every scene.
    auto& threshold = e.CreateObject("EventSystem").AddComponent<AdaptingEventSystemDragThreshold>();
    threshold.eventSystem = &e.Input();  // set before the scene's objects wake

    e.CreateObject("Loadscene").AddComponent<Loadscene>();
}

}  // namespace scenes
