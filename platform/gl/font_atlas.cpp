#include "platform/gl/font_atlas.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "engine/log.h"

// The browser build only reads faces baked ahead (platform/web/baked_font.h): it carries no
// TrueType rasteriser.
#if !defined(__EMSCRIPTEN__)
#define HEPTAD_BAKES_FONTS 1
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#endif

namespace platform::gl {

namespace {

// Baked face layout, little-endian: "HFA2", f32 pixels, f32 ascent, f32 descent; for each
// glyph from kFirst to kLast: f32 advance, i16 xoff, i16 yoff, u16 w, u16 h, w*h distance
// bytes; then u32 n and n kerning pairs (u8 a, u8 b, f32 value), non-zero pairs only.
// The distance bytes are stored as what is left after predicting each texel from its left,
// upper and upper-left neighbours (left + up - upper left, held in 0..255): a distance field
// is close to a plane almost everywhere, so the rest is mostly zeros and ones, which the
// page's gzip packs to about two thirds of the plain field.
constexpr unsigned char kMagic[4] = {'H', 'F', 'A', '2'};
constexpr int kMaxGlyphSide = 1024;

// The prediction of texel (x, y) of a w-wide field from the texels before it.
unsigned char Predict(const unsigned char* field, int w, int x, int y) {
    if (x == 0 && y == 0) return 0;
    if (y == 0) return field[x - 1];
    if (x == 0) return field[(y - 1) * w];
    const int left = field[y * w + x - 1], up = field[(y - 1) * w + x], corner = field[(y - 1) * w + x - 1];
    return static_cast<unsigned char>(std::clamp(left + up - corner, 0, 255));
}

#if HEPTAD_BAKES_FONTS
void EncodeField(const unsigned char* field, int w, int h, std::vector<unsigned char>& out) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(static_cast<unsigned char>(field[y * w + x] - Predict(field, w, x, y)));
}
#endif

void DecodeField(std::span<const unsigned char> rest, int w, int h, std::vector<unsigned char>& field) {
    field.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * w + x);
            field[i] = static_cast<unsigned char>(rest[i] + Predict(field.data(), w, x, y));
        }
}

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

struct ProvidedFace {
    std::span<const unsigned char> face, base;
};
std::map<std::string, ProvidedFace>& ProvidedFaces() {
    static std::map<std::string, ProvidedFace> faces;
    return faces;
}

// A face that borrows the distance fields of another (a bold drawn from the regular's
// outlines): "HFB2", f32 pixels, f32 ascent, f32 descent, u8 thicken; for each glyph from
// kFirst to kLast: f32 advance, i16 xoff, i16 yoff; then the kerning as in a full face. The
// glyph sizes and fields are the base face's, each texel raised by `thicken`, which moves the
// outline out by thicken / kPerTexel texels.
constexpr unsigned char kBorrowMagic[4] = {'H', 'F', 'B', '2'};

#if HEPTAD_BAKES_FONTS
struct Font {
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
};

bool OpenFont(const std::string& path, Font& font) {
    std::ifstream in(path, std::ios::binary);
    font.ttf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (font.ttf.empty() ||
        !stbtt_InitFont(&font.info, font.ttf.data(), stbtt_GetFontOffsetForIndex(font.ttf.data(), 0))) {
        engine::LogLine("FontAtlas: cannot read the font '" + path + "'; text will not be drawn");
        return false;
    }
    return true;
}

void WriteKerning(const stbtt_fontinfo& info, float scale, Writer& w, int first, int last) {
    std::vector<std::pair<std::uint16_t, float>> kerns;
    for (int a = first; a <= last; ++a)
        for (int b = first; b <= last; ++b)
            if (const int k = stbtt_GetCodepointKernAdvance(&info, a, b); k != 0)
                kerns.emplace_back(static_cast<std::uint16_t>((a << 8) | b), static_cast<float>(k) * scale);
    w.U32(static_cast<std::uint32_t>(kerns.size()));
    for (const auto& [pair, value] : kerns) {
        w.U8(pair >> 8);
        w.U8(pair & 0xffu);
        w.F32(value);
    }
}
#endif

