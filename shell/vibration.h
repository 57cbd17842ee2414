#pragma once
// The phone's vibration motor, reached through the platform's vibrator service. The service
// is looked up on every call rather than cached, so a front end (or a test) may install its
// own vibrator at any time without leaving a stale pointer behind.
#include <vector>

class Vibration {
public:
    Vibration() = delete;

    static void Vibrate(long long milliseconds);
    // `repeat` is the index in `pattern` to loop from, or -1 to play the pattern once.
    static void Vibrate(const std::vector<long long>& pattern, int repeat);
    static void Cancel();
    static bool HasVibrator();
};
