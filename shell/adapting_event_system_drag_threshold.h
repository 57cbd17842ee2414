#pragma once
// Scales the UI's drag threshold to the screen's pixel density, so a drag starts after the
// same finger travel on every phone: referencePixelDrag pixels at referenceDPI.
#include "engine/component.h"
#include "engine/input.h"

class AdaptingEventSystemDragThreshold : public engine::Component {
public:
    // --- scene data
    engine::InputQueue* eventSystem = nullptr;  // whose pixelDragThreshold is set
    int referenceDPI = 100;
    float referencePixelDrag = 30.f;
    bool runOnAwake = true;

    // Sets the threshold for a screen of `screenDpi`; a dpi of 0 (not reported) gives 0.
    void UpdatePixelDrag(float screenDpi);

protected:
    void Awake() override;
};
