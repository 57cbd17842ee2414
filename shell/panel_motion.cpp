/*
 * Finds or adds a panel's closer and fits elements with the timings and easing of their role. The
 * closer that Closer returns is what Animate takes; Animate sets up a new UIAppear completely and
 * only then registers it there.
 */
#include "shell/panel_motion.h"

#include "engine/easing.h"
#include "shell/close_panel.h"
#include "shell/ui_appear.h"

namespace panel_motion {

// An existing ClosePanel is reused as it stands, so repeated calls for one panel share one closer.
ClosePanel& Closer(engine::Object& panel) {
    if (ClosePanel* closer = panel.GetComponent<ClosePanel>()) return *closer;
    return panel.AddComponent<ClosePanel>();
}

UIAppear& Animate(ClosePanel& closer, engine::Object& element, Role role, float extraDelay) {
    auto& appear = element.AddComponent<UIAppear>();
    appear.TakeGroup();
    appear.fading = true;
    AppearAnim grow;
    grow.appearType = EAppearType::scale;
    switch (role) {
        // No anims are assigned for this role, so `grow` goes unused.
        case Role::Backdrop:
            appear.duration = kBackdropIn;
            appear.closeDuration = kBackdropOut;
            break;
        case Role::Card:
            appear.duration = kCardIn;
            appear.closeDuration = kCardOut;
            grow.ease = engine::Ease::OutBack;
            grow.closeEase = engine::Ease::InQuad;
            grow.startValue = {0.82f, 0.82f, 1.f};
            appear.anims = {grow};
            break;
        case Role::Control:
            appear.appearDelay = kControlDelay;
            appear.duration = kControlIn;
            appear.closeDuration = kControlOut;
            grow.ease = engine::Ease::OutBack;
            grow.closeEase = engine::Ease::InQuad;
            grow.startValue = {0.5f, 0.5f, 1.f};
            appear.anims = {grow};
            break;
    }
    // Added to the role's own delay rather than replacing it: a Control with extraDelay 0.1 waits
    // 0.12 + 0.1 = 0.22 s.
    appear.appearDelay += extraDelay;
    closer.UpdateUIAppear(&appear, true);
    return appear;
}

}  // namespace panel_motion
