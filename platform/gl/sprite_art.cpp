#include "platform/gl/sprite_art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace platform::gl {
namespace {

struct Rgba {
    float r, g, b, a;
};
struct P2 {
    float x, y;
};

constexpr Rgba kWhite{1.f, 1.f, 1.f, 1.f};
constexpr Rgba kInk{0.16f, 0.14f, 0.18f, 1.f};
constexpr Rgba kGold{1.f, 0.80f, 0.25f, 1.f};

Rgba Shade(Rgba c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Signed distances in pixels (negative inside); the fill turns them into coverage with a
// one-pixel ramp, which is all the antialiasing these flat shapes need.
float RoundRect(P2 p, P2 c, P2 half, float r) {
    r = std::min({r, half.x, half.y});
    const float qx = std::fabs(p.x - c.x) - (half.x - r);
    const float qy = std::fabs(p.y - c.y) - (half.y - r);
    const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
}

float Circle(P2 p, P2 c, float r) { return std::hypot(p.x - c.x, p.y - c.y) - r; }

template <std::size_t N>
float Polygon(P2 p, const std::array<P2, N>& v) {
    float d = 1e9f;
    bool inside = false;
    for (std::size_t i = 0, j = N - 1; i < N; j = i++) {
        const P2 a = v[j], b = v[i];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float wx = p.x - a.x, wy = p.y - a.y;
        const float len2 = ex * ex + ey * ey;
        const float t = len2 > 0.f ? std::clamp((wx * ex + wy * ey) / len2, 0.f, 1.f) : 0.f;
        d = std::min(d, std::hypot(wx - ex * t, wy - ey * t));
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside ? -d : d;
}

// Draws in the sprite's own unit square: (0, 0) top left, (1, 1) bottom right, with lengths
// measured in units of the shorter side so round things stay round on wide sprites.
class Painter {
public:
    explicit Painter(Pixels& out) : out_(out), unit_(static_cast<float>(std::min(out.width, out.height))) {}

    float Unit() const { return unit_; }
    float W() const { return static_cast<float>(out_.width) / unit_; }
    float H() const { return static_cast<float>(out_.height) / unit_; }

    // sdf takes a point in units and returns a distance in units.
    template <class Sdf>
    void Fill(Sdf sdf, Rgba c) {
        for (int y = 0; y < out_.height; ++y)
            for (int x = 0; x < out_.width; ++x) {
                const P2 p{(static_cast<float>(x) + 0.5f) / unit_, (static_cast<float>(y) + 0.5f) / unit_};
                const float cover = std::clamp(0.5f - sdf(p) * unit_, 0.f, 1.f);
                if (cover > 0.f) Blend(out_.At(x, y), c, cover);
            }
    }

private:
    static void Blend(std::uint8_t* px, Rgba c, float cover) {
        const float a = c.a * cover;
        const float keep = 1.f - a;
        const float src[4] = {c.r * a, c.g * a, c.b * a, a};
        for (int i = 0; i < 4; ++i) {
            const float v = src[i] * 255.f + static_cast<float>(px[i]) * keep;
            px[i] = static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.f, 255.f));
        }
    }

    Pixels& out_;
    float unit_;
};

// A body with a darker lip along the bottom, so tiles read as raised.
void RaisedTile(Painter& p, Rgba face, float radius, float inset) {
    const float w = p.W(), h = p.H();
    const P2 c{w * 0.5f, h * 0.5f};
    const P2 half{w * 0.5f - inset, h * 0.5f - inset};
    p.Fill([&](P2 q) { return RoundRect(q, c, half, radius); }, Shade(face, 0.78f));
    const float lip = 0.06f * std::min(w, h);
    p.Fill([&](P2 q) { return RoundRect(q, {c.x, c.y - lip * 0.5f}, {half.x, half.y - lip * 0.5f}, radius); }, face);
}

// Value colours: warm to cool as the value grows. The pips carry the value as well, so the
// dice read without telling colours apart.
constexpr std::array<Rgba, 6> kDiceFaces{{
    {0.91f, 0.33f, 0.33f, 1.f},  // 1 red
    {0.97f, 0.60f, 0.22f, 1.f},  // 2 orange
    {0.96f, 0.82f, 0.25f, 1.f},  // 3 yellow
    {0.38f, 0.76f, 0.40f, 1.f},  // 4 green
    {0.27f, 0.57f, 0.91f, 1.f},  // 5 blue
    {0.62f, 0.40f, 0.86f, 1.f},  // 6 violet
}};

void Dice(Painter& p, int value) {
    const Rgba face = kDiceFaces[static_cast<std::size_t>(value - 1)];
    RaisedTile(p, face, 0.2f, 0.03f);
    // On the yellow face white pips would fade; it gets dark ones.
    const Rgba pip = value == 3 ? kInk : kWhite;
    const float lo = 0.28f, mid = 0.47f, hi = 0.70f;  // the face sits a little high on its lip
    const float cx = 0.5f, left = 0.28f, right = 0.72f;
    std::array<P2, 6> pips{};
    std::size_t n = 0;
    auto add = [&](float x, float y) { pips[n++] = {x, y}; };
    if (value % 2 == 1) add(cx, mid);
    if (value >= 2) {
        add(right, lo);
        add(left, hi);
    }
    if (value >= 4) {
        add(left, lo);
        add(right, hi);
    }
    if (value == 6) {
        add(left, mid);
        add(right, mid);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const P2 c = pips[i];
        p.Fill([&](P2 q) { return Circle(q, c, 0.085f); }, pip);
    }
}

float Stroke(P2 p, P2 a, P2 b, float half);

// The top value: dark with a gold seven-pointed star, and the 7 itself on the star, so the
// dice reads as the value the game counts up to and not as a bonus of its own.
void TopDice(Painter& p) {
    constexpr Rgba kFace{0.20f, 0.17f, 0.32f, 1.f};
    RaisedTile(p, kFace, 0.2f, 0.03f);
    p.Fill([&](P2 q) { return std::fabs(RoundRect(q, {0.5f, 0.47f}, {0.40f, 0.40f}, 0.16f)) - 0.015f; }, kGold);
    std::array<P2, 14> star{};
    constexpr float kPi = 3.14159265f;
    for (std::size_t i = 0; i < star.size(); ++i) {
        const float angle = -kPi * 0.5f + static_cast<float>(i) * kPi / 7.f;
        const float r = i % 2 == 0 ? 0.35f : 0.21f;
        star[i] = {0.5f + r * std::cos(angle), 0.49f + r * std::sin(angle)};
    }
    p.Fill([&](P2 q) { return Polygon(q, star); }, kGold);
    // The numeral in the face's colour: a bar and a stem leaning left.
    const P2 left{0.42f, 0.39f}, right{0.585f, 0.39f}, foot{0.475f, 0.615f};
    p.Fill([&](P2 q) { return std::min(Stroke(q, left, right, 0.04f), Stroke(q, right, foot, 0.042f)); }, kFace);
}

// A rocket dice: a double arrow along the line it clears. The arrow is drawn upright; the
// horizontal rocket samples it with the axes swapped.
void Rocket(Painter& p, bool vertical) {
    RaisedTile(p, vertical ? Rgba{0.20f, 0.72f, 0.78f, 1.f} : Rgba{0.90f, 0.36f, 0.62f, 1.f}, 0.2f, 0.03f);
    const float c = vertical ? 0.5f : 0.47f;  // across the arrow (the face sits a little high)
    const float m = vertical ? 0.47f : 0.5f;  // along it
    const std::array<P2, 3> up{{{c - 0.2f, m - 0.13f}, {c, m - 0.35f}, {c + 0.2f, m - 0.13f}}};
    const std::array<P2, 3> down{{{c - 0.2f, m + 0.13f}, {c + 0.2f, m + 0.13f}, {c, m + 0.35f}}};
    auto arrow = [&](P2 q) {
        const P2 a = vertical ? q : P2{q.y, q.x};
        return std::min({RoundRect(a, {c, m}, {0.06f, 0.16f}, 0.03f), Polygon(a, up), Polygon(a, down)});
    };
    p.Fill(arrow, kWhite);
}

void Hand(Painter& p) {
    auto shape = [](P2 q) {
        const float finger = RoundRect(q, {0.42f, 0.33f}, {0.085f, 0.25f}, 0.085f);
        const float palm = RoundRect(q, {0.53f, 0.70f}, {0.23f, 0.20f}, 0.12f);
        const float thumb = RoundRect(q, {0.27f, 0.64f}, {0.07f, 0.13f}, 0.07f);
        const float knuckles = std::min(Circle(q, {0.61f, 0.52f}, 0.085f), Circle(q, {0.74f, 0.56f}, 0.08f));
        return std::min({finger, palm, thumb, knuckles});
    };
    p.Fill([&](P2 q) { return shape(q) - 0.04f; }, kInk);
    p.Fill(shape, kWhite);
}

// Distance to the segment a-b, less a half thickness: strokes with round ends.
float Stroke(P2 p, P2 a, P2 b, float half) {
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float wx = p.x - a.x, wy = p.y - a.y;
    const float len2 = ex * ex + ey * ey;
    const float t = len2 > 0.f ? std::clamp((wx * ex + wy * ey) / len2, 0.f, 1.f) : 0.f;
    return std::hypot(wx - ex * t, wy - ey * t) - half;
}

// A ring of radius r between two angles (radians, clockwise on screen from three o'clock),
// with round ends.
float Arc(P2 p, P2 c, float r, float half, float from, float to) {
    const float a = std::atan2(p.y - c.y, p.x - c.x);
    constexpr float kTwoPi = 6.2831853f;
    float rel = a - from;
    while (rel < 0.f) rel += kTwoPi;
    while (rel >= kTwoPi) rel -= kTwoPi;
    if (rel <= to - from) return std::fabs(std::hypot(p.x - c.x, p.y - c.y) - r) - half;
    const P2 e0{c.x + r * std::cos(from), c.y + r * std::sin(from)};
    const P2 e1{c.x + r * std::cos(to), c.y + r * std::sin(to)};
    return std::min(Circle(p, e0, half), Circle(p, e1, half));
}

// Icons: white on whatever they sit on, with a soft ink rim so they read on light meters and
// dark rows alike. `shape` works in the icon's unit square, centred in wide sprites.
template <class Shape>
void Icon(Painter& p, Shape shape, Rgba colour = kWhite) {
    const float dx = (p.W() - 1.f) * 0.5f, dy = (p.H() - 1.f) * 0.5f;
    auto at = [=](P2 q) { return shape(P2{q.x - dx, q.y - dy}); };
    p.Fill([&](P2 q) { return at(q) - 0.035f; }, {kInk.r * 0.6f, kInk.g * 0.6f, kInk.b * 0.6f, 0.6f});
    p.Fill(at, colour);
}

std::array<P2, 7> BoltPoints(P2 c, float k) {
    const std::array<P2, 7> unit{{{0.08f, -0.40f},
                                  {-0.20f, 0.05f},
                                  {-0.02f, 0.05f},
                                  {-0.12f, 0.40f},
                                  {0.22f, -0.08f},
                                  {0.04f, -0.08f},
                                  {0.16f, -0.40f}}};
    std::array<P2, 7> out{};
    for (std::size_t i = 0; i < unit.size(); ++i) out[i] = {c.x + unit[i].x * k, c.y + unit[i].y * k};
    return out;
}

// The booster: a dice face charged with a lightning bolt.
void BoosterIcon(Painter& p) {
    Icon(p, [](P2 q) { return RoundRect(q, {0.5f, 0.5f}, {0.33f, 0.33f}, 0.09f); });
    const float dx = (p.W() - 1.f) * 0.5f, dy = (p.H() - 1.f) * 0.5f;
    const auto bolt = BoltPoints({0.5f + dx, 0.5f + dy}, 0.72f);
    p.Fill([&](P2 q) { return Polygon(q, bolt); }, {0.96f, 0.50f, 0.12f, 1.f});
}

// Change dice: two arrows chasing each other round a circle.
void ChangeDiceIcon(Painter& p) {
    constexpr float kPi = 3.14159265f;
    auto arrows = [](P2 q) {
        const P2 c{0.5f, 0.5f};
        const float r = 0.27f;
        float d = 1e9f;
        for (int k = 0; k < 2; ++k) {
            const float from = kPi * (k == 0 ? 1.08f : 0.08f), to = from + kPi * 0.72f;
            d = std::min(d, Arc(q, c, r, 0.055f, from, to));
            // The head at the end of the arc, pointing on round the circle.
            const P2 e{c.x + r * std::cos(to), c.y + r * std::sin(to)};
            const P2 n{std::cos(to), std::sin(to)}, t{-std::sin(to), std::cos(to)};
            const std::array<P2, 3> head{{{e.x + n.x * 0.13f - t.x * 0.02f, e.y + n.y * 0.13f - t.y * 0.02f},
                                          {e.x + t.x * 0.16f, e.y + t.y * 0.16f},
                                          {e.x - n.x * 0.13f - t.x * 0.02f, e.y - n.y * 0.13f - t.y * 0.02f}}};
            d = std::min(d, Polygon(q, head));
        }
        return d;
    };
    Icon(p, arrows);
}

float MusicShape(P2 q) {
    auto head = [&](P2 c) { return Circle({c.x + (q.x - c.x) * 0.8f, q.y}, c, 0.095f); };
    const float heads = std::min(head({0.30f, 0.72f}), head({0.66f, 0.64f}));
    const float stems =
        std::min(Stroke(q, {0.37f, 0.72f}, {0.37f, 0.26f}, 0.03f), Stroke(q, {0.73f, 0.64f}, {0.73f, 0.18f}, 0.03f));
    const std::array<P2, 4> beam{{{0.34f, 0.24f}, {0.76f, 0.14f}, {0.76f, 0.26f}, {0.34f, 0.36f}}};
    return std::min({heads, stems, Polygon(q, beam)});
}

float SoundShape(P2 q) {
    const float box = RoundRect(q, {0.25f, 0.5f}, {0.08f, 0.10f}, 0.02f);
    const std::array<P2, 4> cone{{{0.28f, 0.40f}, {0.50f, 0.22f}, {0.50f, 0.78f}, {0.28f, 0.60f}}};
    constexpr float kSpread = 0.85f;
    const float waves = std::min(Arc(q, {0.50f, 0.5f}, 0.15f, 0.035f, -kSpread, kSpread),
                                 Arc(q, {0.50f, 0.5f}, 0.29f, 0.035f, -kSpread, kSpread));
    return std::min({box, Polygon(q, cone), waves});
}

float VibrationShape(P2 q) {
    const float phone = std::fabs(RoundRect(q, {0.5f, 0.5f}, {0.14f, 0.26f}, 0.05f)) - 0.03f;
    const float button = Circle(q, {0.5f, 0.68f}, 0.03f);
    float buzz = 1e9f;
    for (const float side : {-1.f, 1.f}) {
        const float x0 = 0.5f + side * 0.24f, x1 = 0.5f + side * 0.31f;
        const P2 zig[] = {{x0, 0.34f}, {x1, 0.42f}, {x0, 0.50f}, {x1, 0.58f}, {x0, 0.66f}};
        for (int i = 0; i < 4; ++i) buzz = std::min(buzz, Stroke(q, zig[i], zig[i + 1], 0.025f));
    }
    return std::min({phone, button, buzz});
}

float BellShape(P2 q) {
    const float dome = Circle(q, {0.5f, 0.42f}, 0.19f);
    const float body = RoundRect(q, {0.5f, 0.55f}, {0.19f, 0.13f}, 0.02f);
    const float rim = RoundRect(q, {0.5f, 0.69f}, {0.28f, 0.04f}, 0.04f);
    const float clapper = Circle(q, {0.5f, 0.79f}, 0.065f);
    const float knob = Circle(q, {0.5f, 0.21f}, 0.045f);
    return std::min({dome, body, rim, clapper, knob});
}

// The high score's mark: a crown, gold with a dark rim.
void Crown(Painter& p) {
    auto crown = [](P2 q) {
        const std::array<P2, 7> body{{{0.14f, 0.74f},
                                      {0.10f, 0.30f},
                                      {0.33f, 0.50f},
                                      {0.50f, 0.22f},
                                      {0.67f, 0.50f},
                                      {0.90f, 0.30f},
                                      {0.86f, 0.74f}}};
        const float band = RoundRect(q, {0.5f, 0.80f}, {0.36f, 0.06f}, 0.03f);
        const float tips = std::min(
            {Circle(q, {0.10f, 0.28f}, 0.06f), Circle(q, {0.50f, 0.20f}, 0.06f), Circle(q, {0.90f, 0.28f}, 0.06f)});
        return std::min({Polygon(q, body), band, tips});
    };
    Icon(p, crown, kGold);
}

// Five points, upright; white for the scene to tint.
void Star(Painter& p) {
    constexpr float kPi = 3.14159265f;
    const float cx = p.W() * 0.5f, cy = p.H() * 0.5f + 0.04f;
    std::array<P2, 10> star{};
    for (std::size_t i = 0; i < star.size(); ++i) {
        const float angle = -kPi * 0.5f + static_cast<float>(i) * kPi / 5.f;
        const float r = i % 2 == 0 ? 0.48f : 0.21f;
        star[i] = {cx + r * std::cos(angle), cy + r * std::sin(angle)};
    }
    p.Fill([&](P2 q) { return Polygon(q, star) - 0.02f; }, {0.86f, 0.86f, 0.86f, 1.f});
    p.Fill([&](P2 q) { return Polygon(q, star); }, kWhite);
}

// The still that stands for the promoted video where no video plays: a small scene of dice
// under an evening sky, and the play mark on top.
void VideoPoster(Painter& p) {
    const float w = p.W(), h = p.H();
    constexpr int kBands = 24;
    for (int i = 0; i < kBands; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(kBands - 1);
        const Rgba c{0.30f + 0.45f * t, 0.22f + 0.18f * t, 0.55f - 0.15f * t, 1.f};
        const float y0 = h * static_cast<float>(i) / kBands, y1 = h * static_cast<float>(i + 1) / kBands;
        p.Fill([=](P2 q) { return std::max(y0 - q.y, q.y - y1 - 0.01f); }, c);
    }
    const float ground = h * 0.80f;
    p.Fill([=](P2 q) { return ground - q.y; }, {0.16f, 0.13f, 0.22f, 1.f});
    const float s = h * 0.10f;
    for (int k = 0; k < 5; ++k) {
        const P2 c{w * (0.14f + 0.18f * static_cast<float>(k)), ground - s * (k % 2 == 0 ? 1.05f : 1.6f)};
        const Rgba face = kDiceFaces[static_cast<std::size_t>(k)];
        p.Fill([&](P2 q) { return RoundRect(q, c, {s, s}, s * 0.3f); }, face);
        p.Fill([&](P2 q) { return Circle(q, c, s * 0.22f); }, kWhite);
    }
    const P2 c{w * 0.5f, h * 0.36f};
    const float r = h * 0.2f;
    p.Fill([&](P2 q) { return Circle(q, c, r); }, {0.f, 0.f, 0.f, 0.45f});
    p.Fill([&](P2 q) { return std::fabs(Circle(q, c, r)) - r * 0.06f; }, kWhite);
    const std::array<P2, 3> play{
        {{c.x - r * 0.35f, c.y - r * 0.5f}, {c.x - r * 0.35f, c.y + r * 0.5f}, {c.x + r * 0.55f, c.y}}};
    p.Fill([&](P2 q) { return Polygon(q, play); }, kWhite);
}

void Placeholder(Painter& p, std::string_view name) {
    const std::uint32_t h = NameHash(name);
    const Rgba c{0.35f + static_cast<float>(h & 0xff) / 255.f * 0.6f,
                 0.35f + static_cast<float>((h >> 8) & 0xff) / 255.f * 0.6f,
                 0.35f + static_cast<float>((h >> 16) & 0xff) / 255.f * 0.6f, 1.f};
    const float w = p.W(), hh = p.H();
    p.Fill([&](P2 q) { return RoundRect(q, {w * 0.5f, hh * 0.5f}, {w * 0.5f - 0.03f, hh * 0.5f - 0.03f}, 0.15f); }, c);
}

}  // namespace

