#pragma once
// The phone's vibration motor, reached through the one locator like every other platform
// service. With nothing installed the answer is the logging vibrator, which works everywhere
// (the desktop has no motor); the browser installs navigator.vibrate, tests install recording
// ones. A provider that answers none means "no vibrator at all".
#include <cstdint>
#include <vector>

#include "ports/service_locator.h"

namespace KorvanMobileAds {

class Vibrator {
public:
    virtual ~Vibrator() = default;
    virtual void Vibrate(std::int64_t milliseconds) = 0;
    virtual void Vibrate(const std::vector<std::int64_t>& pattern, int repeat) = 0;
    virtual void Cancel() = 0;
    virtual bool HasVibrator() const = 0;
};

// Writes what it would do to the log.
class LoggingVibrator final : public Vibrator {
public:
    void Vibrate(std::int64_t milliseconds) override;
    void Vibrate(const std::vector<std::int64_t>& pattern, int repeat) override;
    void Cancel() override;
    bool HasVibrator() const override { return true; }
};

using Vibrators = Locator<Vibrator>;

// The installed vibrator, the logging one when nothing is installed; none only when the
// installed provider answers none.
Vibrator* CurrentVibrator();

}  // namespace KorvanMobileAds
