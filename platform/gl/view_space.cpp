/*
 * Maps world units and canvas units to clip space and clip space to view pixels, poses the
 * tutorial hand, and measures particles and text. The two mappings share one SpaceMapping form, so
 * a caller can treat world and canvas alike. For text, LabelFont picks a loaded atlas, LayoutLabel
 * derives scale and baseline from it, and TextBlock walks the glyphs with that layout to find
 * their bounds. Nothing is remembered between calls: results come from the arguments and the
 * engine's current state.
 */
#include "platform/gl/view_space.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/gl/font_atlas.h"
#include "platform/gl/renderer.h"

namespace platform::gl {

// The camera centre lands on clip 0, and its orthographic size, a half height, lands on 1. Half
// height 5 on a 1080 x 1920 screen gives half width 2.8125. Without a camera the view is centred
// on the origin with half height 5.
SpaceMapping WorldSpace(engine::Engine& e, const Viewport& vp) {
    engine::Camera* camera = e.MainCamera();
    // At least 1 each, so a screen without a size cannot cause a division by zero.
    const float sw = static_cast<float>(std::max(e.screen.width, 1)),
                sh = static_cast<float>(std::max(e.screen.height, 1));
    const float halfH = camera ? camera->orthographicSize : 5.f;
    const float halfW = halfH * sw / sh;
    const engine::Vec2 centre = camera ? camera->GetObject().Position().xy() : engine::Vec2{};
    SpaceMapping m;
    m.scaleX = 1.f / halfW;
    m.scaleY = 1.f / halfH;
    m.offsetX = -centre.x / halfW;
    m.offsetY = -centre.y / halfH;
    m.pixelsPerUnit = static_cast<float>(vp.height) / (2.f * halfH);
    return m;
}

SpaceMapping CanvasSpace(const engine::Engine& e, const Viewport& vp) {
    const float sw = static_cast<float>(std::max(e.screen.width, 1)),
                sh = static_cast<float>(std::max(e.screen.height, 1));
    const float k = e.CanvasScale();
    SpaceMapping m;
    m.scaleX = k / (sw * 0.5f);
    m.scaleY = k / (sh * 0.5f);
    m.pixelsPerUnit = k * static_cast<float>(vp.width) / sw;
    return m;
}

// Clip y points up and view y points down, hence the flip: clip (-1, 1) becomes pixel (0, 0).
engine::Vec2 ClipToView(engine::Vec2 clip, const Viewport& vp) {
    return {(clip.x + 1.f) * 0.5f * static_cast<float>(vp.width),
            (1.f - clip.y) * 0.5f * static_cast<float>(vp.height)};
}

// The lesson's hand plays its animation states here, as poses computed from the state's name
// and time: it never moves the object itself. Drags run from the tray to the marked cells,
// taps bob over the tray or the booster button. The fingertip (not the sprite's centre) is
// what lands on the point.
bool AnimatedPose(engine::Engine& e, const engine::Object& o, engine::Vec2& shift, float& scale) {
    const auto* animator = o.GetComponent<engine::Animator>();
    // On false, shift and scale are left untouched.
    if (!animator || !animator->Enabled() || animator->CurrentState().empty()) return false;
    const std::string& state = animator->CurrentState();
    const float t = animator->StateTime();
    engine::Scene* scene = e.ActiveScene();
    const engine::Object* tray = scene ? scene->Find("Tray") : nullptr;
    const engine::Vec2 here = o.Position().xy();
    engine::Vec2 from = tray ? tray->Position().xy() : here;
    engine::Vec2 to = from;
    constexpr engine::Vec2 kFingertip{0.1f, -0.5f};  // from the tip to the sprite's centre
    if (state.rfind("drag", 0) == 0) {
        // The marked cells: the active sprites beside the hand under the lesson's object.
        engine::Vec2 sum{};
        int n = 0;
        if (const engine::Object* parent = o.Parent())
            for (const engine::Object* sibling : parent->Children())
                if (sibling != &o && sibling->ActiveSelf() && sibling->GetComponent<engine::SpriteRenderer>()) {
                    sum = sum + sibling->Position().xy();
                    ++n;
                }
        // The target is the average of the cells; with none, the hand stays at its start and only
        // its scale changes.
        if (n > 0) to = sum * (1.f / static_cast<float>(n));
        constexpr float kCycle = 2.f;
        const float phase = std::fmod(t, kCycle);
        // Each two-second cycle holds for 0.3 s, travels for 1 s, then rests at the target.
        const float move = std::clamp((phase - 0.3f) / 1.0f, 0.f, 1.f);
        const float eased = move * move * (3.f - 2.f * move);
        const engine::Vec2 at = from + (to - from) * eased;
        // The pieces meet at 0.88 (1 - 0.4 * 0.3) and return to 1 at phase 2, so the scale does
        // not jump when the cycle restarts.
        scale = phase < 0.3f ? 1.f - 0.4f * phase : (phase > 1.5f ? 0.88f + 0.24f * (phase - 1.5f) : 0.88f);
        shift = at + kFingertip - here;
        return true;
    }
    if (state == "tap booster") {
        // The button's position is in canvas units and the pose is in world units. Without a
        // button the tap stays over the tray.
        if (const engine::Object* button = scene ? scene->Find("BoosterButton") : nullptr)
            from = button->Position().xy() * (1.f / kCanvasUnitsPerWorldUnit);
    }
    scale = 1.f - 0.12f * (0.5f + 0.5f * std::sin(t * 9.f));
    shift = from + kFingertip - here;
    return true;
}

// Farthest extent from the effect's centre. Speed 4, size 0.4, halfway through a one-second
// effect: travel 1.55 plus half size 0.14 gives 1.69 world units.
float ParticleReach(const engine::ParticleEffect& fx, bool canvas) {
    const float duration = std::max(fx.duration, 0.01f);
    const float t = std::clamp(fx.Elapsed() / duration, 0.f, 1.f);
    const float unit = canvas ? kCanvasUnitsPerWorldUnit : 1.f;
    const float travel = fx.speed * fx.Elapsed() * (1.f - 0.45f * t) * unit;
    const float half = fx.particleSize * (1.f - 0.6f * t) * 0.5f * unit;
    // Rockets spread across their line by up to a fifth of a unit each side.
    const float across = (fx.kind == 3 || fx.kind == 4) ? 0.2f * unit : 0.f;
    return std::max(std::fabs(travel), across) + std::fabs(half);
}

const FontAtlas* LabelFont(const FontAtlas& regular, const FontAtlas& bold, float fontSize) {
    const FontAtlas* font = fontSize >= 90.f ? &bold : &regular;
    // Falls back to the other weight; null means neither is loaded.
    if (!font->Loaded()) font = font == &bold ? &regular : &bold;
    return font->Loaded() ? font : nullptr;
}

LabelLines LayoutLabel(const FontAtlas& font, const engine::TextLabel& label) {
    LabelLines l;
    l.scale = label.fontSize / font.BakedPixels();
    const float em = (font.Ascent() + font.Descent()) * l.scale;
    l.lineHeight = em * 1.05f;
    for (const char ch : label.text) l.lines += ch == '\n';
    // Centres the block on y = 0. One line with scaled ascent 30 and descent 10 has height 42, so
    // its baseline is 21 - 30 - 1 = -10.
    l.firstBaseline =
        static_cast<float>(l.lines) * l.lineHeight * 0.5f - font.Ascent() * l.scale - (l.lineHeight - em) * 0.5f;
    return l;
}

float LineWidth(const FontAtlas& font, const std::string& text, std::size_t begin, std::size_t end, float scale) {
    float width = 0.f;
    std::uint32_t prev = 0;
    for (std::size_t k = begin; k < end;) {
        // NextCodepoint moves k forward; begin and end are byte offsets.
        const std::uint32_t cp = NextCodepoint(text, k);
        width += (font.Get(cp).advance + (prev ? font.Kern(prev, cp) : 0.f)) * scale;
        prev = cp;
    }
    return width;
}

// Relative to the label's centre: size 200 and width 60 start at -100, 40 or -30 for left, right
// or centre.
float LineStart(const engine::TextLabel& label, float width) {
    return label.align == engine::TextAlign::Left    ? -label.size.x * 0.5f
           : label.align == engine::TextAlign::Right ? label.size.x * 0.5f - width
                                                     : -width * 0.5f;
}

LocalRect TextBlock(const FontAtlas& font, const engine::TextLabel& label) {
    const LabelLines layout = LayoutLabel(font, label);
    const float pad = static_cast<float>(FontAtlas::kPadding) * layout.scale;
    LocalRect r{1e30f, 1e30f, -1e30f, -1e30f};
    ForEachGlyph(font, label, layout, [&](const Glyph&, float x0, float bottom, float x1, float top) {
        if (x1 - x0 <= 2.f * pad || top - bottom <= 2.f * pad) return;  // a bitmap of padding only
        r.x0 = std::min(r.x0, x0 + pad);
        r.y0 = std::min(r.y0, bottom + pad);
        r.x1 = std::max(r.x1, x1 - pad);
        r.y1 = std::max(r.y1, top - pad);
    });
    // Still inverted means no glyph had visible area, as with empty text.
    if (r.x1 < r.x0) return {};
    return r;
}

}  // namespace platform::gl
