#include "platform/gl/font_atlas.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/log.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace platform::gl {

namespace {

// Baked face layout, little-endian: "HFA1", f32 pixels, f32 ascent, f32 descent; for each
// glyph from kFirst to kLast: f32 advance, i16 xoff, i16 yoff, u16 w, u16 h, w*h distance
// bytes; then u32 n and n kerning pairs (u8 a, u8 b, f32 value), non-zero pairs only.
constexpr unsigned char kMagic[4] = {'H', 'F', 'A', '1'};
constexpr int kMaxGlyphSide = 1024;

class Writer {
public:
    explicit Writer(std::vector<unsigned char>& out) : out_(out) {}
    void U8(unsigned v) { out_.push_back(static_cast<unsigned char>(v)); }
    void U16(unsigned v) {
        U8(v & 0xffu);
        U8((v >> 8) & 0xffu);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xffffu);
        U16(v >> 16);
    }
    void F32(float f) { U32(std::bit_cast<std::uint32_t>(f)); }

private:
    std::vector<unsigned char>& out_;
};

class Reader {
public:
    explicit Reader(std::span<const unsigned char> in) : in_(in) {}
    bool Has(std::size_t n) const { return in_.size() - pos_ >= n; }
    // Reads past the end give 0 and mark the reader failed.
    unsigned U8() {
        if (!Has(1)) {
            failed_ = true;
            return 0;
        }
        return in_[pos_++];
    }
    unsigned U16() {
        const unsigned lo = U8();
        return lo | (U8() << 8);
    }
    std::uint32_t U32() {
        const std::uint32_t lo = U16();
        return lo | (static_cast<std::uint32_t>(U16()) << 16);
    }
    float F32() { return std::bit_cast<float>(U32()); }
    std::span<const unsigned char> Bytes(std::size_t n) {
        if (!Has(n)) {
            failed_ = true;
            pos_ = in_.size();
            return {};
        }
        const auto out = in_.subspan(pos_, n);
        pos_ += n;
        return out;
    }
    bool Failed() const { return failed_; }
    bool AtEnd() const { return pos_ == in_.size(); }

private:
    std::span<const unsigned char> in_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

std::map<std::string, std::span<const unsigned char>>& ProvidedFaces() {
    static std::map<std::string, std::span<const unsigned char>> faces;
    return faces;
}

}  // namespace

std::vector<unsigned char> FontAtlas::Bake(const std::string& path, float pixels) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    if (ttf.empty() || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        engine::LogLine("FontAtlas: cannot read the font '" + path + "'; text will not be drawn");
        return {};
    }
    std::vector<unsigned char> out(std::begin(kMagic), std::end(kMagic));
    Writer w(out);
    const float scale = stbtt_ScaleForMappingEmToPixels(&info, pixels);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    w.F32(pixels);
    w.F32(static_cast<float>(ascent) * scale);
    w.F32(static_cast<float>(-descent) * scale);
    for (int cp = kFirst; cp <= kLast; ++cp) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&info, cp, &advance, &bearing);
        w.F32(static_cast<float>(advance) * scale);
        int gw = 0, gh = 0, xoff = 0, yoff = 0;
        unsigned char* sdf = stbtt_GetCodepointSDF(&info, scale, cp, kPadding, static_cast<unsigned char>(kEdge), kPerTexel,
                                                   &gw, &gh, &xoff, &yoff);
        if (!sdf || gw <= 0 || gh <= 0 || gw > kMaxGlyphSide || gh > kMaxGlyphSide) gw = gh = xoff = yoff = 0;  // a blank (the space)
        w.U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(xoff)));
        w.U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(yoff)));
        w.U16(static_cast<unsigned>(gw));
        w.U16(static_cast<unsigned>(gh));
        if (gw > 0) out.insert(out.end(), sdf, sdf + static_cast<std::ptrdiff_t>(gw) * gh);
        if (sdf) stbtt_FreeSDF(sdf, nullptr);
    }
    std::vector<std::pair<std::uint16_t, float>> kerns;
    for (int a = kFirst; a <= kLast; ++a)
        for (int b = kFirst; b <= kLast; ++b)
            if (const int k = stbtt_GetCodepointKernAdvance(&info, a, b); k != 0)
                kerns.emplace_back(static_cast<std::uint16_t>((a << 8) | b), static_cast<float>(k) * scale);
    w.U32(static_cast<std::uint32_t>(kerns.size()));
    for (const auto& [pair, value] : kerns) {
        w.U8(pair >> 8);
        w.U8(pair & 0xffu);
        w.F32(value);
    }
    return out;
}

