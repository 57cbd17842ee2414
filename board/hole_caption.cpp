/*
 * DiceFlew shows the caption and zeroes its age; Update then ages it until the fade ends and hides
 * it.
 */
#include "board/hole_caption.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/prefs.h"

bool HoleCaption::ShownBefore() {
    if (!read_) {
        read_ = true;
        shownBefore_ = GetEngine().Prefs().GetInt(kPrefsKey, 0) != 0;
    }
    return shownBefore_;
}

void HoleCaption::DiceFlew() {
    if (!caption || ShownBefore()) return;
    // Marked as it appears, so quitting mid-display still counts as shown.
    shownBefore_ = true;
    GetEngine().Prefs().SetInt(kPrefsKey, 1);
    age_ = 0.f;
    if (group) group->alpha = 1.f;
    caption->SetActive(true);
}

void HoleCaption::Update() {
    if (!Showing()) return;
    age_ += GetEngine().Time().deltaTime;
    GetEngine().RequestFrame();  // the caption holds, then fades, on the screen
    const float fading = age_ - holdSeconds;
    if (fading >= fadeSeconds) {
        caption->SetActive(false);
        return;
    }
    // With the defaults, age 3.1 gives fading 0.1 and alpha 0.75; a zero fadeSeconds never reaches
    // the division.
    if (group) group->alpha = fading <= 0.f ? 1.f : std::clamp(1.f - fading / fadeSeconds, 0.f, 1.f);
}
