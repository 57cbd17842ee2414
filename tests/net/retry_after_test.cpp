// How a Retry-After header is read: seconds or an HTTP date, always within a day, and a
// value that cannot be read counts as none.
#include "ports/retry_after.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using KorvanMobileAds::kMaxRetryAfterSeconds;
using KorvanMobileAds::ParseRetryAfter;
using KorvanMobileAds::RetryAfterFromHeaders;
using std::chrono::seconds;
using std::chrono::system_clock;

// Sun, 06 Nov 1994 08:49:37 GMT
const system_clock::time_point kNow = system_clock::time_point{} + seconds(784111777);

// Every date is measured from the fixed kNow, so the expected waits do not depend on when the test
// runs.
TEST(RetryAfter, ReadsSecondsAndDatesWithinADay) {
    struct Case {
        const char* value;
        // Empty means unreadable, which differs from 0: a date already past is readable and leaves
        // no time to wait.
        std::optional<long> wait;
    };
    // Seconds are capped at 86400, so 86401 gives the cap. Dates yield their distance from
    // 08:49:37: 08:51:37 is 120 s later. All three HTTP date forms count, including the two-digit
    // year 94 read as 1994 and the form without a zone read as GMT. Signs, fractions, units and
    // trailing text make a value unreadable, and 29 February passes in 1996 but not in 1995.
    const Case cases[] = {
        {"120", 120},
        {"  0 ", 0},
        {"86400", 86400},
        {"86401", kMaxRetryAfterSeconds},
        {"10000000000", kMaxRetryAfterSeconds},  // far past what a clock holds in nanoseconds
        {"99999999999999999999999999999999", kMaxRetryAfterSeconds},
        {"Sun, 06 Nov 1994 08:51:37 GMT", 120},
        {"Sunday, 06-Nov-94 08:50:37 GMT", 60},
        {"Sun Nov  6 08:49:47 1994", 10},
        {"sun, 06 nov 1994 08:49:38 gmt", 1},
        {"Sun, 06 Nov 1994 08:49:36 GMT", 0},  // already over
        {"Sat, 01 Jan 1994 00:00:00 GMT", 0},
        {"Fri, 31 Dec 9999 23:59:59 GMT", kMaxRetryAfterSeconds},
        {"Thu, 29 Feb 1996 00:00:00 GMT", kMaxRetryAfterSeconds},
        // Unreadable: as if the server had sent nothing.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"1.5", std::nullopt},
        {"120s", std::nullopt},
        {"soon", std::nullopt},
        {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},  // no such day
        {"Thu, 29 Feb 1995 00:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 CET", std::nullopt},
        {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMT trailing", std::nullopt},
        {"Sun, 06 Nov 1994 08:49", std::nullopt},
        {"Sun,", std::nullopt},
    };
    for (const Case& c : cases) {
        // The loop checks every case on one line, so the trace is what tells a failing value
        // apart.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ParseRetryAfter(c.value, kNow), c.wait);
    }
}

TEST(RetryAfter, FoundInAHeaderBlockByNameInAnyCase) {
    struct Case {
        const char* name;
        std::string headers;
        std::optional<long> wait;
    };
    // A line may end in a bare line feed or in nothing at all. An unreadable value does not end
    // the search: "later" followed by 15 gives 15. A new status line discards what an earlier
    // response offered, so 5 then 40 gives 40, and 5 then no header gives none.
    const Case cases[] = {
        {"plain", "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\nretry-after: 90\r\n\r\n", 90},
        {"mixed case, no space", "Content-Type: text/plain\nRETRY-AFTER:30\n", 30},
        {"none", "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\n\r\n", std::nullopt},
        {"unreadable", "Retry-After: later\r\n", std::nullopt},
        {"unreadable, then readable", "Retry-After: later\r\nRetry-After: 15\r\n", 15},
        {"too long", "Retry-After: 10000000000\r\n", kMaxRetryAfterSeconds},
        // Only the last response of a followed redirect counts.
        {"after a redirect",
         "HTTP/1.1 302 Found\r\nRetry-After: 5\r\nLocation: /b\r\n\r\nHTTP/1.1 429 Too Many Requests\r\nRetry-After: "
         "40\r\n\r\n",
         40},
        {"redirect only had one", "HTTP/1.1 302 Found\r\nRetry-After: 5\r\n\r\nHTTP/1.1 429 Busy\r\n\r\n",
         std::nullopt},
        {"no line end", "Retry-After: 7", 7},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These blocks hold waits in seconds only, so kNow has no influence on the results here.
        EXPECT_EQ(RetryAfterFromHeaders(c.headers, kNow), c.wait);
    }
}

}  // namespace
