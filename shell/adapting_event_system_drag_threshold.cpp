/*
 * Scales the event system's drag threshold in pixels with screen density, so a drag takes about
 * the same physical travel on dense and coarse screens.
 */
#include "shell/adapting_event_system_drag_threshold.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"

void AdaptingEventSystemDragThreshold::Awake() {
    if (runOnAwake) UpdatePixelDrag(GetEngine().screen.dpi);
}

void AdaptingEventSystemDragThreshold::UpdatePixelDrag(float screenDpi) {
    if (!eventSystem) {
        engine::LogLine(
            "Trying to set pixel drag for adapting to screen dpi, but there is no event system assigned to the script");
        return;
    }
    // A NaN let through here would leave the clamp below as 0 and silently replace the threshold.
    if (referenceDPI <= 0 || !std::isfinite(screenDpi) || screenDpi < 0.f || !std::isfinite(referencePixelDrag)) {
        engine::LogLine("AdaptingEventSystemDragThreshold: cannot scale the drag threshold (reference dpi " +
                        std::to_string(referenceDPI) + ", screen dpi " + std::to_string(screenDpi) + "); it stays at " +
                        std::to_string(eventSystem->pixelDragThreshold));
        return;
    }
    // Division first, in float, as the reference values are meant: 30 px per 100 dpi.
    const float pixels = referencePixelDrag * (screenDpi / static_cast<float>(referenceDPI));
    // At 160 dpi the reference values give 30 * 1.6 = 48; a tie such as 2.5 becomes 2.
    const float rounded = std::nearbyint(pixels);  // ties to even under the default rounding mode
    // Halved because the int maximum rounds up to 2^31 as a float, which the cast cannot hold;
    // this bound is 2^30.
    constexpr float kMax = static_cast<float>(std::numeric_limits<int>::max() / 2);
    eventSystem->pixelDragThreshold = static_cast<int>(std::fmin(std::fmax(rounded, 0.f), kMax));
}