struct ParsedGlyph {
    float advance = 0.f;
    int xoff = 0, yoff = 0, w = 0, h = 0;
    std::span<const unsigned char> field;  // predicted form, w * h bytes
};

template <std::size_t N>
struct ParsedFace {
    bool ok = false;
    float pixels = 0.f, ascent = 0.f, descent = 0.f;
    int thicken = 0;
    std::array<ParsedGlyph, N> glyphs{};
    std::vector<float> kern;
};

bool HasMagic(Reader& r, const unsigned char (&magic)[4]) {
    const auto got = r.Bytes(sizeof magic);
    return !r.Failed() && std::equal(got.begin(), got.end(), std::begin(magic));
}

// The kerning table closing either kind of face; marks the reader failed when damaged.
void ReadKerning(Reader& r, std::span<const unsigned char> face, std::vector<float>& kern, int first, int last) {
    const int count = last - first + 1;
    kern.assign(static_cast<std::size_t>(count * count), 0.f);
    const std::uint32_t pairs = r.U32();
    if (!r.Has(static_cast<std::size_t>(pairs) * 6u)) r.Bytes(face.size() + 1);
    for (std::uint32_t i = 0; i < pairs && !r.Failed(); ++i) {
        const int a = static_cast<int>(r.U8()), b = static_cast<int>(r.U8());
        const float value = r.F32();
        if (a < first || a > last || b < first || b > last)
            r.Bytes(face.size() + 1);
        else
            kern[static_cast<std::size_t>((a - first) * count + (b - first))] = value;
    }
}

// The magic and the face's metrics, as both kinds of face begin; false for another magic.
template <std::size_t N>
bool ReadHeader(Reader& r, const unsigned char (&magic)[4], ParsedFace<N>& out) {
    const bool magicOk = HasMagic(r, magic);
    out.pixels = r.F32();
    out.ascent = r.F32();
    out.descent = r.F32();
    return magicOk;
}

// Whether a face read to its end holds what it should.
template <std::size_t N>
bool WellFormed(const Reader& r, const ParsedFace<N>& f) {
    return !r.Failed() && r.AtEnd() && std::isfinite(f.pixels) && f.pixels > 0.f && std::isfinite(f.ascent) &&
           std::isfinite(f.descent);
}

template <std::size_t N>
ParsedFace<N> ParseFull(std::span<const unsigned char> face, int first, int last) {
    ParsedFace<N> out;
    Reader r(face);
    const bool magicOk = ReadHeader(r, kMagic, out);
    for (ParsedGlyph& p : out.glyphs) {
        p.advance = r.F32();
        p.xoff = static_cast<std::int16_t>(r.U16());
        p.yoff = static_cast<std::int16_t>(r.U16());
        p.w = static_cast<int>(r.U16());
        p.h = static_cast<int>(r.U16());
        if (p.w > kMaxGlyphSide || p.h > kMaxGlyphSide || (p.w == 0) != (p.h == 0)) r.Bytes(face.size() + 1);  // fails
        p.field = r.Bytes(static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h));
    }
    ReadKerning(r, face, out.kern, first, last);
    out.ok = magicOk && WellFormed(r, out);
    return out;
}

template <std::size_t N>
ParsedFace<N> ParseBorrowing(std::span<const unsigned char> face, const ParsedFace<N>& base, int first, int last) {
    ParsedFace<N> out;
    Reader r(face);
    const bool magicOk = ReadHeader(r, kBorrowMagic, out);
    out.thicken = static_cast<int>(r.U8());
    for (std::size_t i = 0; i < N; ++i) {
        ParsedGlyph& p = out.glyphs[i];
        p = base.glyphs[i];
        p.advance = r.F32();
        p.xoff = static_cast<std::int16_t>(r.U16());
        p.yoff = static_cast<std::int16_t>(r.U16());
    }
    ReadKerning(r, face, out.kern, first, last);
    out.ok = base.ok && magicOk && WellFormed(r, out);
    return out;
}

std::string Hex(std::uint32_t cp) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (int shift = cp > 0xffffu ? 20 : 12; shift >= 0; shift -= 4) out += kDigits[(cp >> shift) & 0xfu];
    return out;
}

}  // namespace

