#pragma once
// The Retry-After header of a throttled (429) or unavailable (503) answer, read the same way
// on every platform. HTTP allows two forms: a number of seconds ("120") or a date
// ("Wed, 21 Oct 2015 07:28:00 GMT", and the two obsolete date forms). Whatever the server
// says, the wait handed on lies between 0 and kMaxRetryAfterSeconds: a server that asks for a
// year is asked again tomorrow, and a value that cannot be read counts as no value at all.
#include <chrono>
#include <optional>
#include <string_view>

namespace KorvanMobileAds {

// The longest wait a Retry-After may impose: one day.
inline constexpr long kMaxRetryAfterSeconds = 24L * 60 * 60;

// `wait` brought into [0, kMaxRetryAfterSeconds].
long ClampRetryAfter(long long wait);

// One header value (surrounding spaces allowed): the wait in seconds from `now`, clamped;
// a date in the past gives 0. None when the value is neither a whole number of seconds
// nor an HTTP date.
std::optional<long> ParseRetryAfter(std::string_view value, std::chrono::system_clock::time_point now);

// The first readable Retry-After of a raw header block ("Name: value" lines ended by "\r\n"
// or "\n"; the name in any letter case). When the block holds several responses (redirects
// followed), only the last one's headers count.
std::optional<long> RetryAfterFromHeaders(std::string_view headers, std::chrono::system_clock::time_point now);

}  // namespace KorvanMobileAds
