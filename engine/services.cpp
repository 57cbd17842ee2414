/*
 * Turns vibration requests into log lines and owns the single set of services, whose vibrator is
 * this logger until another is assigned.
 */
#include "engine/services.h"

#include <string>

#include "engine/log.h"

namespace engine {

void LoggingVibrator::Vibrate(std::int64_t milliseconds) {
    std::string line = "Vibrate ";
    line += std::to_string(milliseconds);
    line += " ms";
    LogLine(line);
}

void LoggingVibrator::Vibrate(const std::vector<std::int64_t>& pattern, int repeat) {
    std::string line = "Vibrate pattern";
    for (std::int64_t p : pattern) {
        line += ' ';
        line += std::to_string(p);
    }
    line += " repeat ";
    line += std::to_string(repeat);
    LogLine(line);
}

void LoggingVibrator::Cancel() { LogLine("Vibrate cancel"); }

// Built on the first call, so it is ready even during static initialisation.
PlatformServices& Services() {
    static PlatformServices services;
    return services;
}

}  // namespace engine
