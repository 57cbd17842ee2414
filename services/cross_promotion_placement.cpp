/*
 * Keeps one icon or banner place in step with the controller by polling. Each Update compares the
 * permission and the current texture with those handled last, and only a difference, or a fresh
 * enable, leads to work. Hiding is done here on the object Widget() finds; filling and showing go
 * through the manager.
 */
#include "services/cross_promotion_placement.h"

#include "engine/object.h"
#include "services/cross_promotion_controller.h"
#include "services/cross_promotion_manager.h"

namespace Korvan::CrossPromotion {

namespace {
bool IsIcon(PlacementKind kind) { return kind == PlacementKind::IconOnMenu || kind == PlacementKind::IconOnEndgame; }

int SwitchOf(const CrossPromotionController& c, PlacementKind kind) {
    switch (kind) {
        case PlacementKind::IconOnMenu: return c.EnableIconOnMenu();
        case PlacementKind::IconOnEndgame: return c.EnableIconOnEndgame();
        case PlacementKind::BannerOnSetting: return c.EnableBannerOnSetting();
        case PlacementKind::BannerOnEndGame: return c.EnableBannerOnEndGame();
    }
    // A kind without a case counts as switched off, so a new one stays empty until it is added
    // above.
    return 0;
}
}  // namespace

bool CrossPromotionPlacement::Allowed() const {
    const CrossPromotionController* c = CrossPromotionController::instance();
    return c && c->EnableCrossPromotion && SwitchOf(*c, kind) != 0;
}

// Has to name the same object the manager switches on: the parent for an icon that has one, the
// banner's own object for a banner.
engine::Object* CrossPromotionPlacement::Widget() const {
    if (IsIcon(kind)) {
        engine::Image* image = icon.get();
        if (!image) return nullptr;
        engine::Object& o = image->GetObject();
        return o.Parent() ? o.Parent() : &o;
    }
    engine::RawImage* raw = banner.get();
    return raw ? &raw->GetObject() : nullptr;
}

void CrossPromotionPlacement::OnEnable() {
    // Forces one full pass, since the widget may have been changed while this was disabled even
    // though the remembered values still match.
    fresh_ = true;
    Refresh();
}

void CrossPromotionPlacement::Update() { Refresh(); }

void CrossPromotionPlacement::Refresh() {
    const CrossPromotionController* c = CrossPromotionController::instance();
    const bool allowed = Allowed();
    const std::shared_ptr<engine::Texture>* texture = nullptr;
    if (c) texture = IsIcon(kind) ? &c->appIcon : &c->appBanner;
    // An image that arrives changes this from null to an address, which is what wakes a waiting
    // place.
    const void* current = texture && *texture ? texture->get() : nullptr;
    if (!fresh_ && allowed == shownAllowed_ && current == shownTexture_) return;
    // Switched off: the place stays empty. Before the image is ready there is nothing to ask
    // the manager for (it would log "No Icon" each time); the place waits for it.
    engine::Object* widget = Widget();
    if (!allowed || !current) {
        if (widget) widget->SetActive(false);
    } else if (CrossPromotionManager* manager = CrossPromotionManager::instance()) {
        if (IsIcon(kind)) {
            manager->ShowIcon(icon.get());
        } else if (kind == PlacementKind::BannerOnSetting) {
            // A banner already up keeps its picture; a new one replaces it.
            if (widget && current != shownTexture_) widget->SetActive(false);
            // Returns at once while the banner is active, hence the hide above. It fills the
            // manager's sprBannerSetting, so that and banner must be the same widget.
            manager->_ShowBannerInSettings();
        } else {
            manager->ShowBanner(banner.get());
        }
    }
    fresh_ = false;
    shownAllowed_ = allowed;
    shownTexture_ = current;
}

void CrossPromotionPlacement::_Open() {
    if (CrossPromotionManager* manager = CrossPromotionManager::instance()) manager->OpenPromotedApp();
}

}  // namespace Korvan::CrossPromotion
