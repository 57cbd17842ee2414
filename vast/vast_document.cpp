/*
 * Turns the bytes of an ad response into plain structs by way of a pugixml tree. ParseDocument
 * checks size, emptiness, XML syntax, root name and version in that order and stops at the first
 * failure with a code and a message. It then walks down: ReadAd calls ReadCreative, which calls
 * ReadLinear, and the last two gather their events through ReadTracking. The lookups beneath them
 * see direct children only. Inside an ad, missing or malformed values become empty strings, zeros,
 * defaults or empty optionals instead of errors. What is kept is copied out, because the tree dies
 * when ParseDocument returns.
 */
#include "vast/vast_document.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include <pugixml.hpp>

namespace vast {
namespace {

// The element's name without a namespace prefix ("vast:Ad" -> "Ad").
std::string_view LocalName(const pugi::xml_node& node) {
    // A view into the parser's memory, good only while the tree lives. An empty node has an empty
    // name, which matches none of the names asked for here.
    std::string_view name = node.name();
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// False for an empty node, so the result of a failed lookup can be passed in; the type test keeps
// out text, comments and processing instructions.
bool Is(const pugi::xml_node& node, std::string_view name) {
    return node.type() == pugi::node_element && LocalName(node) == name;
}

template <typename F>
void ForChildren(const pugi::xml_node& parent, std::string_view name, F&& f) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (Is(child, name)) f(child);
    }
}

// Returns the first match, so later duplicates are ignored. The empty node returned otherwise
// tests false, which the callers' conditions depend on.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view name) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (Is(child, name)) return child;
    }
    return {};
}

// Text and CDATA children joined, trimmed.
std::string Text(const pugi::xml_node& node) {
    std::string text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Text inside child elements is left out. Trimming waits until the parts are joined, so "a
        // " followed by a CDATA "b" gives "a b".
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    }
    return TrimText(text);
}

// A missing attribute gives an empty string, the same as an empty one.
std::string Attr(const pugi::xml_node& node, const char* name) { return TrimText(node.attribute(name).value()); }

// Zero stands for missing, malformed, negative and overflowing values alike. The end check refuses
// trailing text: "640px" gives 0, not 640.
int IntAttr(const pugi::xml_node& node, const char* name) {
    const std::string text = Attr(node, name);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 0) return 0;
    return value;
}

