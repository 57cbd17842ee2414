#pragma once
// The standard's macros in tag, tracking and error addresses. Only the macros this client
// knows are replaced; any other [NAME] is left exactly as written (the standard asks for -1
// only for macros a player has chosen not to implement, never for every unknown one). Values
// are URL-encoded like JavaScript's encodeURIComponent.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vast {

struct MacroValues {
    std::string cacheBusting;  // eight digits
    std::string timestamp;     // ISO 8601 with milliseconds and offset
    std::optional<int> errorCode;
};

// Eight decimal digits from a random number (leading zeros kept).
std::string CacheBusting(std::uint64_t random);
// "2027-01-03T16:49:14.123+00:00" for `now` seen at `offsetMinutes` from UTC.
std::string Timestamp(std::chrono::system_clock::time_point now, int offsetMinutes = 0);
// encodeURIComponent: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) as %XX.
std::string EncodeUriComponent(std::string_view value);

// `url` with [CACHEBUSTING], [TIMESTAMP] and (when set) [ERRORCODE] filled in.
std::string FillMacros(std::string_view url, const MacroValues& values);

}  // namespace vast
