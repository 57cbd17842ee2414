/*
 * Judges an address by its text alone: the scheme picks out the remainder, whose first character
 * is checked before the whole address is scanned.
 */
#include "ports/link_opener.h"

#include <algorithm>
#include <cctype>

namespace KorvanMobileAds {
namespace {

// Only `text` is lowered, so `prefix` must already be lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

bool IsOpenableAddress(std::string_view address, bool storeLinks) {
    std::string_view rest;
    for (std::string_view scheme :
         {std::string_view("https://"), std::string_view("http://"), std::string_view("market://")}) {
        if (scheme == "market://" && !storeLinks) continue;
        if (StartsWithNoCase(address, scheme)) {
            rest = address.substr(scheme.size());
            break;
        }
    }
    if (rest.empty()) return false;
    const char first = rest.front();
    if (first == '/' || first == '?' || first == '#' || first == '\\') return false;
    return std::none_of(address.begin(), address.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // character.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

}  // namespace KorvanMobileAds
