#pragma once
// The game's day number: whole days of local wall-clock time from 1 August 2021, 00:00, to a
// moment, truncated toward zero (the day before that epoch still counts as day 0, two days
// before as -1). Wall-clock arithmetic, so a daylight-saving change never moves a day's start.
// The rating popup and the cross-promotion video of the day both count days with it.
#include <chrono>
#include <cstdint>
#include <functional>

// A local civil date and time, as a wall clock shows it.
struct LocalDateTime {
    int year = 2021;
    int month = 8;  // 1 to 12
    int day = 1;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

using LocalClock = std::function<LocalDateTime()>;

// The local wall-clock time of `when` (the epoch, with a log line, when it cannot be read).
LocalDateTime ToLocal(std::chrono::system_clock::time_point when);
// Reads the device's time zone, which the first local time would otherwise do (a file read
// and a few allocations): call it while a scene is built, not in a frame of play.
void LoadLocalTimeZone();
// The device's local time now.
LocalDateTime LocalNow();
std::int64_t DayNumber(const LocalDateTime& when);
