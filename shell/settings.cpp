/*
 * Runs the rating prompt handed over by the scene, logging when it is empty or returns false.
 */
#include "shell/settings.h"

#include "engine/log.h"

void Settings::_rate() {
    if (!ratePrompt || !ratePrompt())
        engine::LogLine("Settings: no bridge in the scene; the rating prompt is not shown");
}
