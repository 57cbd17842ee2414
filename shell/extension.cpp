/*
 * Stateless helpers for padded numbers, screen and pointer positions, scenes and layers, waveform
 * pictures, segment crossings and lists of numbers. Two pixel conventions meet here: the engine
 * reports the pointer from the top-left corner with y down, while the screen positions these
 * helpers take and compare count from the bottom-left, so y is flipped on the way in or out. Input
 * that cannot be drawn or parsed is logged and answered with an empty result, and the helpers that
 * need a running engine log its absence and return early.
 */
#include "shell/extension.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/ui.h"

// `stringlength` counts digits and leaves out the sign: -7 with 3 gives "-007". A longer number is
// kept whole, so 1234 with 3 stays "1234".
std::string Extension::ZeroPadded(int number, int stringlength) {
    // Widen first: the magnitude of the most negative int does not fit in an int.
    const std::int64_t value = number;
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string text = value < 0 ? "-" : "";
    // Compared as int before the cast below: a negative `stringlength` adds nothing instead of
    // turning into a huge count.
    if (static_cast<int>(digits.size()) < stringlength)
        text.append(static_cast<std::size_t>(stringlength) - digits.size(), '0');
    text += digits;
    return text;
}

// ---------------------------------------------------------------- screen and pointer

namespace {

// The world point through a camera, in pixels from the screen's bottom-left corner.
engine::Vec2 ProjectBottomLeft(const engine::Camera& camera, engine::Vec2 world) {
    const engine::Engine& e = camera.GetEngine();
    const float w = static_cast<float>(e.screen.width), h = static_cast<float>(e.screen.height);
    const float halfH = camera.orthographicSize;
    // The visible width follows from the height and the screen's shape: a half height of 5 on 1080
    // x 1920 gives 5 * 1080 / 1920 = 2.8125.
    const float halfW = h > 0.f ? halfH * w / h : 0.f;
    const engine::Vec2 centre = camera.GetObject().Position().xy();
    // The offset from the camera, as a share of the half view, is scaled to half the screen:
    // 2.8125 units right of the centre is 540 + 540 = 1080, the right edge. A view of zero size
    // answers mid-screen instead of dividing by zero.
    const float sx = halfW != 0.f ? w * 0.5f + (world.x - centre.x) / halfW * (w * 0.5f) : w * 0.5f;
    const float sy = halfH != 0.f ? h * 0.5f + (world.y - centre.y) / halfH * (h * 0.5f) : h * 0.5f;
    return {sx, sy};
}

// The platform reports the pointer from the top-left corner, y down.
engine::Vec2 PointerTopLeft(engine::Engine& e) { return e.Input().PointerPosition(); }

}  // namespace

// Answers per axis, 1 for outside and 0 for inside. The margins are fixed pixels and differ by
// side: on 1080 x 1920 the inside runs from 400 to 580 across and from 200 to 1380 up, limits
// included.
engine::Vec2 Extension::IsOutsideScreen(const engine::Object& target, const engine::Camera& camera) {
    const engine::Engine& e = camera.GetEngine();
    const engine::Vec2 s = ProjectBottomLeft(camera, target.Position().xy());
    const float w = static_cast<float>(e.screen.width), h = static_cast<float>(e.screen.height);
    return {(s.x < 400.f || s.x > w - 500.f) ? 1.f : 0.f, (s.y < 200.f || s.y > h - 540.f) ? 1.f : 0.f};
}

// A point exactly on the edge is outside, so an area of zero size contains nothing. The sign of
// the size does not matter.
bool Extension::IsInsideArea(engine::Vec2 target, engine::Vec2 areaCenter, engine::Vec2 areaSize) {
    return std::fabs(target.x - areaCenter.x) < std::fabs(areaSize.x) / 2.f &&
           std::fabs(target.y - areaCenter.y) < std::fabs(areaSize.y) / 2.f;
}

// Takes pixels from the bottom-left corner, flips y for ScreenToCanvas, then moves the point into
// the space of the control's object, where its size can be compared directly.
engine::Vec2 Extension::LocalPoint(const engine::UiControl& rect, engine::Vec2 screenPosition) {
    engine::Engine& e = rect.GetEngine();
    const float h = static_cast<float>(e.screen.height);
    const engine::Vec2 canvas = e.ScreenToCanvas({screenPosition.x, h - screenPosition.y});
    return rect.GetObject().InverseTransformPoint(canvas);
}

// Edges count as inside, unlike IsInsideArea. For a size of 300 x 120 the local point (150, 60) is
// in and (151, 0) is out.
bool Extension::Contains(const engine::UiControl& rect, engine::Vec2 screenPosition) {
    const engine::Vec2 local = LocalPoint(rect, screenPosition);
    return std::fabs(local.y) <= rect.size.y / 2.f && std::fabs(local.x) <= rect.size.x / 2.f;
}

