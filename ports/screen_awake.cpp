/*
 * Routes screen requests to the installed provider, or to the log.
 */
#include "ports/screen_awake.h"

#include "engine/log.h"

namespace KorvanMobileAds {

void LoggingScreenAwake::KeepScreenOn(bool on) { engine::LogLine(on ? "Screen: kept on" : "Screen: may sleep"); }

void KeepScreenOn(bool on) {
    // Get() gives null for an empty slot too, so Installed() must tell the cases apart.
    if (!ScreenAwakes::Installed()) {
        static LoggingScreenAwake logging;
        logging.KeepScreenOn(on);
        return;
    }
    if (ScreenAwake* screen = ScreenAwakes::Get()) screen->KeepScreenOn(on);
}

}  // namespace KorvanMobileAds
