#pragma once
// One place in the game where the promoted app's icon or banner can show: the icon in the
// top bar and on the result panel, the banner in the settings and on the result panel. Each
// follows its placement switch and the master switch of the configuration, and shows once
// the controller's image is ready (the download may finish long after the scene opened).
// Tapping it opens the promoted app's page.
//
// The component sits on an object that stays active while its place is on screen (the HUD,
// a panel's card); the widget below it is what is shown and hidden.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/ui.h"

namespace Korvan::CrossPromotion {

class CrossPromotionController;

enum class PlacementKind {
    IconOnMenu,       // "EnableIconOnMenu"
    IconOnEndgame,    // "EnableIconOnEndgame"
    BannerOnSetting,  // "EnableBannerOnSetting"
    BannerOnEndGame,  // "EnableBannerOnEndGame"
};

class CrossPromotionPlacement final : public engine::Component {
public:
    PlacementKind kind = PlacementKind::IconOnMenu;
    // An icon place: the image the icon goes on; its parent is shown and hidden.
    engine::Ref<engine::Image> icon;
    // A banner place: the raw image, shown and hidden itself.
    engine::Ref<engine::RawImage> banner;

    // The switch of this place is on and cross promotion is enabled.
    bool Allowed() const;
    // The tap on the icon or the banner.
    void _Open();

protected:
    void OnEnable() override;
    void Update() override;

private:
    void Refresh();
    engine::Object* Widget() const;

    // What the widget was last set up for, so nothing is redone (and logged) every frame.
    bool shownAllowed_ = false;
    const void* shownTexture_ = nullptr;
    bool fresh_ = true;
};

}  // namespace Korvan::CrossPromotion