// Unlike IntAttr, keeps missing and 0 apart and lets negative numbers through: "0" gives 0, "-1"
// gives -1, "1a" gives none.
std::optional<int> OptionalIntAttr(const pugi::xml_node& node, const char* name) {
    const std::string text = Attr(node, name);
    if (text.empty()) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// xs:boolean: "true"/"1" or "false"/"0"; anything else keeps the default.
bool BoolAttr(const pugi::xml_node& node, const char* name, bool fallback) {
    const std::string text = Attr(node, name);
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    return fallback;
}

void AddUrl(std::vector<std::string>& list, const pugi::xml_node& node) {
    std::string url = Text(node);
    if (!url.empty()) list.push_back(std::move(url));
}

std::vector<TrackingEvent> ReadTracking(const pugi::xml_node& trackingEvents) {
    std::vector<TrackingEvent> events;
    ForChildren(trackingEvents, "Tracking", [&](const pugi::xml_node& tracking) {
        TrackingEvent event;
        event.event = Attr(tracking, "event");
        event.url = Text(tracking);
        const std::string offset = Attr(tracking, "offset");
        // The offset is read for whatever event carries one, but only progress needs it: a start
        // event with a bad offset is kept without it. The return below leaves just this Tracking
        // element.
        if (!offset.empty()) event.offset = ParseOffset(offset);
        // A progress event without a readable offset can never fire: dropped.
        if (event.event.empty() || event.url.empty() || (event.event == "progress" && !event.offset)) return;
        events.push_back(std::move(event));
    });
    return events;
}

Linear ReadLinear(const pugi::xml_node& node) {
    Linear linear;
    if (const auto duration = Child(node, "Duration")) linear.durationMs = ParseClockTime(Text(duration));
    const std::string skip = Attr(node, "skipoffset");
    if (!skip.empty()) linear.skipOffset = ParseOffset(skip);
    if (const auto mediaFiles = Child(node, "MediaFiles")) {
        ForChildren(mediaFiles, "MediaFile", [&](const pugi::xml_node& file) {
            MediaFile media;
            media.id = Attr(file, "id");
            // A file is kept even when its address, type or size is missing; telling usable files
            // apart is left to whoever reads the list.
            media.url = Text(file);
            media.delivery = Attr(file, "delivery");
            media.type = Attr(file, "type");
            media.apiFramework = Attr(file, "apiFramework");
            media.codec = Attr(file, "codec");
            media.width = IntAttr(file, "width");
            media.height = IntAttr(file, "height");
            media.bitrate = IntAttr(file, "bitrate");
            media.minBitrate = IntAttr(file, "minBitrate");
            media.maxBitrate = IntAttr(file, "maxBitrate");
            linear.mediaFiles.push_back(std::move(media));
        });
        linear.hasInteractiveFile = static_cast<bool>(Child(mediaFiles, "InteractiveCreativeFile"));
    }
    ForChildren(node, "TrackingEvents", [&](const pugi::xml_node& events) {
        auto read = ReadTracking(events);
        linear.tracking.insert(linear.tracking.end(), read.begin(), read.end());
    });
    if (const auto clicks = Child(node, "VideoClicks")) {
        if (const auto through = Child(clicks, "ClickThrough")) linear.clickThrough = Text(through);
        ForChildren(clicks, "ClickTracking", [&](const pugi::xml_node& n) { AddUrl(linear.clickTracking, n); });
    }
    return linear;
}

// An element with neither Linear nor NonLinearAds still gives a creative, with linear unset and
// empty lists; one with both fills both.
Creative ReadCreative(const pugi::xml_node& node) {
    Creative creative;
    creative.id = Attr(node, "id");
    creative.sequence = OptionalIntAttr(node, "sequence");
    if (const auto linear = Child(node, "Linear")) creative.linear = ReadLinear(linear);
    if (const auto nonLinearAds = Child(node, "NonLinearAds")) {
        ForChildren(nonLinearAds, "NonLinear", [&](const pugi::xml_node& n) {
            NonLinear nonLinear;
            nonLinear.width = IntAttr(n, "width");
            nonLinear.height = IntAttr(n, "height");
            // Without a StaticResource the entry is still added, with an empty resourceUrl.
            if (const auto resource = Child(n, "StaticResource")) {
                nonLinear.resourceUrl = Text(resource);
                nonLinear.creativeType = Attr(resource, "creativeType");
            }
            if (const auto through = Child(n, "NonLinearClickThrough")) nonLinear.clickThrough = Text(through);
            ForChildren(n, "NonLinearClickTracking",
                        [&](const pugi::xml_node& t) { AddUrl(nonLinear.clickTracking, t); });
            creative.nonLinears.push_back(std::move(nonLinear));
        });
        ForChildren(nonLinearAds, "TrackingEvents", [&](const pugi::xml_node& events) {
            auto read = ReadTracking(events);
            // These events belong to the whole NonLinearAds group, so they are kept on the
            // creative and not on one NonLinear.
            creative.nonLinearTracking.insert(creative.nonLinearTracking.end(), read.begin(), read.end());
        });
    }
    return creative;
}

// Returns false when neither body is found; ad then holds just its id and sequence, and the caller
// drops it. InLine wins if both are present, and the fields after the branch are read the same way
// from whichever body was chosen.
bool ReadAd(const pugi::xml_node& node, Ad& ad) {
    ad.id = Attr(node, "id");
    ad.sequence = OptionalIntAttr(node, "sequence");
    pugi::xml_node body = Child(node, "InLine");
    if (!body) {
        body = Child(node, "Wrapper");
        if (!body) return false;
        ad.wrapper = true;
        if (const auto uri = Child(body, "VASTAdTagURI")) ad.adTagUri = Text(uri);
        ad.followAdditionalWrappers = BoolAttr(body, "followAdditionalWrappers", true);
        ad.allowMultipleAds = BoolAttr(body, "allowMultipleAds", false);
    }
    if (const auto system = Child(body, "AdSystem")) ad.adSystem = Text(system);
    if (const auto title = Child(body, "AdTitle")) ad.adTitle = Text(title);
    ForChildren(body, "Impression", [&](const pugi::xml_node& n) { AddUrl(ad.impressions, n); });
    ForChildren(body, "Error", [&](const pugi::xml_node& n) { AddUrl(ad.errors, n); });
    if (const auto creatives = Child(body, "Creatives")) {
        ForChildren(creatives, "Creative", [&](const pugi::xml_node& n) { ad.creatives.push_back(ReadCreative(n)); });
    }
    return true;
}

// Refusing empty text matters to ParseClockTime: "00::10" would otherwise pass with its minutes
// read as 0.
bool DigitsOnly(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::string TrimText(std::string_view text) {
    const char* space = " \t\r\n\f\v";
    const auto begin = text.find_first_not_of(space);
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(space);
    // end is the index of the last kept character, hence the + 1: for " ab " begin is 1, end is 2
    // and two characters are copied.
    return std::string(text.substr(begin, end - begin + 1));
}

std::optional<std::int64_t> ParseClockTime(std::string_view raw) {
    const std::string text = TrimText(raw);
    // HH:MM:SS with an optional fraction of a second (up to milliseconds are kept).
    const auto first = text.find(':');
    // Only the first two colons split the text; a third lands in the last part and fails the digit
    // check.
    const auto second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
    if (second == std::string::npos) return std::nullopt;
    const std::string_view view = text;
    const std::string_view hours = view.substr(0, first);
    const std::string_view minutes = view.substr(first + 1, second - first - 1);
    std::string_view seconds = view.substr(second + 1);
    std::string_view fraction;
    // A dot must be followed by digits: "00:00:05." is refused.
    if (const auto dot = seconds.find('.'); dot != std::string_view::npos) {
        fraction = seconds.substr(dot + 1);
        seconds = seconds.substr(0, dot);
        if (!DigitsOnly(fraction)) return std::nullopt;
    }
    if (!DigitsOnly(hours) || !DigitsOnly(minutes) || !DigitsOnly(seconds)) return std::nullopt;
    // At most 9999 hours, so the sum below stays far inside 64 bits. Shorter parts pass: "0:1:5"
    // is 65000 ms.
    if (hours.size() > 4 || minutes.size() > 2 || seconds.size() > 2) return std::nullopt;
    const auto number = [](std::string_view digits) {
        std::int64_t value = 0;
        for (char c : digits) value = value * 10 + (c - '0');
        return value;
    };
    const std::int64_t m = number(minutes), s = number(seconds);
    if (m > 59 || s > 59) return std::nullopt;
    std::int64_t ms = 0;
    // Pads or cuts the fraction to three digits: "5" becomes 500, "1239" becomes 123 without
    // rounding.
    for (std::size_t i = 0; i < 3; ++i) ms = ms * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    return ((number(hours) * 60 + m) * 60 + s) * 1000 + ms;
}

std::optional<Offset> ParseOffset(std::string_view raw) {
    const std::string text = TrimText(raw);
    if (!text.empty() && text.back() == '%') {
        const std::string number = TrimText(std::string_view(text).substr(0, text.size() - 1));
        if (number.empty()) return std::nullopt;
        char* end = nullptr;
        const double percent = std::strtod(number.c_str(), &end);
        // The end check refuses "12x%". The range test is written as a negation so that NaN, which
        // strtod accepts as text, fails it too.
        if (end != number.c_str() + number.size() || !(percent >= 0 && percent <= 100)) return std::nullopt;
        Offset offset;
        offset.kind = Offset::Kind::kPercent;
        offset.percent = percent;
        return offset;
    }
    const auto ms = ParseClockTime(text);
    if (!ms) return std::nullopt;
    Offset offset;
    offset.milliseconds = *ms;
    return offset;
}

ParseResult ParseDocument(std::string_view bytes) {
    ParseResult result;
    // Empties the document as well, so a caller never sees a half-filled one next to an error
    // code.
    const auto refuse = [&](ErrorCode code, std::string message) {
        result.code = code;
        result.message = std::move(message);
        result.document = {};
        return result;
    };
    if (bytes.size() > kMaxDocumentBytes) {
        return refuse(ErrorCode::kXmlParse, "document of " + std::to_string(bytes.size()) + " bytes is above the " +
                                                std::to_string(kMaxDocumentBytes) + "-byte limit");
    }
    if (TrimText(bytes).empty()) return refuse(ErrorCode::kXmlParse, "empty document");

    pugi::xml_document xml;
    // The default options: no DOCTYPE parsing (so no entity declarations), only the five
    // predefined entities and character references are expanded.
    const pugi::xml_parse_result parsed = xml.load_buffer(bytes.data(), bytes.size(), pugi::parse_default);
    if (!parsed) {
        return refuse(ErrorCode::kXmlParse,
                      std::string("not XML: ") + parsed.description() + " at byte " + std::to_string(parsed.offset));
    }
    const pugi::xml_node root = xml.document_element();
    if (!Is(root, "VAST")) {
        // The name comes from the answer, so it is cut to 40 characters to keep the message short.
        return refuse(ErrorCode::kSchema,
                      "root element is <" + std::string(root.name()).substr(0, 40) + ">, not <VAST>");
    }
    result.document.version = Attr(root, "version");
    // 2.x, 3.x and 4.x are read; a document without a version is read as the newest.
    const std::string& version = result.document.version;
    if (!version.empty()) {
        // Only the first two characters are checked: "3" and "4.2" pass, "42" and "v4" fail.
        const char major = version[0];
        if ((major != '2' && major != '3' && major != '4') || (version.size() > 1 && version[1] != '.')) {
            return refuse(ErrorCode::kVersionUnsupported, "VAST version '" + version.substr(0, 20) + "' is not read");
        }
    }
    ForChildren(root, "Error", [&](const pugi::xml_node& n) { AddUrl(result.document.errors, n); });
    bool unreadableAd = false;
    ForChildren(root, "Ad", [&](const pugi::xml_node& n) {
        Ad ad;
        if (ReadAd(n, ad)) {
            result.document.ads.push_back(std::move(ad));
        } else {
            unreadableAd = true;
        }
    });
    // An unreadable ad beside a readable one is dropped without an error; the refusal needs all of
    // them to be unreadable. An answer with no Ad at all is accepted.
    if (result.document.ads.empty() && unreadableAd) {
        return refuse(ErrorCode::kSchema, "an <Ad> holds neither <InLine> nor <Wrapper>");
    }
    return result;
}

}  // namespace vast
