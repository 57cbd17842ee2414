#pragma once
// Text for the renderer: printable ASCII of a TrueType font baked as signed distance fields
// into the shared atlas. A distance field stays sharp from small captions to the 200-unit
// countdown, where a plain bitmap baked at one size would blur or alias.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gl/atlas.h"

namespace platform::gl {

struct Glyph {
    bool present = false;
    float advance = 0.f;           // pen advance, baked pixels
    float xoff = 0.f, yoff = 0.f;  // top left of the bitmap from the pen on the baseline (y down)
    AtlasRegion region;            // bitmap in the atlas, w x h texels
};

class FontAtlas {
public:
    static constexpr int kFirst = 32, kLast = 126;
    // Distance field encoding: the outline sits at kEdge / 255; one texel is kPerTexel / 255.
    static constexpr int kPadding = 6;
    static constexpr float kEdge = 180.f;
    static constexpr float kPerTexel = 180.f / 6.f;

    // Reads the font file and bakes it at `pixels` per em into `atlas`. Logs and returns false
    // when the file is missing or unreadable; labels then go undrawn, the game plays on.
    // A face provided for `path` (ProvideBaked) is used instead of the file.
    bool Load(const std::string& path, Atlas& atlas, float pixels = 48.f);

    // A face baked ahead of time: metrics, kerning and the distance fields of every glyph in a
    // compact byte form, so a platform without font files (the web build) ships only that.
    // Bake returns nothing (and logs) when the font file cannot be read. `padding` (1 to
    // kPadding) is how many texels of field each glyph keeps around its outline: fewer make a
    // smaller face, at the cost of the softest edges of the very smallest text.
    static std::vector<unsigned char> Bake(const std::string& path, float pixels = 48.f, int padding = kPadding);
    // A face that keeps only its own metrics and kerning and draws the letters of `base` (a
    // face Bake made, at its size), their outlines moved out until they hold as much ink as
    // this font's own: a bold that costs a few hundred bytes instead of a second set of fields.
    // Nothing (and a log line) when the font file cannot be read or `base` is damaged.
    static std::vector<unsigned char> BakeBorrowing(const std::string& path, std::span<const unsigned char> base);
    // Adds a baked face to `atlas`; a borrowing face needs the face it borrows from as `base`.
    // A damaged face (or base) logs, leaves this font unloaded and returns false. `name` is
    // only for the log.
    bool LoadBaked(std::span<const unsigned char> face, Atlas& atlas, const std::string& name = "baked font",
                   std::span<const unsigned char> base = {});
    // From now on Load(path) reads this face (with its base, for a borrowing one), whatever
    // the pixel size asked (it was baked at one). The bytes must stay valid while fonts load;
    // an empty span withdraws the face.
    static void ProvideBaked(const std::string& path, std::span<const unsigned char> face,
                             std::span<const unsigned char> base = {});
    bool Loaded() const { return loaded_; }

    // The glyph of a code point; '?' for one the font was not baked with.
    const Glyph& Get(std::uint32_t codepoint) const;
    float Kern(std::uint32_t a, std::uint32_t b) const;

    float BakedPixels() const { return pixels_; }
    float Ascent() const { return ascent_; }    // baked pixels above the baseline
    float Descent() const { return descent_; }  // baked pixels below it (positive)

private:
    static constexpr int kCount = kLast - kFirst + 1;
    bool loaded_ = false;
    float pixels_ = 48.f;
    float ascent_ = 0.f, descent_ = 0.f;
    std::array<Glyph, kCount> glyphs_{};
    std::vector<float> kern_;  // kCount x kCount
};

// Decodes one UTF-8 code point at text[i] and advances i; a broken byte reads as '?'.
std::uint32_t NextCodepoint(const std::string& text, std::size_t& i);

}  // namespace platform::gl