// Flips the pointer to the bottom-left convention that Contains expects; LocalPoint flips it back.
bool Extension::isMouseInside(const engine::UiControl& rect) {
    engine::Engine& e = rect.GetEngine();
    const engine::Vec2 p = PointerTopLeft(e);
    return Contains(rect, {p.x, static_cast<float>(e.screen.height) - p.y});
}

// Only the depth of `target` matters while an engine runs: `z` if given, else the target's own.
// Its x and y come back only when no engine is running.
engine::Vec3 Extension::GetMouseWorldPos(const engine::Object& target, std::optional<float> z) {
    const engine::Vec3 at = target.Position();
    return GetMouseWorldPos(engine::Vec3{at.x, at.y, z ? *z : at.z});
}

engine::Vec3 Extension::GetMouseWorldPos(engine::Vec3 pos) {
    if (!engine::Engine::HasCurrent()) {
        engine::LogLine("Extension::GetMouseWorldPos: no engine running; answering the given point");
        return pos;
    }
    engine::Engine& e = engine::Engine::Current();
    // An orthographic view: depth does not move the point, it only keeps its z.
    const engine::Vec2 world = e.ScreenToWorld(PointerTopLeft(e));
    return {world.x, world.y, pos.z};
}

void Extension::LoadScene(int scene) {
    if (!engine::Engine::HasCurrent()) {
        engine::LogLine("Extension::LoadScene: no engine running; scene " + std::to_string(scene) + " not loaded");
        return;
    }
    engine::Engine::Current().LoadScene(scene);
}

// Walks the whole tree below the target. A child attached later keeps its own layer until this is
// called again.
void Extension::SetLayerToEntireObject(engine::Object& target, int layer) {
    target.layer = layer;
    for (engine::Object* child : target.Children()) SetLayerToEntireObject(*child, layer);
}

// ---------------------------------------------------------------- pictures and geometry

std::shared_ptr<engine::Texture> Extension::PaintWaveformSpectrum(const engine::AudioClip* audio, int width, int height,
                                                                  engine::Color col, float /*from*/, float /*to*/,
                                                                  float columnStep) {
    if (!audio) {
        engine::LogLine("Extension::PaintWaveformSpectrum: no clip to draw");
        return nullptr;
    }
    // Written as a negated comparison so that a NaN step is refused too; an infinite one fails the
    // second test.
    if (height < 1 || !(columnStep > 0.f) || !std::isfinite(columnStep)) {
        engine::LogLine("Extension::PaintWaveformSpectrum: cannot draw " + std::to_string(height) +
                        " pixels high with a column step of " + std::to_string(columnStep));
        return nullptr;
    }
    // The requested width is a wish: 300 becomes 1080, and the upper bound limits the size of the
    // pixel buffer.
    width = std::clamp(width, 1080, 16384);
    // The width is cut to whole columns: 1080 with a step of 7 gives 154 columns and a texture 154
    // * 7 = 1078 pixels wide.
    const int columns = static_cast<int>(static_cast<float>(width) / columnStep);
    const int texWidth = static_cast<int>(std::lround(columnStep * static_cast<float>(columns)));
    // A step wider than the picture leaves 0 columns. Refusing it here also protects the division
    // by `columns` below.
    if (columns < 1 || texWidth < 1) {
        engine::LogLine("Extension::PaintWaveformSpectrum: a column step of " + std::to_string(columnStep) +
                        " leaves no column to draw");
        return nullptr;
    }

    auto texture = std::make_shared<engine::Texture>();
    texture->width = texWidth;
    texture->height = height;
    // Starts as zeros, so pixels that no bar covers stay fully transparent.
    texture->rgba.assign(static_cast<std::size_t>(texWidth) * static_cast<std::size_t>(height) * 4u, 0);

    const std::vector<std::int16_t>& samples = audio->samples;
    // Samples per column, rounded down, with the remainder at the clip's end left out: 100000
    // samples over 270 columns are 370 each, and the last 100 are not read.
    const std::size_t pack = samples.size() / static_cast<std::size_t>(columns);
    auto channel = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    const std::uint8_t rgba[4] = {channel(col.r), channel(col.g), channel(col.b), channel(col.a)};
    for (int x = 0; x < texWidth; ++x) {
        // A clip with fewer samples than columns leaves its columns empty.
        if (pack == 0 || x >= columns) continue;
        double sum = 0.0;
        const std::size_t first = static_cast<std::size_t>(x) * pack;
        // Dividing by 32768 brings 16-bit samples to the range -1 to 1. Absolute values are
        // averaged, as the positive and negative halves of a wave would otherwise cancel out.
        for (std::size_t i = first; i < first + pack; ++i) sum += std::fabs(samples[i] / 32768.0);
        const float value = static_cast<float>(sum / static_cast<double>(pack));
        // Capped at the top row, since a mean of 1 would land one past it. With a height of 100, a
        // mean of 0.25 fills rows 0 to 25; silence still draws row 0.
        const int top = std::min(height - 1, static_cast<int>(value * static_cast<float>(height)));
        for (int y = 0; y <= top; ++y) {
            // Rows are stored from the top; the bars stand on the bottom edge.
            const std::size_t row = static_cast<std::size_t>(height - 1 - y);
            std::uint8_t* px =
                &texture->rgba[(row * static_cast<std::size_t>(texWidth) + static_cast<std::size_t>(x)) * 4u];
            std::copy(rgba, rgba + 4, px);
        }
    }
    ++texture->version;
    return texture;
}

