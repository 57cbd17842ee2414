/*
 * Reads clock time as local civil time and counts whole days from 1 August 2021 using only those
 * civil fields.
 */
#include "shell/day_number.h"

#include <ctime>

#include "engine/log.h"

LocalDateTime ToLocal(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    if (!localtime_r(&t, &local)) {
        engine::LogLine("The local time could not be read; counting today as day 0");
        return {};
    }
    // The C library counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

void LoadLocalTimeZone() { tzset(); }

LocalDateTime LocalNow() { return ToLocal(std::chrono::system_clock::now()); }

std::int64_t DayNumber(const LocalDateTime& when) {
    using namespace std::chrono;
    constexpr std::int64_t kSecondsPerDay = 86400;
    const sys_days epoch = year{2021} / August / day{1};
    const sys_days date =
        year{when.year} / month{static_cast<unsigned>(when.month)} / day{static_cast<unsigned>(when.day)};
    const std::int64_t seconds = (date - epoch).count() * kSecondsPerDay + std::int64_t{when.hour} * 3600 +
                                 std::int64_t{when.minute} * 60 + when.second;
    // 30 July 2021 at 18:00 is -172800 + 64800 = -108000 seconds, which gives day -1; rounding
    // down would give -2.
    return seconds / kSecondsPerDay;  // integer division truncates toward zero
}
