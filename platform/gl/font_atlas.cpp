#include "platform/gl/font_atlas.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/log.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace platform::gl {

bool FontAtlas::Load(const std::string& path, Atlas& atlas, float pixels) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    if (ttf.empty() || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        engine::LogLine("FontAtlas: cannot read the font '" + path + "'; text will not be drawn");
        return false;
    }
    pixels_ = pixels;
    const float scale = stbtt_ScaleForMappingEmToPixels(&info, pixels);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    ascent_ = static_cast<float>(ascent) * scale;
    descent_ = static_cast<float>(-descent) * scale;

    Pixels bitmap;
    for (int cp = kFirst; cp <= kLast; ++cp) {
        Glyph& g = glyphs_[static_cast<std::size_t>(cp - kFirst)];
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&info, cp, &advance, &bearing);
        g.advance = static_cast<float>(advance) * scale;
        g.present = true;
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char* sdf = stbtt_GetCodepointSDF(&info, scale, cp, kPadding, static_cast<unsigned char>(kEdge), kPerTexel,
                                                   &w, &h, &xoff, &yoff);
        if (!sdf) continue;  // a blank (the space)
        bitmap.Resize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* px = bitmap.At(x, y);
                px[0] = px[1] = px[2] = px[3] = sdf[y * w + x];
            }
        stbtt_FreeSDF(sdf, nullptr);
        g.xoff = static_cast<float>(xoff);
        g.yoff = static_cast<float>(yoff);
        if (!atlas.Add(bitmap, g.region)) {
            engine::LogLine("FontAtlas: the atlas is full; some letters of '" + path + "' will not show");
            g.region = {};
        }
    }
    kern_.assign(static_cast<std::size_t>(kCount * kCount), 0.f);
    for (int a = kFirst; a <= kLast; ++a)
        for (int b = kFirst; b <= kLast; ++b)
            kern_[static_cast<std::size_t>((a - kFirst) * kCount + (b - kFirst))] =
                static_cast<float>(stbtt_GetCodepointKernAdvance(&info, a, b)) * scale;
    loaded_ = true;
    return true;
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