// Tests the segments p1-p2 and p3-p4, not the endless lines through them. Touching at an end
// counts as crossing. `intersection` is written only when the answer is true.
bool Extension::LineIntersection(engine::Vec2 p1, engine::Vec2 p2, engine::Vec2 p3, engine::Vec2 p4,
                                 engine::Vec2& intersection) {
    const engine::Vec2 a = p2 - p1;
    const engine::Vec2 b = p3 - p4;
    const engine::Vec2 c = p1 - p3;

    // Bounding boxes first: most pairs fail here without the products below.
    const float x1lo = a.x < 0.f ? p2.x : p1.x, x1hi = a.x < 0.f ? p1.x : p2.x;
    // b points from p4 to p3, so a positive x means p4 is the left end. The y test below works the
    // same way.
    if (b.x > 0.f) {
        if (x1hi < p4.x || p3.x < x1lo) return false;
    } else if (x1hi < p3.x || p4.x < x1lo) {
        return false;
    }
    const float y1lo = a.y < 0.f ? p2.y : p1.y, y1hi = a.y < 0.f ? p1.y : p2.y;
    if (b.y > 0.f) {
        if (y1hi < p4.y || p3.y < y1lo) return false;
    } else if (y1hi < p3.y || p4.y < y1lo) {
        return false;
    }

    // d / f is the fraction of the way along p1-p2 and e / f the one along p3-p4. For (0,0)-(4,4)
    // and (0,4)-(4,0), f is -32 and both d and e are -16: halfway, at (2,2).
    const float f = a.y * b.x - a.x * b.y;
    const float d = b.y * c.x - b.x * c.y;
    const float e = a.x * c.y - a.y * c.x;
    // Both fractions must lie between 0 and 1. Comparing with f according to its sign checks that
    // without dividing, so a zero f never reaches the division.
    if (f > 0.f) {
        if (d < 0.f || d > f || e < 0.f || e > f) return false;
    } else if (f < 0.f) {
        if (d > 0.f || d < f || e > 0.f || e < f) return false;
    } else {
        // Segments on the same line that overlap, and segments of zero length, end here as well.
        return false;  // parallel
    }
    intersection = p1 + a * (d / f);
    return true;
}

// ---------------------------------------------------------------- text

namespace {

// Reads a comma-separated list, all or nothing: one bad piece rejects the whole text. `helper` is
// the public method's name for the log line.
template <class T>
std::optional<std::vector<T>> ParseNumbers(std::string_view text, const char* helper) {
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char ch : text)
        if (ch != '"') cleaned += ch;
    std::vector<T> values;
    std::size_t start = 0;
    // Runs once per piece, so an empty text is one empty piece and fails, as does a trailing comma
    // in "1,2,".
    while (true) {
        const std::size_t comma = cleaned.find(',', start);
        std::string_view piece(cleaned.data() + start, (comma == std::string::npos ? cleaned.size() : comma) - start);
        // Kept from before the trimming, so the log shows the piece with its spaces.
        const std::string shown(piece);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front()))) piece.remove_prefix(1);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back()))) piece.remove_suffix(1);
        // from_chars does not accept a leading plus. One is dropped, so "+5" reads as 5 while
        // "++5" is refused.
        if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
        T value{};
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // from_chars stops at the first character it cannot use, so the end must be checked too:
        // "12abc" is refused instead of read as 12. A value out of range for T fails through `ec`.
        if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size()) {
            engine::LogLine(std::string("Extension::") + helper + ": \"" + shown + "\" is not a number in \"" +
                            std::string(text) + "\"");
            return std::nullopt;
        }
        values.push_back(value);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return values;
}

}  // namespace

// The decimal mark is a point, as the comma separates: "1.5, 2" gives 1.5 and 2.
std::optional<std::vector<float>> Extension::ToFloatArray(std::string_view myString) {
    return ParseNumbers<float>(myString, "ToFloatArray");
}

// Fractions are refused, not rounded: "1.5" makes the whole list fail.
std::optional<std::vector<int>> Extension::ToIntegerArray(std::string_view myString) {
    return ParseNumbers<int>(myString, "ToIntegerArray");
}
