/*
 * Plain float arithmetic on small structs passed by value, with no range checks: dividing by zero
 * yields infinities or NaN. A Vec2 converts to Vec3 by itself and xy() drops z again, so Lerp on
 * two Vec2 values picks the Vec3 overload. The angle helpers work in degrees, and the two
 * constants convert to and from radians.
 */
#pragma once
// Small value types of the 2D engine: vectors in world units, colours as four floats.
#include <cmath>

namespace engine {

struct Vec2 {
    float x = 0.f, y = 0.f;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    // Compares floats exactly, so values that differ only by rounding are unequal.
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
    constexpr float Dot(Vec2 o) const { return x * o.x + y * o.y; }
    static float Distance(Vec2 a, Vec2 b) { return (a - b).Length(); }
};

struct Vec3 {
    float x = 0.f, y = 0.f, z = 0.f;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0.f) : x(x_), y(y_), z(z_) {}
    constexpr Vec3(Vec2 v) : x(v.x), y(v.y), z(0.f) {}  // NOLINT: a 2D point is a 3D point at z 0
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vec3&) const = default;
    constexpr Vec2 xy() const { return {x, y}; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    static constexpr Vec3 One() { return {1.f, 1.f, 1.f}; }
};

struct Color {
    float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1.f, 1.f, 1.f, 1.f}; }
    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
};

constexpr float kRad2Deg = 57.29578f;
constexpr float kDeg2Rad = 0.017453292f;

// t is not clamped: Lerp(2, 6, 1.5) gives 8, past b.
constexpr float Lerp(float a, float b, float t) { return a + (b - a) * t; }
constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)}; }
constexpr Color Lerp(Color a, Color b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

// Moves current towards target by at most maxDelta, never past it.
inline float MoveTowards(float current, float target, float maxDelta) {
    // Returning target itself lets callers test for arrival with ==. From 9 towards 10 by 4 gives
    // 10, not 13. maxDelta must not be negative, or the value moves away.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

// Signed difference target - current wrapped into [-180, 180] degrees.
inline float DeltaAngle(float current, float target) {
    // fmod keeps the sign and leaves d within (-360, 360), so one correction is enough: 350 to 10
    // gives -340, then 20.
    float d = std::fmod(target - current, 360.f);
    if (d > 180.f) d -= 360.f;
    if (d < -180.f) d += 360.f;
    return d;
}

}  // namespace engine
