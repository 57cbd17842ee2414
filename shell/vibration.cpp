/*
 * Checks durations and patterns before looking up the vibrator service, so a refused request never
 * reaches it.
 */
#include "shell/vibration.h"

#include <cstdint>
#include <string>

#include "engine/log.h"
#include "ports/vibrator.h"

namespace {

KorvanMobileAds::Vibrator* Motor() {
    KorvanMobileAds::Vibrator* motor = KorvanMobileAds::CurrentVibrator();
    if (!motor) engine::LogLine("Vibration: no vibrator service installed");
    return motor;
}

}  // namespace

void Vibration::Vibrate(long long milliseconds) {
    // The phone's service refuses non-positive durations; asking it anyway would only fail there.
    if (milliseconds <= 0) {
        engine::LogLine("Vibration: ignored a duration of " + std::to_string(milliseconds) + " ms");
        return;
    }
    if (KorvanMobileAds::Vibrator* motor = Motor()) motor->Vibrate(static_cast<std::int64_t>(milliseconds));
}

void Vibration::Vibrate(const std::vector<long long>& pattern, int repeat) {
    // With three timings the index may run from -1 to 2. The cast matters: compared with an
    // unsigned size, -1 would become a huge number and be refused.
    const bool repeatFits = repeat >= -1 && repeat < static_cast<int>(pattern.size());
    // An empty pattern is refused here, since a repeat of -1 passes the index check even with no
    // timings.
    bool timingsFit = !pattern.empty();
    for (long long t : pattern)
        if (t < 0) timingsFit = false;
    if (!repeatFits || !timingsFit) {
        engine::LogLine("Vibration: ignored a pattern of " + std::to_string(pattern.size()) +
                        " timings with repeat index " + std::to_string(repeat));
        return;
    }
    KorvanMobileAds::Vibrator* motor = Motor();
    if (!motor) return;
    // The service takes std::int64_t, which need not be the same type as long long, so the vector
    // has to be copied element by element.
    const std::vector<std::int64_t> timings(pattern.begin(), pattern.end());
    motor->Vibrate(timings, repeat);
}

void Vibration::Cancel() {
    if (KorvanMobileAds::Vibrator* motor = Motor()) motor->Cancel();
}

bool Vibration::HasVibrator() {
    const KorvanMobileAds::Vibrator* motor = Motor();
    return motor && motor->HasVibrator();
}
