/*
 * Makes the values for the bracketed macros in ad addresses and puts them in. CacheBusting and
 * Timestamp format a number and a time handed in by the caller, so equal arguments give equal
 * text. FillMacros scans an address once, passing each value through EncodeUriComponent; macros it
 * has no value for stay as written.
 */
#include "vast/vast_macros.h"

#include <cstdio>
#include <ctime>

namespace vast {

std::string CacheBusting(std::uint64_t random) {
    // Eight digits and the terminating NUL; the remainder keeps to that width, so 42 gives
    // "00000042".
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(random % 100000000u));
    return digits;
}

std::string Timestamp(std::chrono::system_clock::time_point now, int offsetMinutes) {
    using namespace std::chrono;
    // The time is shifted first, so that gmtime_r, which knows only UTC, yields local digits.
    const auto local = now + minutes(offsetMinutes);
    const auto ms = duration_cast<milliseconds>(local.time_since_epoch()).count();
    std::int64_t seconds = ms / 1000;
    int millis = static_cast<int>(ms % 1000);
    // Before 1970 the remainder is negative: -1 ms becomes second -1 and 999 ms.
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // The sign is printed separately: -330 gives "-05:30".
    const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis, offsetMinutes < 0 ? '-' : '+', offset / 60,
                  offset % 60);
    return text;
}

std::string EncodeUriComponent(std::string_view value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // Unsigned, or bytes above 127 could index hex with a negative number.
    for (unsigned char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' ||
                           c == ')';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string FillMacros(std::string_view url, const MacroValues& values) {
    std::string out;
    out.reserve(url.size());
    std::size_t i = 0;
    while (i < url.size()) {
        if (url[i] == '[') {
            const auto close = url.find(']', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view name = url.substr(i + 1, close - i - 1);
                const std::string* value = nullptr;
                // Declared out here so that value can still point to it below.
                std::string code;
                if (name == "CACHEBUSTING") {
                    value = &values.cacheBusting;
                } else if (name == "TIMESTAMP") {
                    value = &values.timestamp;
                } else if (name == "ERRORCODE" && values.errorCode) {
                    code = std::to_string(*values.errorCode);
                    value = &code;
                }
                if (value) {
                    out += EncodeUriComponent(*value);
                    i = close + 1;
                    continue;
                }
            }
        }
        // Only the bracket is copied, so in "[x[TIMESTAMP]" the inner macro is still found.
        out += url[i];
        ++i;
    }
    return out;
}

}  // namespace vast
