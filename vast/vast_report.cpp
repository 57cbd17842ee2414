/*
 * Turns the outcome of a resolution into one JSON string. ReportJson writes the outer object and
 * hands the ad to WriteAd, which uses WriteMedia and WriteOffset for its parts, all through one
 * Writer that appends to a single string given up by Take. The writer keeps no record of nesting:
 * one flag decides on commas, so calls must come in the order the JSON reads, with Key before a
 * member's value and Item before an object inside an array.
 */
#include "vast/vast_report.h"

#include <cstdio>
#include <string_view>

namespace vast {
namespace {

// A small JSON writer: the report is written once per reading, and the browser build carries
// this code, where a general JSON library's object building costs several kilobytes more.
// The length of the well-formed UTF-8 sequence `text` starts with (2 to 4), or 0.
std::size_t WellFormedLength(std::string_view text) {
    // Past the end this gives 0, which no continuation range accepts, so a sequence cut off by the
    // end of the text is refused without a separate length check.
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the second byte's range
    // C0 and C1 are left out because they could only start overlong two-byte forms; 80 to BF are
    // continuation bytes and cannot lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 80 to E0 9F would be overlong, and ED A0 to ED BF would be surrogates (ED A0 80 is
        // U+D800), so only the second byte's range has to be narrowed.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // In the same way F0 80 to F0 8F is overlong, and F4 90 would already lie past U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// Does not check its callers: a Key without a value, or a Close with the wrong bracket, goes
// straight into the output.
class Writer {
public:
    std::string Take() { return std::move(out_); }

    // Writes no comma itself. Inside an array, call Item first; after Key none is needed.
    void Open(char bracket) {
        out_ += bracket;
        first_ = true;
    }
    // Clearing the flag makes whatever follows the closed object or array start with a comma, even
    // when that object or array was empty.
    void Close(char bracket) {
        out_ += bracket;
        first_ = false;
    }
    // A member's name; its value is written next.
    Writer& Key(std::string_view name) {
        Separate();
        Quoted(name);
        out_ += ':';
        // The value's own Separate must not put a comma after the colon. It clears the flag again,
        // so the next Key does write one: {"a":1,"b":2}.
        first_ = true;
        return *this;
    }
    // Before an object or array that is an element of an array.
    void Item() { Separate(); }

    void String(std::string_view text) {
        Separate();
        Quoted(text);
    }
    void Number(long long value) {
        Separate();
        out_ += std::to_string(value);
    }
    void Bool(bool value) {
        Separate();
        out_ += value ? "true" : "false";
    }
    void Null() {
        Separate();
        out_ += "null";
    }
    void Strings(const std::vector<std::string>& list) {
        Separate();
        Open('[');
        for (const std::string& s : list) String(s);
        Close(']');
    }

private:
    void Separate() {
        if (!first_) out_ += ',';
        first_ = false;
    }

    void Quoted(std::string_view text) {
        out_ += '"';
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += static_cast<char>(c);
            } else if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out_ += escaped;
            } else if (c < 0x80) {
                out_ += static_cast<char>(c);
            } else {
                // Text from the document is not always UTF-8: a byte that does not start a
                // well-formed sequence (no overlong form, no surrogate, nothing past U+10FFFF)
                // becomes U+FFFD rather than breaking the JSON.
                const std::size_t length = WellFormedLength(text.substr(i));
                if (length > 0) {
                    out_.append(text.substr(i, length));
                    // The loop's ++i steps over the last byte of the sequence.
                    i += length - 1;
                } else {
                    // Only one byte is used up, so valid text right after it survives. A lone E2
                    // 82 at the end gives two replacement characters, one per byte.
                    out_ += "\xEF\xBF\xBD";
                }
            }
        }
        out_ += '"';
    }

    std::string out_;
    // True when the next value or name needs no comma: at the start, after an opening bracket and
    // after a member's name.
    bool first_ = true;
};

// Writes exactly one value in each case, as the Key before it needs. The JSON type tells the forms
// apart: a number is a time in milliseconds, a string a percentage.
void WriteOffset(Writer& w, const std::optional<Offset>& offset) {
    if (!offset) return w.Null();
    if (offset->kind == Offset::Kind::kTime) return w.Number(offset->milliseconds);
    // Written back as a document writes it: "25%", "12.5%".
    char text[32];
    std::snprintf(text, sizeof text, "%g%%", offset->percent);
    w.String(text);
}

