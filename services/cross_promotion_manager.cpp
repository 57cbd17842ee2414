#include "services/cross_promotion_manager.h"

#include <cctype>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/video_backend.h"
#include "ports/link_opener.h"
#include "services/bridge_controller.h"
#include "services/cross_promotion_controller.h"
#include "shell/sound_manager.h"

namespace Korvan::CrossPromotion {

namespace {
bool IsWebAddress(const std::string& address) {
    const auto starts = [&address](std::string_view scheme) {
        if (address.size() < scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}
}  // namespace

namespace {
// The scene object that is shown and hidden for a widget or player: its panel (the parent),
// or the object itself when it has none.
engine::Object* PanelOf(engine::Component& c) {
    engine::Object& o = c.GetObject();
    return o.Parent() ? o.Parent() : &o;
}
}  // namespace

CrossPromotionManager* CrossPromotionManager::instance() { return instance_.get(); }

void CrossPromotionManager::Awake() { instance_.Claim(*this, SurvivesLoads::kNo); }

void CrossPromotionManager::Start() {
    // The videos draw over the whole interface.
    for (engine::SpriteRenderer* mesh : {meshVideo.get(), meshVideoEndGame.get()}) {
        if (!mesh) continue;
        mesh->sortingLayer = kUiSortingLayer;
        mesh->sortingOrder = kVideoSortingOrder;
    }
}

// A missing player makes this a no-op, so callers can show or hide without testing the reference
// first.
void CrossPromotionManager::SetPanel(const engine::Ref<engine::VideoPlayer>& player, bool shown) {
    if (engine::VideoPlayer* p = player.get()) PanelOf(*p)->SetActive(shown);
}

// ---------------------------------------------------------------- videos

void CrossPromotionManager::_ShowVideoEndGame() {
    SetPanel(videoPlayerEndGame, true);
    // The panel is already up at this point and is taken down again in the same call when
    // promotion is off. With the switch on but no video address, PlayVideoOfTheDay hides it too.
    CrossPromotionController* controller = CrossPromotionController::instance();
    if (!controller || !controller->EnableCrossPromotion) {
        SetPanel(videoPlayerEndGame, false);
        return;
    }
    // With the end-game switch off the panel stays up without a video.
    if (controller->EnableVideoOnEndgame() != 0) ShowVideoEndGame();
}

void CrossPromotionManager::_OpenVideoEndGame(bool value) { SetPanel(videoPlayerEndGame, value); }

void CrossPromotionManager::ShowVideoEndGame() { PlayVideoOfTheDay(videoPlayerEndGame, true); }

void CrossPromotionManager::ShowVideo111() {
    CrossPromotionController* controller = CrossPromotionController::instance();
    if (!controller || !controller->EnableCrossPromotion) {
        SetPanel(videoPlayer, false);
        return;
    }
    // With only this switch off the start panel is left as it was, neither opened nor closed.
    if (controller->EnableVideoOnStart() != 0) ShowVideo();
}

void CrossPromotionManager::ShowVideo() { PlayVideoOfTheDay(videoPlayer, false); }

bool CrossPromotionManager::PlayVideoOfTheDay(const engine::Ref<engine::VideoPlayer>& player, bool endGame) {
    CrossPromotionController* controller = CrossPromotionController::instance();
    const std::string url = controller ? controller->GetVideoURL() : std::string();
    if (url.empty()) {
        engine::LogLine("No Video");
        SetPanel(player, false);
        return false;
    }
    if (endGame) engine::LogLine("Video");
    engine::VideoPlayer* p = player.get();
    if (!p) {
        engine::LogLine("Cross promotion: no video player in this scene");
        return false;
    }
    SetPanel(player, true);
    const std::string address = controller->GetVideoURL();  // a second call on the same day never rotates
    p->url = address;
    if (!endGame) {
        // The start video keeps quiet when the player has switched the music off.
        SoundManager* sound = Singleton<SoundManager>::instance();
        p->muted = sound ? !sound->music() : false;
    }
    if (const engine::VideoBackend* backend = engine::GetVideoBackend();
        backend && !backend->PlaysWebAddresses() && IsWebAddress(address)) {
        // A decoder of our own (the desktop's) plays files only, never the network: the video
        // is fetched into the cache first (the panel shows its poster meanwhile) and played
        // from there, also offline once it is cached. The browser streams it as it stands.
        engine::Ref<engine::VideoPlayer> ref = player;
        controller->GetVideo(address, [ref, address](const std::string& path) {
            engine::VideoPlayer* v = ref.get();
            // another video was asked for, or the panel was closed, while it downloaded
            if (!v || v->url != address || !v->GetObject().ActiveInHierarchy()) return;
            v->url = path;
            v->Play();
        });
        return true;
    }
    p->Play();
    return true;
}

void CrossPromotionManager::_PressedCloseVideoMain() { SetPanel(videoPlayer, false); }

void CrossPromotionManager::_PressedCloseVideoEndGame() { SetPanel(videoPlayerEndGame, false); }

void CrossPromotionManager::clickCrossPromotionGame() {
    CrossPromotionController* controller = CrossPromotionController::instance();
    if (!controller) return;
    // Copied before the index moves on, so the page opened is the one that was current at the tap,
    // whatever the step changes in the controller. An empty link leaves the index alone.
    const std::string link = controller->AndroidAppPackage;
    if (link.empty()) return;
    controller->SetIndexVideoOnList();  // so that a different video comes next
    TrackAndOpen(link);
}

void CrossPromotionManager::TrackAndOpen(const std::string& link) {
    if (Bridge::BridgeController* bridge = Bridge::BridgeController::instance())
        bridge->TrackingDataGame("cross_promotion");
    else
        engine::LogLine("Cross promotion: no bridge, tap not recorded");
    // The opener refuses anything but http and https pages (and store links in the Android
    // package), and reports false when nothing opened the link.
    KorvanMobileAds::LinkOpener* opener = KorvanMobileAds::LinkOpeners::Get();
    if (!opener || !opener->Open(link)) engine::LogLine("Cross promotion: could not open " + link);
}

void CrossPromotionManager::OpenPromotedApp() {
    CrossPromotionController* controller = CrossPromotionController::instance();
    if (!controller) return;
    std::string link = controller->AndroidAppPackage;
    const std::vector<std::string>& links = controller->AndroidAppPackageList;
    if (link.empty() && !links.empty()) {
        // The index may point past the end (a tap on the last video adds one): wrap it.
        const int index = controller->indexVideoOnList();
        // The list is known to be non-empty here, so the remainder is defined. With 3 links, index
        // 3 gives 3 % 3 = 0 and index 4 gives 1; a negative index takes the first link.
        link = links[index >= 0 ? static_cast<std::size_t>(index) % links.size() : 0];
    }
    if (link.empty()) {
        engine::LogLine("Cross promotion: no promoted app to open");
        return;
    }
    TrackAndOpen(link);
}

// ---------------------------------------------------------------- banner and icon

void CrossPromotionManager::_ShowBannerInSettings() {
    engine::RawImage* banner = sprBannerSetting.get();
    // A visible banner ends the call before any switch is read, so a new picture gets in only
    // after the caller has hidden the widget. A banner whose own flag is on inside a closed parent
    // does not count as visible and goes through the checks below.
    if (banner && banner->GetObject().ActiveInHierarchy()) return;
    CrossPromotionController* controller = CrossPromotionController::instance();
    if (!controller || !controller->EnableCrossPromotion) {
        if (banner) banner->GetObject().SetActive(false);
        return;
    }
    if (controller->EnableBannerOnSetting() != 0) ShowBanner(banner);
}

void CrossPromotionManager::ShowBanner(engine::RawImage* banner) {
    engine::LogLine("Show Banner Cross");
    CrossPromotionController* controller = CrossPromotionController::instance();
    std::shared_ptr<engine::Texture> texture = controller ? controller->appBanner : nullptr;
    if (!texture) {
        engine::LogLine("No Banner Cross");
        if (banner) banner->GetObject().SetActive(false);
        return;
    }
    if (!banner) return;
    banner->texture = std::move(texture);
    banner->GetObject().SetActive(true);
}

void CrossPromotionManager::ShowIcon(engine::Image* icon) {
    engine::LogLine("Show Icon");
    CrossPromotionController* controller = CrossPromotionController::instance();
    std::shared_ptr<engine::Texture> texture = controller ? controller->appIcon : nullptr;
    if (!texture) {
        engine::LogLine("No Icon");
        if (icon) PanelOf(*icon)->SetActive(false);
        return;
    }
    if (!icon) return;
    // One sprite, refreshed in place, so a widget that still shows the previous icon never
    // points at a freed sprite.
    if (!iconSprite_) iconSprite_ = std::make_unique<engine::Sprite>();
    // Widgets given this sprite share it, so a new icon changes all of them at once.
    engine::Sprite& s = *iconSprite_;
    s.name = "CrossPromotionIcon";
    s.texture = texture;
    s.x = 0;
    s.y = 0;
    s.w = texture->width;
    s.h = texture->height;
    // One hundredth of the pixel size: a 256 by 128 icon becomes 2.56 by 1.28.
    s.size = {static_cast<float>(texture->width) / 100.f, static_cast<float>(texture->height) / 100.f};
    icon->sprite = iconSprite_.get();
    PanelOf(*icon)->SetActive(true);
}

}  // namespace Korvan::CrossPromotion
