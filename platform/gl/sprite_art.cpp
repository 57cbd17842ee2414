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

// The top value: dark with a gold seven-pointed star.
void TopDice(Painter& p) {
    RaisedTile(p, {0.20f, 0.17f, 0.32f, 1.f}, 0.2f, 0.03f);
    p.Fill([&](P2 q) { return std::fabs(RoundRect(q, {0.5f, 0.47f}, {0.40f, 0.40f}, 0.16f)) - 0.015f; }, kGold);
    std::array<P2, 14> star{};
    constexpr float kPi = 3.14159265f;
    for (std::size_t i = 0; i < star.size(); ++i) {
        const float angle = -kPi * 0.5f + static_cast<float>(i) * kPi / 7.f;
        const float r = i % 2 == 0 ? 0.33f : 0.15f;
        star[i] = {0.5f + r * std::cos(angle), 0.49f + r * std::sin(angle)};
    }
    p.Fill([&](P2 q) { return Polygon(q, star); }, kGold);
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

void Placeholder(Painter& p, std::string_view name) {
    const std::uint32_t h = NameHash(name);
    const Rgba c{0.35f + static_cast<float>(h & 0xff) / 255.f * 0.6f, 0.35f + static_cast<float>((h >> 8) & 0xff) / 255.f * 0.6f,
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
    if (name == "button") {
        const float lip = 0.08f;
        p.Fill(body(0.f, 0.3f), {0.8f, 0.8f, 0.8f, 1.f});
        p.Fill([&](P2 q) { return RoundRect(q, {centre.x, centre.y - lip * 0.5f}, {W * 0.5f, H * 0.5f - lip * 0.5f}, 0.3f); },
               kWhite);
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
        p.Fill([&](P2 q) { return std::fabs(RoundRect(q, centre, {W * 0.5f - 0.06f, H * 0.5f - 0.06f}, 0.16f)) - 0.04f; },
               kWhite);
        return true;
    }
    if (name == "tutorial hand") {
        Hand(p);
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
