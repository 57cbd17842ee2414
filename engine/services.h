#pragma once
// Platform services the game reaches through one locator (the service locator pattern).
// Each has a default that works everywhere (logging or answering "not available"); the
// desktop and web front ends install real ones at start-up, tests install recording ones.
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Vibrator {
public:
    virtual ~Vibrator() = default;
    virtual void Vibrate(std::int64_t milliseconds) = 0;
    virtual void Vibrate(const std::vector<std::int64_t>& pattern, int repeat) = 0;
    virtual void Cancel() = 0;
    virtual bool HasVibrator() const = 0;
};

// Writes what it would do to the log (the desktop has no vibration motor).
class LoggingVibrator final : public Vibrator {
public:
    void Vibrate(std::int64_t milliseconds) override;
    void Vibrate(const std::vector<std::int64_t>& pattern, int repeat) override;
    void Cancel() override;
    bool HasVibrator() const override { return true; }
};

struct PlatformServices {
    std::unique_ptr<Vibrator> vibrator = std::make_unique<LoggingVibrator>();
};

PlatformServices& Services();

}  // namespace engine
