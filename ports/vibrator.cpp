/*
 * Writes each vibration request to the engine log as one line, and picks the vibrator that callers
 * get.
 */
#include "ports/vibrator.h"

#include <string>

#include "engine/log.h"

namespace KorvanMobileAds {

void LoggingVibrator::Vibrate(std::int64_t milliseconds) {
    std::string line = "Vibrate ";
    line += std::to_string(milliseconds);
    line += " ms";
    engine::LogLine(line);
}

// The pattern {0, 200} with repeat -1 logs "Vibrate pattern 0 200 repeat -1".
void LoggingVibrator::Vibrate(const std::vector<std::int64_t>& pattern, int repeat) {
    std::string line = "Vibrate pattern";
    for (std::int64_t p : pattern) {
        line += ' ';
        line += std::to_string(p);
    }
    line += " repeat ";
    line += std::to_string(repeat);
    engine::LogLine(line);
}

void LoggingVibrator::Cancel() { engine::LogLine("Vibrate cancel"); }

Vibrator* CurrentVibrator() {
    if (!Vibrators::Installed()) {
        // Built on first use and shared by later calls; callers must not delete it.
        static LoggingVibrator logging;
        return &logging;
    }
    return Vibrators::Get();
}

}  // namespace KorvanMobileAds
