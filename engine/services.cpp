#include "engine/services.h"

#include <string>

#include "engine/log.h"

namespace engine {

void LoggingVibrator::Vibrate(std::int64_t milliseconds) { LogLine("Vibrate " + std::to_string(milliseconds) + " ms"); }

void LoggingVibrator::Vibrate(const std::vector<std::int64_t>& pattern, int repeat) {
    std::string line = "Vibrate pattern";
    for (std::int64_t p : pattern) line += " " + std::to_string(p);
    LogLine(line + " repeat " + std::to_string(repeat));
}

void LoggingVibrator::Cancel() { LogLine("Vibrate cancel"); }

PlatformServices& Services() {
    static PlatformServices services;
    return services;
}

}  // namespace engine
