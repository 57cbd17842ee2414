#pragma once
// The way the game's panels and popups come and go, in one place: the backdrop fades, the
// card grows into place with a slight overshoot, and the buttons pop in a moment after it.
// Closing plays it back, quicker. Each element gets a UIAppear listed on the panel's
// ClosePanel, which hides the panel once the slowest of them is out.
#include "engine/object.h"

class ClosePanel;
class UIAppear;

namespace panel_motion {

enum class Role {
    Backdrop,  // the dark full-screen layer: a fade
    Card,      // the card the content sits on (its children move with it)
    Control,   // a button or toggle on top: pops in after the card
};

// Seconds, so tests and the screen tour can stop half-way through.
inline constexpr float kBackdropIn = 0.2f;
inline constexpr float kCardIn = 0.3f;
inline constexpr float kControlDelay = 0.12f;
inline constexpr float kControlIn = 0.24f;
inline constexpr float kBackdropOut = 0.2f;
inline constexpr float kCardOut = 0.16f;
inline constexpr float kControlOut = 0.12f;
// From the open request until everything rests, and from a close request until hidden.
inline constexpr float kAppearSeconds = kControlDelay + kControlIn;
inline constexpr float kCloseSeconds = kBackdropOut;

// The panel's closer (added when missing) with nothing listed yet.
ClosePanel& Closer(engine::Object& panel);
// Animates `element` in its role and lists it on the panel's closer.
UIAppear& Animate(ClosePanel& closer, engine::Object& element, Role role, float extraDelay = 0.f);

}  // namespace panel_motion
