// The game scene's cross promotion: the start and end-of-game video panels (a video player
// and the mesh it draws on, inside a panel with a close control), and the banner of the
// settings panel. The controller that fills them lives in the first scene.
//
// The mesh shows a poster frame until a video draws on it (the desktop plays none), and the
// promoted app's address is written under it, so the panel always says what a tap opens.
#include <string>

#include "board/finish_panel.h"
#include "board/table.h"
#include "engine/assets.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "engine/ui_build.h"
#include "scenes/game_scene_parts.h"
#include "services/cross_promotion_controller.h"
#include "services/cross_promotion_manager.h"
#include "services/cross_promotion_placement.h"
#include "shell/close_panel.h"
#include "shell/panel_motion.h"

namespace scenes {
namespace {

using engine::Object;
using Korvan::CrossPromotion::CrossPromotionController;
using Korvan::CrossPromotion::CrossPromotionManager;
using Korvan::CrossPromotion::CrossPromotionPlacement;
using Korvan::CrossPromotion::PlacementKind;

// World units; canvas units are 100 to the world unit (the camera is 10.8 units across).
struct CrossPromotionLayout {
    static constexpr engine::Vec2 kStartVideoSize{9.f, 5.06f};  // 16:9
    static constexpr engine::Vec3 kStartVideo{0.f, 1.2f, 0.f};
    // Above the continue offer's card, which shows with it.
    static constexpr engine::Vec2 kEndGameVideoSize{7.2f, 4.05f};
    static constexpr engine::Vec3 kEndGameVideo{0.f, 7.f, 0.f};
    // Canvas units. The close button sits beside the video's top right corner, or above it
    // when the video spans the screen: the video draws over the game's canvas.
    static constexpr engine::Vec2 kCloseSize{150.f, 150.f};
    static constexpr float kCloseGap = 12.f;
    // The address line is as wide as its video. DejaVu Sans averages under 0.6 em a character
    // in links (narrow dots and slashes, wide letters): that many characters fit it.
    static constexpr float kAddressFont = 34.f;
    static constexpr float kAddressEm = 0.6f;
    // Below the settings card and clear of the advertising banner strip at the bottom edge.
    static constexpr engine::Vec2 kBannerSize{900.f, 150.f};
    static constexpr engine::Vec3 kSettingsBanner{0.f, -690.f, 0.f};
    // The top bar's icon, below the pause button on the left.
    static constexpr engine::Vec3 kMenuIcon{-440.f, 690.f, 0.f};
    static constexpr engine::Vec2 kMenuIconSize{150.f, 150.f};
    // The result panel's row between the high score and the replay button (panel frame).
    static constexpr engine::Vec3 kEndgameIcon{-340.f, -250.f, 0.f};
    static constexpr engine::Vec2 kEndgameIconSize{160.f, 160.f};
    static constexpr engine::Vec3 kEndgameBanner{90.f, -250.f, 0.f};
    static constexpr engine::Vec2 kEndgameBannerSize{640.f, 160.f};
    static constexpr float kIconRim = 10.f;
    static constexpr engine::Color kIconFrame{0.95f, 0.95f, 0.95f, 1.f};
    static constexpr engine::Color kCloseColour{0.95f, 0.95f, 0.95f, 1.f};
    static constexpr engine::Color kCloseInk{0.1f, 0.12f, 0.2f, 1.f};
    static constexpr engine::Color kAddressColour{0.9f, 0.9f, 0.94f, 1.f};
    static constexpr engine::Color kAddressStrip{0.1f, 0.1f, 0.16f, 0.85f};
};

// The address as the player reads it: without its scheme, and when it would run past its
// line, the site and the end (where a store link names the app) with "..." between them.
std::string ShortAddress(std::string link, std::size_t max) {
    for (const char* scheme : {"https://", "http://"})
        if (link.rfind(scheme, 0) == 0) link.erase(0, std::string(scheme).size());
    if (link.rfind("www.", 0) == 0) link.erase(0, 4);
    if (link.size() <= max) return link;
    const std::size_t slash = link.find('/');
    const std::string site = slash != std::string::npos && slash < max / 2 ? link.substr(0, slash + 1) : std::string();
    const std::size_t keep = max > site.size() + 3 ? max - site.size() - 3 : 0;
    std::string tail = link.substr(link.size() - keep);
    if (!tail.empty() && (tail.front() == '.' || tail.front() == '/')) tail.erase(0, 1);
    return site + "..." + tail;
}

// Shows the canvas controls of a video panel (its close button, the address, the tap area)
// exactly while the panel in the world shows, and keeps the address current: the controller
// picks the promoted app when the video of the day is asked for, after the panel opened.
class VideoPanelControls final : public engine::Component {
public:
    engine::Ref<Object> controls;
    engine::Ref<engine::TextLabel> address;
    std::size_t addressChars = 40;

protected:
    void OnEnable() override {
        if (Object* o = controls.get()) o->SetActive(true);
        ShowAddress();
    }
    void OnDisable() override {
        if (Object* o = controls.get()) o->SetActive(false);
    }
    void Update() override { ShowAddress(); }

private:
    std::string shownLink_;
    void ShowAddress() {
        engine::TextLabel* label = address.get();
        const CrossPromotionController* controller = CrossPromotionController::instance();
        if (!label) return;
        const std::string link = controller ? controller->AndroidAppPackage : std::string();
        if (link == shownLink_) return;
        shownLink_ = link;
        label->text = ShortAddress(link, addressChars);
    }
};

// The start video plays once the configuration of this launch has switched cross promotion on:
// the master switch and the video list live in memory only, and the fetch may answer before or
// after this scene starts, so the first frame that sees the switch on asks for the video, once.
class StartVideoOnceConfigured final : public engine::Component {
protected:
    void Update() override {
        const CrossPromotionController* controller = CrossPromotionController::instance();
        if (!controller || !controller->EnableCrossPromotion) return;
        if (CrossPromotionManager* manager = CrossPromotionManager::instance()) manager->ShowVideo111();
        SetEnabled(false);
    }
};

// A hidden panel in the world holding a video player and its mesh (showing the poster until a
// video plays), with its controls on the canvas: a tap area over the video, the close button by
// its top right corner and the promoted address below it. The controls come after the panels,
// so they take presses before an open panel's backdrop does.
engine::VideoPlayer& MakeVideoPanel(engine::Engine& e, Object& canvas, const char* name, engine::Vec3 at,
                                    engine::Vec2 size, engine::SpriteRenderer*& mesh,
                                    void (CrossPromotionManager::*close)(), CrossPromotionManager& manager) {
    Object& panel = e.CreateObject(name);
    panel.SetLocalPosition(at);
    Object& video = engine::AddChild(e, "video", panel);
    auto& player = video.AddComponent<engine::VideoPlayer>();
    mesh = &video.AddComponent<engine::SpriteRenderer>();
    mesh->sprite = engine::GlobalAssets().NamedSprite("video poster", size);
    mesh->size = size;
    mesh->sortingLayer = CrossPromotionManager::kUiSortingLayer;
    mesh->sortingOrder = CrossPromotionManager::kVideoSortingOrder;
    auto& tap = video.AddComponent<engine::HitArea2D>();
    tap.size = size;

    const engine::Vec2 centre{at.x * 100.f, at.y * 100.f}, half{size.x * 50.f, size.y * 50.f};
    Object& controls = engine::AddChild(e, std::string(name) + " controls", canvas, {centre.x, centre.y, 0.f});
    engine::AddButton(controls, {half.x * 2.f, half.y * 2.f}).onClick.AddListener([&manager] {
        manager.clickCrossPromotionGame();
    });
    const engine::Vec2 k = CrossPromotionLayout::kCloseSize;
    const float gap = CrossPromotionLayout::kCloseGap;
    const bool roomBeside = centre.x + half.x + gap + k.x <= engine::kCanvasReferenceWidth * 0.5f;
    const engine::Vec3 closeAt = roomBeside ? engine::Vec3{half.x + gap + k.x * 0.5f, half.y - k.y * 0.5f, 0.f}
                                            : engine::Vec3{half.x - k.x * 0.5f, half.y + gap + k.y * 0.5f, 0.f};
    Object& closeButton = engine::AddChild(e, "close", controls, closeAt);
    engine::AddImage(closeButton, engine::GlobalAssets().SlicedSprite("button", 1.4f), k,
                     CrossPromotionLayout::kCloseColour);
    engine::AddButton(closeButton, k).onClick.AddListener([&manager, close] { (manager.*close)(); });
    engine::AddLabel(closeButton, "X", 56.f, k, CrossPromotionLayout::kCloseInk);
    const float font = CrossPromotionLayout::kAddressFont;
    const engine::Vec2 line{half.x * 2.f, font * 1.5f};
    Object& addressObj = engine::AddChild(e, "address", controls, {0.f, -half.y - line.y * 0.5f, 0.f});
    engine::AddImage(addressObj, engine::GlobalAssets().SlicedSprite("row", 0.6f), line,
                     CrossPromotionLayout::kAddressStrip);
    auto& address = engine::AddLabel(addressObj, "", font, line, CrossPromotionLayout::kAddressColour);
    controls.SetActive(false);

    auto& follow = panel.AddComponent<VideoPanelControls>();
    follow.controls = &controls;
    follow.address = &address;
    follow.addressChars = static_cast<std::size_t>((line.x - 20.f) / (CrossPromotionLayout::kAddressEm * font));
    panel.SetActive(false);
    return player;
}

// An icon place under `parent`: a framed button holding the icon, hidden until the icon is
// ready. The placement sits on `slot`, which stays up with its place.
CrossPromotionPlacement& MakeIconPlace(engine::Engine& e, Object& slot, Object& parent, PlacementKind kind,
                                       engine::Vec3 at, engine::Vec2 size) {
    auto& place = slot.AddComponent<CrossPromotionPlacement>();
    place.kind = kind;
    Object& frame = engine::AddChild(e, "CrossIcon", parent, at);
    engine::AddImage(frame, engine::GlobalAssets().SlicedSprite("button", 1.4f), size,
                     CrossPromotionLayout::kIconFrame);
    engine::AddButton(frame, size).onClick.AddListener([&place] { place._Open(); });
    const float rim = CrossPromotionLayout::kIconRim * 2.f;
    place.icon = &engine::AddImage(engine::AddChild(e, "icon", frame), nullptr, {size.x - rim, size.y - rim});
    frame.SetActive(false);
    return place;
}

// A banner place under `parent`: a tappable raw image, hidden until the banner is ready.
engine::RawImage& MakeBannerPlace(engine::Engine& e, Object& slot, Object& parent, PlacementKind kind, engine::Vec3 at,
                                  engine::Vec2 size) {
    auto& place = slot.AddComponent<CrossPromotionPlacement>();
    place.kind = kind;
    Object& banner = engine::AddChild(e, "CrossBanner", parent, at);
    auto& raw = banner.AddComponent<engine::RawImage>();
    raw.size = size;
    engine::AddButton(banner, size).onClick.AddListener([&place] { place._Open(); });
    banner.SetActive(false);
    place.banner = &raw;
    return raw;
}

}  // namespace

void BuildCrossPromotionIcon(GameSceneContext& ctx) {
    Object& slot = engine::AddChild(ctx.engine, "CrossIconSlot", ctx.canvas);
    MakeIconPlace(ctx.engine, slot, slot, PlacementKind::IconOnMenu, CrossPromotionLayout::kMenuIcon,
                  CrossPromotionLayout::kMenuIconSize);
}

void BuildCrossPromotion(GameSceneContext& ctx) {
    engine::Engine& e = ctx.engine;
    Object& root = e.CreateObject("CrossPromotionManager");
    auto& manager = root.AddComponent<CrossPromotionManager>();

    engine::SpriteRenderer* startMesh = nullptr;
    engine::SpriteRenderer* endMesh = nullptr;
    engine::VideoPlayer& start = MakeVideoPanel(e, ctx.canvas, "StartVideoPanel", CrossPromotionLayout::kStartVideo,
                                                CrossPromotionLayout::kStartVideoSize, startMesh,
                                                &CrossPromotionManager::_PressedCloseVideoMain, manager);
    engine::VideoPlayer& end = MakeVideoPanel(e, ctx.canvas, "EndGameVideoPanel", CrossPromotionLayout::kEndGameVideo,
                                              CrossPromotionLayout::kEndGameVideoSize, endMesh,
                                              &CrossPromotionManager::_PressedCloseVideoEndGame, manager);
    manager.videoPlayer = &start;
    manager.videoPlayerEndGame = &end;
    manager.meshVideo = startMesh;
    manager.meshVideoEndGame = endMesh;
    root.AddComponent<StartVideoOnceConfigured>();

    // The settings panel: the banner below its card, popping in and out with the panel.
    if (Object* settings = ctx.table.settingPanel) {
        Object* card = settings->FindChild("card");
        engine::RawImage& raw =
            MakeBannerPlace(e, card ? *card : *settings, *settings, PlacementKind::BannerOnSetting,
                            CrossPromotionLayout::kSettingsBanner, CrossPromotionLayout::kBannerSize);
        manager.sprBannerSetting = &raw;
        if (auto* closer = settings->GetComponent<ClosePanel>())
            panel_motion::Animate(*closer, raw.GetObject(), panel_motion::Role::Control);
    }

    // The result panel: the icon and the banner side by side on its card.
    if (ctx.table.finishPanel) {
        Object& result = ctx.table.finishPanel->GetObject();
        if (Object* card = result.FindChild("card")) {
            const engine::Vec3 onCard = engine::Vec3{} - card->LocalPosition();
            Object& slot = engine::AddChild(e, "CrossPromotion", *card);
            MakeIconPlace(e, slot, slot, PlacementKind::IconOnEndgame, CrossPromotionLayout::kEndgameIcon + onCard,
                          CrossPromotionLayout::kEndgameIconSize);
            MakeBannerPlace(e, slot, slot, PlacementKind::BannerOnEndGame,
                            CrossPromotionLayout::kEndgameBanner + onCard, CrossPromotionLayout::kEndgameBannerSize);
        }
    }
}

}  // namespace scenes
