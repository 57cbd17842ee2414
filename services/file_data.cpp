/*
 * Turns the text of a configuration document into a FileData, or into a message saying why it
 * can't. Parse builds the JSON tree, then passes it with one key and one field at a time to small
 * readers that check the type before they assign. A reader that finds a bad value throws, and the
 * single catch in Parse turns that, like a syntax error from the JSON library, into the error text
 * and an empty result. The first problem therefore ends the reading, and later ones go unreported.
 */
#include "services/file_data.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace KorvanMobileAds {
namespace {

using nlohmann::json;

// A type mismatch is reported by member name, so the log line says which value to fix.
[[noreturn]] void WrongType(std::string_view member, std::string_view want, const json& got) {
    throw std::runtime_error("configuration member \"" + std::string(member) + "\" must be " + std::string(want) +
                             ", not " + got.type_name());
}

// An absent key leaves the field alone, but a key present with null is a value of the wrong type
// and throws.
void ReadInt(const json& object, const char* member, int& field) {
    const auto it = object.find(member);
    if (it == object.end()) return;
    const json& v = *it;
    // Booleans would convert silently; they are not what the document format allows.
    if (v.is_number_integer()) {
        // The parser stores non-negative integers as unsigned and negative ones as signed. Each is
        // compared in its own type: 18446744073709551615 read as signed would turn into -1 and
        // pass the range check.
        const bool isUnsigned = v.is_number_unsigned();
        const std::int64_t n = isUnsigned ? 0 : v.get<std::int64_t>();
        if (isUnsigned ? v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                       : (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()))
            throw std::runtime_error("configuration member \"" + std::string(member) +
                                     "\" is out of the 32-bit integer range");
        field = isUnsigned ? static_cast<int>(v.get<std::uint64_t>()) : static_cast<int>(n);
        return;
    }
    // Numbers written with a fraction or an exponent arrive here, so 1e3 gives 1000. So do
    // integers too large for 64 bits, which the range check below rejects.
    if (v.is_number_float()) {
        // 30.0 is still thirty seconds; 30.5 is not a whole number of anything.
        const double d = v.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d))
            throw std::runtime_error("configuration member \"" + std::string(member) + "\" must be a whole number");
        // Must come before the cast: converting a double outside the range of int is undefined
        // behaviour.
        if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
            throw std::runtime_error("configuration member \"" + std::string(member) +
                                     "\" is out of the 32-bit integer range");
        field = static_cast<int>(d);
        return;
    }
    WrongType(member, "an integer", v);
}

void ReadText(const json& object, const char* member, std::string& field) {
    const auto it = object.find(member);
    if (it == object.end()) return;
    if (!it->is_string()) WrongType(member, "text", *it);
    field = it->get<std::string>();
}

// An entry may omit any member, which then stays empty. Errors name only the member, such as
// "code", not the entry's position.
Country ReadCountry(const json& entry) {
    if (!entry.is_object()) WrongType("countries", "a list of objects", entry);
    Country c;
    ReadText(entry, "code", c.code);
    ReadText(entry, "banner", c.banner);
    ReadText(entry, "inter", c.inter);
    ReadText(entry, "reward", c.reward);
    ReadText(entry, "native", c.native);
    return c;
}

}  // namespace

std::optional<FileData> FileData::Parse(std::string_view text, std::string& error) {
    try {
        const json doc = json::parse(text);
        if (!doc.is_object())
            throw std::runtime_error(std::string("the configuration document must be a JSON object, not ") +
                                     doc.type_name());
        // Filled locally, so a failure halfway through never hands out a partly read
        // configuration.
        FileData d;
        // Keys are matched exactly, including case, and some differ from their field's name. A
        // misspelt key counts as missing and silently leaves the default.
        ReadInt(doc, "LevelAllowADS", d.levelAllowAds);
        ReadInt(doc, "timeIntersitialDefault", d.interstitialGapSeconds);
        ReadInt(doc, "checkInternet", d.checkInternet);
        ReadInt(doc, "firstTime", d.firstTime);
        ReadInt(doc, "enableCrossPromotion", d.enableCrossPromotion);
        ReadText(doc, "iconUrl", d.iconUrl);
        ReadInt(doc, "menuShowIcon", d.menuShowIcon);
        ReadInt(doc, "endgameShowIcon", d.endgameShowIcon);
        ReadText(doc, "bannerUrl", d.bannerUrl);
        ReadInt(doc, "settingShowBanner", d.settingShowBanner);
        ReadInt(doc, "endgameShowBanner", d.endgameShowBanner);
        ReadText(doc, "videoUrl", d.videoUrl);
        ReadText(doc, "videoUrlEndGame", d.videoUrlEndGame);
        ReadInt(doc, "startShowVideo", d.startShowVideo);
        ReadInt(doc, "endgameShowVideo", d.endgameShowVideo);
        ReadText(doc, "androidApp", d.androidApp);
        ReadText(doc, "iosApp", d.iosApp);
        ReadText(doc, "vastInterstitialTag", d.vastInterstitialTag);
        ReadText(doc, "vastRewardedTag", d.vastRewardedTag);
        ReadText(doc, "vastRewardedInterstitialTag", d.vastRewardedInterstitialTag);
        ReadText(doc, "vastBannerTag", d.vastBannerTag);
        // Entries keep the document's order, duplicates included; one bad entry rejects the whole
        // document.
        if (const auto it = doc.find("countries"); it != doc.end()) {
            if (!it->is_array()) WrongType("countries", "a list of objects", *it);
            for (const json& entry : *it) d.countries.push_back(ReadCountry(entry));
        }
        return d;
    } catch (const std::exception& e) {
        // Written only on failure; after a success the caller's string still holds whatever it
        // held before.
        error = e.what();
        return std::nullopt;
    }
}

}  // namespace KorvanMobileAds
