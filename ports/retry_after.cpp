/*
 * Turns the text of a Retry-After header into a bounded number of seconds to wait.
 * RetryAfterFromHeaders cuts a header block into lines and passes the matching value to
 * ParseRetryAfter, which counts plain digits itself and gives other text to HttpDate. HttpDate
 * moves one Scanner through the text, step by step, then turns the calendar fields into seconds
 * with DaysFromCivil. Text that fits no form comes back as an empty optional, and nothing is kept
 * between calls.
 */
#include "ports/retry_after.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace KorvanMobileAds {
namespace {

// Plain ASCII tests, independent of the locale and defined for negative char values too.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Carriage returns go too, because RetryAfterFromHeaders splits at '\n' and leaves the '\r' on the
// line.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsSpace(s.front()) || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (IsSpace(s.back()) || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), without the C
// library's time zone or range limits.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, so a leap day is the last day of
    // its year. 1994-11-06 gives era 4, yoe 394, doy 250, doe 144155 and the result 9075.
    y -= m <= 2;
    // Rounds down for negative years as well (January of year 0 becomes -1), which keeps yoe
    // within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Months are numbered from March as 0; the fraction gives the days before each one: 0, 31, 61,
    // 92 and so on.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool LeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(std::int64_t y, unsigned m) {
    static constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12; HttpDate gets it from Month, which yields nothing else.
    return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

// Reads the text front to back; every step refuses to run past the end.
class Scanner {
public:
    explicit Scanner(std::string_view s) : s_(s) {}
    bool AtEnd() const { return pos_ == s_.size(); }
    void SkipSpaces() {
        while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
    }
    bool Char(char c) {
        if (pos_ >= s_.size() || s_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    // Exactly `count` digits, or between `min` and `count` when min is given.
    bool Number(int& out, std::size_t count, std::size_t min = 0) {
        if (min == 0) min = count;
        std::size_t n = 0;
        int v = 0;
        // Stops after `count` digits, so a surplus digit stays in the text and makes the caller's
        // next step fail.
        while (n < count && pos_ < s_.size() && IsDigit(s_[pos_])) {
            v = v * 10 + (s_[pos_] - '0');
            ++pos_;
            ++n;
        }
        // On failure `out` is untouched, but the digits read stay consumed; callers give up rather
        // than try another form.
        if (n < min) return false;
        out = v;
        return true;
    }
    // A run of letters.
    std::string_view Word() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && ((s_[pos_] >= 'a' && s_[pos_] <= 'z') || (s_[pos_] >= 'A' && s_[pos_] <= 'Z')))
            ++pos_;
        // Empty when no letter is next, which then matches no month or weekday name.
        return s_.substr(start, pos_ - start);
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

bool Month(std::string_view name, unsigned& month) {
    static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
    for (unsigned i = 0; i < kMonths.size(); ++i)
        if (EqualsNoCase(name, kMonths[i])) {
            month = i + 1;
            return true;
        }
    return false;
}

// Only recognises the name; whether it fits the date is not compared.
bool WeekDay(std::string_view name) {
    static constexpr std::array<std::string_view, 7> kShort = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    static constexpr std::array<std::string_view, 7> kLong = {"monday", "tuesday",  "wednesday", "thursday",
                                                              "friday", "saturday", "sunday"};
    for (std::size_t i = 0; i < kShort.size(); ++i)
        if (EqualsNoCase(name, kShort[i]) || EqualsNoCase(name, kLong[i])) return true;
    return false;
}

// Checks the shape alone; HttpDate checks the ranges afterwards.
bool TimeOfDay(Scanner& in, int& h, int& m, int& s) {
    return in.Number(h, 2) && in.Char(':') && in.Number(m, 2) && in.Char(':') && in.Number(s, 2);
}

// Seconds since 1970 of an HTTP date in any of its three forms (always GMT):
//   Sun, 06 Nov 1994 08:49:37 GMT     (the one servers send now)
//   Sunday, 06-Nov-94 08:49:37 GMT    (two-digit year: 70..99 are 19xx, the rest 20xx)
//   Sun Nov  6 08:49:37 1994          (C's asctime)
std::optional<std::int64_t> HttpDate(std::string_view text) {
    Scanner in(text);
    if (!WeekDay(in.Word())) return std::nullopt;
    int day = 0, year = 0, h = 0, m = 0, s = 0;
    unsigned month = 0;
    // The comma tells the first two forms from asctime's, and the hyphen after the day tells those
    // two apart.
    if (in.Char(',')) {
        in.SkipSpaces();
        if (!in.Number(day, 2, 1)) return std::nullopt;
        if (in.Char('-')) {
            if (!Month(in.Word(), month) || !in.Char('-') || !in.Number(year, 2)) return std::nullopt;
            year += year < 70 ? 2000 : 1900;
        } else {
            in.SkipSpaces();
            if (!Month(in.Word(), month)) return std::nullopt;
            in.SkipSpaces();
            if (!in.Number(year, 4)) return std::nullopt;
        }
        in.SkipSpaces();
        if (!TimeOfDay(in, h, m, s)) return std::nullopt;
        in.SkipSpaces();
        if (!EqualsNoCase(in.Word(), "gmt")) return std::nullopt;
    } else {
        in.SkipSpaces();
        if (!Month(in.Word(), month)) return std::nullopt;
        in.SkipSpaces();
        // asctime pads a one-digit day with a second space, already skipped here.
        if (!in.Number(day, 2, 1)) return std::nullopt;
        in.SkipSpaces();
        if (!TimeOfDay(in, h, m, s)) return std::nullopt;
        in.SkipSpaces();
        if (!in.Number(year, 4)) return std::nullopt;
    }
    in.SkipSpaces();
    if (!in.AtEnd()) return std::nullopt;
    // The day is tested against 1 before the cast, so a zero never reaches the unsigned
    // comparison. Second 60 admits a leap second and equals the first second of the next minute.
    if (day < 1 || static_cast<unsigned>(day) > DaysInMonth(year, month) || h > 23 || m > 59 || s > 60)
        return std::nullopt;
    // The day count is 64-bit, so the product is too. The 1994 example gives 9075 * 86400 + 31777
    // = 784111777.
    return DaysFromCivil(year, month, static_cast<unsigned>(day)) * 86400 + h * 3600 + m * 60 + s;
}

}  // namespace

// Clamps before narrowing, since long may have only 32 bits.
long ClampRetryAfter(long long wait) {
    return static_cast<long>(std::clamp<long long>(wait, 0, kMaxRetryAfterSeconds));
}

std::optional<long> ParseRetryAfter(std::string_view value, std::chrono::system_clock::time_point now) {
    value = Trim(value);
    // all_of is true for an empty range, so without this an empty value would read as 0 seconds.
    if (value.empty()) return std::nullopt;
    if (std::all_of(value.begin(), value.end(), IsDigit)) {
        // Saturates instead of overflowing: any count past the bound is the bound.
        long long seconds = 0;
        for (char c : value) {
            seconds = seconds * 10 + (c - '0');
            // Tested after every digit, so `seconds` never passes 864009 however long the text is.
            if (seconds > kMaxRetryAfterSeconds) return kMaxRetryAfterSeconds;
        }
        return ClampRetryAfter(seconds);
    }
    const std::optional<std::int64_t> when = HttpDate(value);
    if (!when) return std::nullopt;
    // Drops the fraction of the current second, so a future date's wait is rounded up rather than
    // cut short.
    const std::int64_t nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // Both sides are far from the 64-bit limits (years 0..9999 against the system clock).
    return ClampRetryAfter(*when - nowSeconds);
}

std::optional<long> RetryAfterFromHeaders(std::string_view headers, std::chrono::system_clock::time_point now) {
    std::optional<long> found;
    while (!headers.empty()) {
        std::size_t end = headers.find('\n');
        if (end == std::string_view::npos) end = headers.size();
        const std::string_view line = headers.substr(0, end);
        // The last line may lack its '\n'; min keeps the removal inside the view.
        headers.remove_prefix(std::min(end + 1, headers.size()));
        // A status line starts the headers of another response (a redirect was followed).
        if (line.size() >= 5 && EqualsNoCase(line.substr(0, 5), "http/")) {
            found.reset();
            continue;
        }
        // The first colon ends the name; a date value has more of them.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || found) continue;
        if (!EqualsNoCase(Trim(line.substr(0, colon)), "retry-after")) continue;
        // An unreadable value leaves `found` empty, so a later Retry-After line still gets its
        // turn.
        found = ParseRetryAfter(line.substr(colon + 1), now);
    }
    return found;
}

}  // namespace KorvanMobileAds