void WriteMedia(Writer& w, const MediaFile& file) {
    w.Open('{');
    w.Key("id").String(file.id);
    w.Key("url").String(file.url);
    w.Key("type").String(file.type);
    w.Key("delivery").String(file.delivery);
    w.Key("width").Number(file.width);
    w.Key("height").Number(file.height);
    w.Key("bitrate").Number(file.bitrate);
    w.Key("apiFramework").String(file.apiFramework);
    w.Close('}');
}

void WriteAd(Writer& w, const PlayableAd& playable) {
    const Ad& ad = playable.ad;
    // An index past the creatives gives null: the id is then written empty and the ad takes the
    // NonLinear form below.
    const Creative* creative =
        playable.creativeIndex < ad.creatives.size() ? &ad.creatives[playable.creativeIndex] : nullptr;
    w.Open('{');
    w.Key("id").String(ad.id);
    if (ad.sequence) {
        w.Key("sequence").Number(*ad.sequence);
    } else {
        w.Key("sequence").Null();
    }
    w.Key("adSystem").String(ad.adSystem);
    w.Key("adTitle").String(ad.adTitle);
    w.Key("creativeIndex").Number(static_cast<long long>(playable.creativeIndex));
    w.Key("creativeId").String(creative ? creative->id : std::string());
    w.Key("wrapperDepth").Number(playable.wrapperDepth);
    w.Key("impressions").Strings(playable.impressions);
    w.Key("errors").Strings(playable.errors);
    w.Key("clickThrough").String(playable.clickThrough);
    w.Key("clickTracking").Strings(playable.clickTracking);
    w.Key("tracking").Open('[');
    for (const TrackingEvent& event : playable.tracking) {
        w.Item();
        w.Open('{');
        w.Key("event").String(event.event);
        WriteOffset(w.Key("offset"), event.offset);
        w.Key("url").String(event.url);
        w.Close('}');
    }
    w.Close(']');
    if (playable.durationMs) {
        w.Key("durationMs").Number(*playable.durationMs);
    } else {
        w.Key("durationMs").Null();
    }
    WriteOffset(w.Key("skipOffset"), playable.skipOffset);
    const bool linear = creative && creative->linear;
    // Written for both kinds, and left as an empty array for an ad that is not linear, so a reader
    // can count on the member.
    w.Key("mediaFiles").Open('[');
    if (linear) {
        for (const MediaFile& file : creative->linear->mediaFiles) {
            w.Item();
            WriteMedia(w, file);
        }
    }
    w.Close(']');
    if (linear) {
        w.Key("media");
        WriteMedia(w, playable.media);
    } else {
        w.Key("nonLinear").Open('{');
        w.Key("resourceUrl").String(playable.nonLinear.resourceUrl);
        w.Key("creativeType").String(playable.nonLinear.creativeType);
        w.Key("width").Number(playable.nonLinear.width);
        w.Key("height").Number(playable.nonLinear.height);
        w.Close('}');
    }
    w.Close('}');
}

}  // namespace

std::string ReportJson(const ResolveResult& result) {
    Writer w;
    w.Open('{');
    w.Key("ok").Bool(result.ok());
    w.Key("code").Number(static_cast<int>(result.code()));
    // The first failure's text, also when a later ad played after it; ok tells whether there is an
    // ad, not an empty message.
    w.Key("message").String(result.failures.empty() ? std::string_view() : result.failures.front().message);
    if (result.ad) {
        w.Key("ad");
        WriteAd(w, *result.ad);
    } else {
        w.Key("ad").Null();
    }
    w.Key("failures").Open('[');
    for (const ErrorReport& failure : result.failures) {
        w.Item();
        w.Open('{');
        w.Key("code").Number(static_cast<int>(failure.code));
        w.Key("message").String(failure.message);
        w.Key("errors").Strings(failure.errorUrls);
        w.Close('}');
    }
    w.Close(']');
    w.Close('}');
    return w.Take();
}

}  // namespace vast