#if HEPTAD_BAKES_FONTS
std::vector<unsigned char> FontAtlas::Bake(const std::string& path, float pixels, int padding) {
    Font font;
    if (!OpenFont(path, font)) return {};
    const stbtt_fontinfo& info = font.info;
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
        unsigned char* sdf =
            stbtt_GetCodepointSDF(&info, scale, cp, std::clamp(padding, 1, kPadding), static_cast<unsigned char>(kEdge),
                                  kPerTexel, &gw, &gh, &xoff, &yoff);
        if (!sdf || gw <= 0 || gh <= 0 || gw > kMaxGlyphSide || gh > kMaxGlyphSide)
            gw = gh = xoff = yoff = 0;  // a blank (the space)
        w.U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(xoff)));
        w.U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(yoff)));
        w.U16(static_cast<unsigned>(gw));
        w.U16(static_cast<unsigned>(gh));
        if (gw > 0) EncodeField(sdf, gw, gh, out);
        if (sdf) stbtt_FreeSDF(sdf, nullptr);
    }
    WriteKerning(info, scale, w, kFirst, kLast);
    return out;
}

std::vector<unsigned char> FontAtlas::BakeBorrowing(const std::string& path, std::span<const unsigned char> base) {
    const ParsedFace<kCount> from = ParseFull<kCount>(base, kFirst, kLast);
    if (!from.ok) {
        engine::LogLine("FontAtlas: the face to borrow outlines from is damaged; nothing is baked for '" + path + "'");
        return {};
    }
    Font font;
    if (!OpenFont(path, font)) return {};
    const stbtt_fontinfo& info = font.info;
    const float scale = stbtt_ScaleForMappingEmToPixels(&info, from.pixels);
    // How thick this face's letters are: texels inside its own outlines, at the base's size.
    long ink = 0;
    for (int cp = kFirst; cp <= kLast; ++cp) {
        int gw = 0, gh = 0, xoff = 0, yoff = 0;
        unsigned char* sdf = stbtt_GetCodepointSDF(&info, scale, cp, 1, static_cast<unsigned char>(kEdge), kPerTexel,
                                                   &gw, &gh, &xoff, &yoff);
        if (sdf) {
            for (int i = 0; i < gw * gh; ++i) ink += sdf[i] >= kEdge ? 1 : 0;
            stbtt_FreeSDF(sdf, nullptr);
        }
    }
    // The base's outlines, moved out until they hold as much ink.
    // A texel of value v is inked from thicken = kEdge - v on: count where each starts, then sum.
    std::array<long, 256> inkAt{};
    std::vector<unsigned char> field;
    for (const ParsedGlyph& g : from.glyphs) {
        if (g.w == 0) continue;
        DecodeField(g.field, g.w, g.h, field);
        for (unsigned char v : field) ++inkAt[static_cast<std::size_t>(std::max(0, static_cast<int>(kEdge) - v))];
    }
    for (std::size_t t = 1; t < inkAt.size(); ++t) inkAt[t] += inkAt[t - 1];
    int thicken = 0;
    for (int t = 0; t < 256; ++t)
        if (std::labs(inkAt[static_cast<std::size_t>(t)] - ink) <
            std::labs(inkAt[static_cast<std::size_t>(thicken)] - ink))
            thicken = t;
    std::vector<unsigned char> out(std::begin(kBorrowMagic), std::end(kBorrowMagic));
    Writer w(out);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    w.F32(from.pixels);
    w.F32(static_cast<float>(ascent) * scale);
    w.F32(static_cast<float>(-descent) * scale);
    w.U8(static_cast<unsigned>(thicken));
    for (int cp = kFirst; cp <= kLast; ++cp) {
        const ParsedGlyph& g = from.glyphs[static_cast<std::size_t>(cp - kFirst)];
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&info, cp, &advance, &bearing);
        const float own = static_cast<float>(advance) * scale;
        w.F32(own);
        // the borrowed letter sits in the middle of this face's wider advance
        const int shift = static_cast<int>(std::lround((own - g.advance) * 0.5f));
        w.U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(g.xoff + shift)));
        w.U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(g.yoff)));
    }
    WriteKerning(info, scale, w, kFirst, kLast);
    return out;
}

