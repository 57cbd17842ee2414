/*
 * Hands a press of the rating button to the bridge, or logs a line when none exists.
 */
#include "shell/settings.h"

#include "engine/log.h"
#include "services/bridge_controller.h"

void Settings::_rate() {
    auto* bridge = Korvan::Bridge::BridgeController::instance();
    if (!bridge) {
        engine::LogLine("Settings: no bridge in the scene; the rating prompt is not shown");
        return;
    }
    bridge->RateGame(nullptr);
}