std::uint32_t NameHash(std::string_view name) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (const char ch : name) {
        h ^= static_cast<std::uint8_t>(ch);
        h *= 16777619u;
    }
    return h;
}

bool RasterizeSprite(std::string_view name, int w, int h, Pixels& out) {
    out.Resize(std::max(w, 1), std::max(h, 1));
    Painter p(out);
    const float W = p.W(), H = p.H();
    const P2 centre{W * 0.5f, H * 0.5f};
    auto body = [&](float inset, float radius) {
        return [=](P2 q) { return RoundRect(q, centre, {W * 0.5f - inset, H * 0.5f - inset}, radius); };
    };

    if (name.size() == 6 && name.substr(0, 5) == "dice " && name[5] >= '1' && name[5] <= '7') {
        const int value = name[5] - '0';
        if (value == 7)
            TopDice(p);
        else
            Dice(p, value);
        return true;
    }
    if (name == "cell") {
        // White so the board can tint it; a faint inner line gives the tile an edge.
        p.Fill(body(0.f, 0.16f), {0.86f, 0.86f, 0.86f, 1.f});
        p.Fill(body(0.035f, 0.13f), kWhite);
        return true;
    }
    if (name == "rocket vertical" || name == "rocket horizontal") {
        Rocket(p, name == "rocket vertical");
        return true;
    }
    if (name == "fly dice") {
        RaisedTile(p, {0.98f, 0.96f, 0.92f, 1.f}, 0.2f, 0.03f);
        return true;
    }
    if (name == "dice hole") {
        p.Fill([&](P2 q) { return Circle(q, centre, 0.48f); }, {0.55f, 0.50f, 0.46f, 1.f});
        p.Fill([&](P2 q) { return Circle(q, {centre.x, centre.y + 0.03f}, 0.40f); }, {0.18f, 0.15f, 0.17f, 1.f});
        return true;
    }
    if (name == "meter back" || name == "meter fill") {
        p.Fill(body(0.02f, 0.22f), kWhite);
        return true;
    }
    // The rounded pieces below are drawn sliced (their corner quarters kept, the middle
    // stretched): each corner lies inside its quarter of the square.
    if (name == "button") {
        const float lip = 0.06f;
        p.Fill(body(0.f, 0.4f), {0.8f, 0.8f, 0.8f, 1.f});
        p.Fill(
            [&](P2 q) {
                return RoundRect(q, {centre.x, centre.y - lip * 0.5f}, {W * 0.5f, H * 0.5f - lip * 0.5f}, 0.4f);
            },
            kWhite);
        return true;
    }
    if (name == "button outline") {
        // The lesser choice's look: the button's outline alone, the card showing through.
        p.Fill(
            [&](P2 q) {
                return std::fabs(RoundRect(q, centre, {W * 0.5f - 0.03f, H * 0.5f - 0.03f}, 0.37f)) - 0.03f;
            },
            kWhite);
        return true;
    }
    if (name == "clear flash") {
        // A soft white tile, brightest in the middle, for the flash over what a rocket or a 7
        // clears (tinted and stretched to the cleared cells).
        for (int i = 0; i < 8; ++i)
            p.Fill(body(0.02f + 0.035f * static_cast<float>(i), 0.3f),
                   {1.f, 1.f, 1.f, 0.12f + 0.1f * static_cast<float>(i)});
        return true;
    }
    if (name == "panel back") {
        p.Fill([](P2) { return -1.f; }, kWhite);
        return true;
    }
    if (name == "ad marker") {
        p.Fill([&](P2 q) { return Circle(q, centre, 0.46f); }, {0.92f, 0.30f, 0.30f, 1.f});
        const std::array<P2, 3> play{{{0.40f, 0.28f}, {0.40f, 0.72f}, {0.74f, 0.50f}}};
        p.Fill([&](P2 q) { return Polygon(q, play); }, kWhite);
        return true;
    }
    if (name == "tutorial marker") {
        p.Fill(
            [&](P2 q) {
                return std::fabs(RoundRect(q, centre, {W * 0.5f - 0.06f, H * 0.5f - 0.06f}, 0.16f)) - 0.04f;
            },
            kWhite);
        return true;
    }
    if (name == "tutorial hand") {
        Hand(p);
        return true;
    }
    if (name == "panel") {
        // A card for panels and popups, white for the scene to tint, with a darker rim.
        p.Fill(body(0.f, 0.4f), {0.78f, 0.78f, 0.80f, 1.f});
        p.Fill(body(0.04f, 0.36f), kWhite);
        return true;
    }
    if (name == "row") {
        p.Fill(body(0.f, 0.4f), kWhite);
        return true;
    }
    if (name == "switch") {
        p.Fill(body(0.02f, 0.5f), kWhite);
        return true;
    }
    if (name == "loading ring") {
        p.Fill([&](P2 q) { return std::fabs(Circle(q, centre, 0.38f)) - 0.08f; }, kWhite);
        return true;
    }
    if (name == "star") {
        Star(p);
        return true;
    }
    if (name == "crown icon") {
        Crown(p);
        return true;
    }
    if (name == "booster icon") {
        BoosterIcon(p);
        return true;
    }
    if (name == "change dice icon") {
        ChangeDiceIcon(p);
        return true;
    }
    if (name == "music icon") {
        Icon(p, MusicShape);
        return true;
    }
    if (name == "sound icon") {
        Icon(p, SoundShape);
        return true;
    }
    if (name == "vibration icon") {
        Icon(p, VibrationShape);
        return true;
    }
    if (name == "notifications icon") {
        Icon(p, BellShape);
        return true;
    }
    if (name == "video poster") {
        VideoPoster(p);
        return true;
    }
    Placeholder(p, name);
    return false;
}

void RasterizeParticle(int size, Pixels& out) {
    out.Resize(size, size);
    Painter p(out);
    // A soft edge: several rings of falling alpha.
    for (int i = 0; i < 4; ++i) {
        const float r = 0.48f - static_cast<float>(i) * 0.08f;
        p.Fill([r](P2 q) { return Circle(q, {0.5f, 0.5f}, r); }, {1.f, 1.f, 1.f, 0.35f + 0.2f * static_cast<float>(i)});
    }
}

}  // namespace platform::gl
