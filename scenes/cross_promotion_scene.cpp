// The game scene's cross promotion: the start and end-of-game video panels (a video player
// and the mesh it draws on, inside a panel with a close control), and the banner of the
// settings panel. The controller that fills them lives in the first scene.
#include "board/table.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "scenes/game_scene_parts.h"
#include "services/cross_promotion_manager.h"

namespace scenes {
namespace {

using engine::Object;
using Korvan::CrossPromotion::CrossPromotionManager;

struct CrossPromotionLayout {
    static constexpr engine::Vec2 kVideoSize{9.f, 5.06f};  // world units, 16:9
    static constexpr engine::Vec3 kStartVideo{0.f, 1.2f, 0.f};
    static constexpr engine::Vec3 kEndGameVideo{0.f, 5.6f, 0.f};
    static constexpr engine::Vec2 kCloseSize{110.f, 110.f};
    static constexpr engine::Vec3 kStartClose{440.f, 540.f, 0.f};
    static constexpr engine::Vec3 kEndGameClose{440.f, 950.f, 0.f};
    static constexpr engine::Vec2 kBannerSize{900.f, 220.f};
    static constexpr engine::Vec3 kSettingsBanner{0.f, -700.f, 0.f};
};

// A hidden panel in the world holding a video player and its mesh; its close control sits
// on the canvas under `closeParent`.
engine::VideoPlayer& MakeVideoPanel(engine::Engine& e, const char* name, engine::Vec3 at, engine::SpriteRenderer*& mesh) {
    Object& panel = e.CreateObject(name);
    panel.SetLocalPosition(at);
    Object& video = e.CreateObject("video", &panel);
    auto& player = video.AddComponent<engine::VideoPlayer>();
    mesh = &video.AddComponent<engine::SpriteRenderer>();
    mesh->size = CrossPromotionLayout::kVideoSize;
    mesh->sortingLayer = CrossPromotionManager::kUiSortingLayer;
    mesh->sortingOrder = CrossPromotionManager::kVideoSortingOrder;
    auto& tap = video.AddComponent<engine::HitArea2D>();
    tap.size = CrossPromotionLayout::kVideoSize;
    panel.SetActive(false);
    return player;
}

}  // namespace

void BuildCrossPromotion(GameSceneContext& ctx) {
    engine::Engine& e = ctx.engine;
    Object& root = e.CreateObject("CrossPromotionManager");
    auto& manager = root.AddComponent<CrossPromotionManager>();

    engine::SpriteRenderer* startMesh = nullptr;
    engine::SpriteRenderer* endMesh = nullptr;
    engine::VideoPlayer& start = MakeVideoPanel(e, "StartVideoPanel", CrossPromotionLayout::kStartVideo, startMesh);
    engine::VideoPlayer& end = MakeVideoPanel(e, "EndGameVideoPanel", CrossPromotionLayout::kEndGameVideo, endMesh);
    manager.videoPlayer = &start;
    manager.videoPlayerEndGame = &end;
    manager.meshVideo = startMesh;
    manager.meshVideoEndGame = endMesh;

    // The settings panel shows the promoted app's banner when the switch allows it.
    if (ctx.table.settingPanel) {
        Object& banner = e.CreateObject("CrossBanner", ctx.table.settingPanel);
        banner.SetLocalPosition(CrossPromotionLayout::kSettingsBanner);
        auto& raw = banner.AddComponent<engine::RawImage>();
        raw.size = CrossPromotionLayout::kBannerSize;
        banner.SetActive(false);
        manager.sprBannerSetting = &raw;
    }
}

}  // namespace scenes
