#pragma once
// Included first into every source of the web build (-include). Emscripten 3.1.6's libc++
// predates two C++20/17 library pieces the game uses: std::bit_cast and the floating-point
// std::to_chars / std::from_chars. These stand in for them with the same results the game
// relies on: to_chars gives the shortest text that reads back as the same value, from_chars
// reads plain decimal or exponent notation in the "C" locale's spelling.
#ifdef __cplusplus
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <type_traits>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of one size");
    return __builtin_bit_cast(To, from);
}
#endif

namespace heptad_compat {

template <class F>
to_chars_result ShortestToChars(char* first, char* last, F value) {
    char buf[40];
    int n = 0;
    // The fewest significant digits that still read back as exactly this value.
    const int most = is_same_v<F, float> ? 9 : 17;
    for (int digits = 1; digits <= most; ++digits) {
        n = std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(value));
        const F back =
            is_same_v<F, float> ? static_cast<F>(std::strtof(buf, nullptr)) : static_cast<F>(std::strtod(buf, nullptr));
        if (back == value || value != value) break;
    }
    // Like the standard: plain notation unless scientific is shorter ("100", not "1e+02").
    if (const char* e = std::strchr(buf, 'e'); e && value == value) {
        int digits = 0;
        for (const char* c = buf; c < e; ++c) digits += (*c >= '0' && *c <= '9');
        const int exponent = std::atoi(e + 1);
        const int decimals = digits - 1 - exponent > 0 ? digits - 1 - exponent : 0;
        char fixed[400];
        const int m = std::snprintf(fixed, sizeof fixed, "%.*f", decimals, static_cast<double>(value));
        if (m > 0 && m <= n && m < static_cast<int>(sizeof buf)) {
            std::memcpy(buf, fixed, static_cast<size_t>(m) + 1);
            n = m;
        }
    }
    if (n < 0 || n > last - first) return {last, errc::value_too_large};
    std::memcpy(first, buf, static_cast<size_t>(n));
    return {first + n, errc{}};
}

template <class F>
from_chars_result FromChars(const char* first, const char* last, F& value) {
    char buf[400];
    const size_t len = static_cast<size_t>(last - first);
    // Like the standard function: no leading blanks or '+', and "0x1p3" reads as the 0 only.
    if (len == 0 || len >= sizeof buf || *first == ' ' || *first == '+' || *first == '\t' || *first == '\n')
        return {first, errc::invalid_argument};
    std::memcpy(buf, first, len);
    buf[len] = '\0';
    const size_t digit = buf[0] == '-' ? 1 : 0;
    if (buf[digit] == '0' && (buf[digit + 1] == 'x' || buf[digit + 1] == 'X')) buf[digit + 1] = '\0';
    char* end = nullptr;
    errno = 0;
    const double d = is_same_v<F, float> ? static_cast<double>(std::strtof(buf, &end)) : std::strtod(buf, &end);
    if (end == buf) return {first, errc::invalid_argument};
    const char* stop = first + (end - buf);
    if (errno == ERANGE) return {stop, errc::result_out_of_range};
    value = static_cast<F>(d);
    return {stop, errc{}};
}

}  // namespace heptad_compat

inline to_chars_result to_chars(char* first, char* last, float value) {
    return heptad_compat::ShortestToChars(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
    return heptad_compat::ShortestToChars(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value) {
    return heptad_compat::FromChars(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    return heptad_compat::FromChars(first, last, value);
}

}  // namespace std
#endif