bool FontAtlas::LoadBaked(std::span<const unsigned char> face, Atlas& atlas, const std::string& name) {
    // Everything is checked before the atlas is touched, so a damaged face takes no space.
    struct Parsed {
        float advance;
        int xoff, yoff, w, h;
        std::span<const unsigned char> field;
    };
    Reader r(face);
    const auto magic = r.Bytes(sizeof kMagic);
    const bool magicOk = !r.Failed() && std::equal(magic.begin(), magic.end(), std::begin(kMagic));
    const float pixels = r.F32(), ascent = r.F32(), descent = r.F32();
    std::array<Parsed, kCount> parsed{};
    for (Parsed& p : parsed) {
        p.advance = r.F32();
        p.xoff = static_cast<std::int16_t>(r.U16());
        p.yoff = static_cast<std::int16_t>(r.U16());
        p.w = static_cast<int>(r.U16());
        p.h = static_cast<int>(r.U16());
        if (p.w > kMaxGlyphSide || p.h > kMaxGlyphSide || (p.w == 0) != (p.h == 0)) r.Bytes(face.size() + 1);  // fails
        p.field = r.Bytes(static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h));
    }
    std::vector<float> kern(static_cast<std::size_t>(kCount * kCount), 0.f);
    const std::uint32_t pairs = r.U32();
    if (!r.Has(static_cast<std::size_t>(pairs) * 6u)) r.Bytes(face.size() + 1);
    for (std::uint32_t i = 0; i < pairs && !r.Failed(); ++i) {
        const int a = static_cast<int>(r.U8()), b = static_cast<int>(r.U8());
        const float value = r.F32();
        if (a < kFirst || a > kLast || b < kFirst || b > kLast) r.Bytes(face.size() + 1);
        else kern[static_cast<std::size_t>((a - kFirst) * kCount + (b - kFirst))] = value;
    }
    const bool finite = std::isfinite(pixels) && pixels > 0.f && std::isfinite(ascent) && std::isfinite(descent);
    if (!magicOk || r.Failed() || !r.AtEnd() || !finite) {
        engine::LogLine("FontAtlas: the baked face '" + name + "' is damaged; text will not be drawn");
        loaded_ = false;
        return false;
    }

    pixels_ = pixels;
    ascent_ = ascent;
    descent_ = descent;
    Pixels bitmap;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        const Parsed& p = parsed[i];
        Glyph& g = glyphs_[i];
        g = {};
        g.present = true;
        g.advance = p.advance;
        if (p.w == 0) continue;  // a blank (the space)
        bitmap.Resize(p.w, p.h);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                std::uint8_t* px = bitmap.At(x, y);
                px[0] = px[1] = px[2] = px[3] = p.field[static_cast<std::size_t>(y * p.w + x)];
            }
        g.xoff = static_cast<float>(p.xoff);
        g.yoff = static_cast<float>(p.yoff);
        if (!atlas.Add(bitmap, g.region)) {
            engine::LogLine("FontAtlas: the atlas is full; some letters of '" + name + "' will not show");
            g.region = {};
        }
    }
    kern_ = std::move(kern);
    loaded_ = true;
    return true;
}

void FontAtlas::ProvideBaked(const std::string& path, std::span<const unsigned char> face) {
    if (face.empty()) ProvidedFaces().erase(path);
    else ProvidedFaces()[path] = face;
}

bool FontAtlas::Load(const std::string& path, Atlas& atlas, float pixels) {
    if (const auto it = ProvidedFaces().find(path); it != ProvidedFaces().end()) return LoadBaked(it->second, atlas, path);
    const std::vector<unsigned char> face = Bake(path, pixels);
    if (face.empty()) return false;
    return LoadBaked(face, atlas, path);
}

const Glyph& FontAtlas::Get(std::uint32_t cp) const {
    if (cp < static_cast<std::uint32_t>(kFirst) || cp > static_cast<std::uint32_t>(kLast)) cp = '?';
    return glyphs_[cp - kFirst];
}

float FontAtlas::Kern(std::uint32_t a, std::uint32_t b) const {
    const auto in = [](std::uint32_t c) { return c >= static_cast<std::uint32_t>(kFirst) && c <= static_cast<std::uint32_t>(kLast); };
    if (kern_.empty() || !in(a) || !in(b)) return 0.f;
    return kern_[(a - kFirst) * kCount + (b - kFirst)];
}

std::uint32_t NextCodepoint(const std::string& text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t c = byte(i++);
    if (c < 0x80) return c;
    int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : -1;
    if (extra < 0) return '?';
    std::uint32_t cp = c & (0x3fu >> extra);
    for (; extra > 0; --extra) {
        if (i >= text.size() || (byte(i) & 0xc0) != 0x80) return '?';
        cp = (cp << 6) | (byte(i++) & 0x3fu);
    }
    return cp;
}

}  // namespace platform::gl
