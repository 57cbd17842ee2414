#pragma once
// A one-time word on the dice hole: the first time dice fly into it on this install, a short
// caption under it says what it is, holds a few seconds and fades. That it was shown is kept
// in the preference store, so it never comes back, across runs and restarts.
#include "engine/component.h"
#include "engine/object.h"
#include "engine/ui.h"

class HoleCaption final : public engine::Component {
public:
    static constexpr const char* kPrefsKey = "ShownHoleCaption";  // 1 once shown
    static constexpr const char* kText = "Merged dice drop into the hole";

    // --- scene data
    engine::Object* caption = nullptr;     // shown while the caption is up
    engine::CanvasGroup* group = nullptr;  // fades it
    float holdSeconds = 3.f;
    float fadeSeconds = 0.4f;

    // Dice are flying into the hole: the first time ever, the caption comes up.
    void DiceFlew();
    bool Showing() const { return caption && caption->ActiveSelf(); }

protected:
    void Update() override;

private:
    bool ShownBefore();  // read from the store once: dice fly many times a run

    bool read_ = false;
    bool shownBefore_ = false;
    float age_ = 0.f;
};