#else
std::vector<unsigned char> FontAtlas::Bake(const std::string& path, float, int) {
    engine::LogLine("FontAtlas: this build draws baked faces only and cannot read the font '" + path +
                    "'; text will not be drawn");
    return {};
}

std::vector<unsigned char> FontAtlas::BakeBorrowing(const std::string& path, std::span<const unsigned char>) {
    return Bake(path, 0.f, 0);
}
#endif

bool FontAtlas::LoadBaked(std::span<const unsigned char> face, Atlas& atlas, const std::string& name,
                          std::span<const unsigned char> base) {
    // Everything is checked before the atlas is touched, so a damaged face takes no space.
    const bool borrowing = face.size() >= sizeof kBorrowMagic &&
                           std::equal(std::begin(kBorrowMagic), std::end(kBorrowMagic), face.begin());
    const ParsedFace<kCount> parsed =
        borrowing ? ParseBorrowing<kCount>(face, ParseFull<kCount>(base, kFirst, kLast), kFirst, kLast)
                  : ParseFull<kCount>(face, kFirst, kLast);
    if (!parsed.ok) {
        engine::LogLine("FontAtlas: the baked face '" + name + "' is damaged; text will not be drawn");
        loaded_ = false;
        return false;
    }

    pixels_ = parsed.pixels;
    ascent_ = parsed.ascent;
    descent_ = parsed.descent;
    Pixels bitmap;
    std::vector<unsigned char> field;
    for (std::size_t i = 0; i < parsed.glyphs.size(); ++i) {
        const ParsedGlyph& p = parsed.glyphs[i];
        Glyph& g = glyphs_[i];
        g = {};
        g.present = true;
        g.advance = p.advance;
        if (p.w == 0) continue;  // a blank (the space)
        DecodeField(p.field, p.w, p.h, field);
        bitmap.Resize(p.w, p.h);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                std::uint8_t* px = bitmap.At(x, y);
                const int v = std::min(255, field[static_cast<std::size_t>(y * p.w + x)] + parsed.thicken);
                px[0] = px[1] = px[2] = px[3] = static_cast<std::uint8_t>(v);
            }
        g.xoff = static_cast<float>(p.xoff);
        g.yoff = static_cast<float>(p.yoff);
        if (!atlas.Add(bitmap, g.region)) {
            engine::LogLine("FontAtlas: the atlas is full; some letters of '" + name + "' will not show");
            g.region = {};
        }
    }
    kern_ = parsed.kern;
    loaded_ = true;
    return true;
}

void FontAtlas::ProvideBaked(const std::string& path, std::span<const unsigned char> face,
                             std::span<const unsigned char> base) {
    if (face.empty())
        ProvidedFaces().erase(path);
    else
        ProvidedFaces()[path] = {face, base};
}

bool FontAtlas::Load(const std::string& path, Atlas& atlas, float pixels) {
    if (const auto it = ProvidedFaces().find(path); it != ProvidedFaces().end())
        return LoadBaked(it->second.face, atlas, path, it->second.base);
    const std::vector<unsigned char> face = Bake(path, pixels);
    if (face.empty()) return false;
    return LoadBaked(face, atlas, path);
}

const Glyph& FontAtlas::Get(std::uint32_t cp) const {
    if (cp < static_cast<std::uint32_t>(kFirst) || cp > static_cast<std::uint32_t>(kLast)) {
        // Said once per letter: a text asking for it is drawn, with '?' in its place.
        static std::mutex m;
        static std::set<std::uint32_t> said;
        std::lock_guard lock(m);
        if (said.size() < 256 && said.insert(cp).second)
            engine::LogLine("FontAtlas: the font lacks the letter U+" + Hex(cp) + "; it is drawn as '?'");
        cp = '?';
    }
    return glyphs_[cp - kFirst];
}

float FontAtlas::Kern(std::uint32_t a, std::uint32_t b) const {
    const auto in = [](std::uint32_t c) {
        return c >= static_cast<std::uint32_t>(kFirst) && c <= static_cast<std::uint32_t>(kLast);
    };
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
