#pragma once
// The geometry of a drawn frame, shared by the renderer and the layout probe so that what the
// probe reports is exactly where the renderer puts it: the mapping of the world (through the
// main camera) and of the canvas (1080 x 1920 reference frame, fitted into the screen)
// into clip space, the view's pixels, the lesson hand's animated pose, the spread of a particle
// burst and the block a label's lines take up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/math.h"
#include "engine/ui.h"
#include "platform/gl/font_atlas.h"

namespace engine {
class Engine;
class Object;
class ParticleEffect;
}  // namespace engine

namespace platform::gl {

struct Viewport;

// From a space's units to clip space (-1 to 1, y up).
struct SpaceMapping {
    float scaleX = 1.f, scaleY = 1.f, offsetX = 0.f, offsetY = 0.f;
    float pixelsPerUnit = 1.f;  // view pixels per unit of the space, for text smoothing

    engine::Vec2 ToClip(engine::Vec2 p) const { return {p.x * scaleX + offsetX, p.y * scaleY + offsetY}; }
};

// The world as the engine's own ScreenToWorld maps it (the lookup caches the main camera).
SpaceMapping WorldSpace(engine::Engine& e, const Viewport& vp);
// Canvas units scale as the engine's CanvasToScreen does (the 1080 x 1920 frame fits the screen).
SpaceMapping CanvasSpace(const engine::Engine& e, const Viewport& vp);
// Clip space to the view's pixels, origin top left, y down.
engine::Vec2 ClipToView(engine::Vec2 clip, const Viewport& vp);

// Where an animated sprite shows this frame: an offset in world units and a scale. False for
// a sprite that is not animated.
bool AnimatedPose(engine::Engine& e, const engine::Object& o, engine::Vec2& shift, float& scale);

// How far from its object a playing burst's particles reach this frame, in the units of its
// space (canvas units are 100 to the world unit), half a particle included.
float ParticleReach(const engine::ParticleEffect& fx, bool canvas);
constexpr float kCanvasUnitsPerWorldUnit = 100.f;

// Large text (scores, titles, countdown) in bold; captions in the regular face. Falls back to
// the other face when one did not load; null when neither did.
const FontAtlas* LabelFont(const FontAtlas& regular, const FontAtlas& bold, float fontSize);

// The lines of a label as laid out: the block of lines sits centred in the label's box, each
// line aligned within the box's width.
struct LabelLines {
    float scale = 1.f;       // label units per baked font pixel
    float lineHeight = 0.f;  // label units
    float firstBaseline = 0.f;
    int lines = 1;
};
LabelLines LayoutLabel(const FontAtlas& font, const engine::TextLabel& label);
// Width of text[begin, end) in label units (kerning included).
float LineWidth(const FontAtlas& font, const std::string& text, std::size_t begin, std::size_t end, float scale);
// Where a line of that width starts, from the label's centre.
float LineStart(const engine::TextLabel& label, float width);

// Calls glyphQuad(glyph, x0, bottom, x1, top) for every glyph with a bitmap, its quad in the
// label's local units (the distance field's padding included), line by line.
template <class GlyphQuad>
void ForEachGlyph(const FontAtlas& font, const engine::TextLabel& label, const LabelLines& layout,
                  GlyphQuad&& glyphQuad) {
    const float s = layout.scale;
    const std::string& text = label.text;
    float baseline = layout.firstBaseline;
    std::size_t i = 0;
    while (i <= text.size()) {
        // Measure the line first, for the alignment.
        std::size_t end = text.find('\n', i);
        if (end == std::string::npos) end = text.size();
        float pen = LineStart(label, LineWidth(font, text, i, end, s));
        std::uint32_t prev = 0;
        for (std::size_t k = i; k < end;) {
            const std::uint32_t cp = NextCodepoint(text, k);
            const Glyph& g = font.Get(cp);
            if (prev) pen += font.Kern(prev, cp) * s;
            prev = cp;
            if (g.region.w > 0) {
                const float x0 = pen + g.xoff * s, top = baseline - g.yoff * s;
                glyphQuad(g, x0, top - static_cast<float>(g.region.h) * s, x0 + static_cast<float>(g.region.w) * s,
                          top);
            }
            pen += g.advance * s;
        }
        baseline -= layout.lineHeight;
        i = end + 1;
    }
}

// The rectangle the label's ink takes up, in its local units (x0 left, y0 bottom): its glyphs'
// outlines, without the distance field's padding. Empty (all zero) for text with no ink.
struct LocalRect {
    float x0 = 0.f, y0 = 0.f, x1 = 0.f, y1 = 0.f;
};
LocalRect TextBlock(const FontAtlas& font, const engine::TextLabel& label);

}  // namespace platform::gl
