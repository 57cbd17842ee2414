#pragma once
// A scene of a test's own, drawn for real: a black camera and whatever the case builds, at
// 540 x 960 (50 pixels a world unit, 0.5 a canvas unit), with helpers to read the picture back
// at world and canvas points.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "engine/camera.h"
#include "engine/object.h"
#include "platform/headless/harness.h"
#include "tests/render/render_fixture.h"

namespace render_test {

constexpr int kW = 540, kH = 960;
constexpr engine::Color kRed{1.f, 0.f, 0.f, 1.f};
constexpr engine::Color kBlue{0.f, 0.f, 1.f, 1.f};
constexpr engine::Color kGreen{0.f, 1.f, 0.f, 1.f};
constexpr engine::Color kBackground{0.f, 0.f, 0.f, 1.f};

struct Rgb {
    int r, g, b;
};

inline Rgb At(const platform::gl::Pixels& p, int x, int y) {
    const std::uint8_t* px = p.At(x, y);
    return {px[0], px[1], px[2]};
}
inline Rgb World(const platform::gl::Pixels& p, engine::Vec2 w) {
    return At(p, static_cast<int>(kW / 2 + w.x * 50.f), static_cast<int>(kH / 2 - w.y * 50.f));
}
// A canvas point (1080 x 1920 frame, origin at the centre) in the picture.
inline Rgb Canvas(const platform::gl::Pixels& p, engine::Vec2 c) {
    return At(p, static_cast<int>(kW / 2 + c.x * 0.5f), static_cast<int>(kH / 2 - c.y * 0.5f));
}
inline bool Near(Rgb a, engine::Color c, int tolerance = 6) {
    return std::abs(a.r - int(c.r * 255.f)) <= tolerance && std::abs(a.g - int(c.g * 255.f)) <= tolerance &&
           std::abs(a.b - int(c.b * 255.f)) <= tolerance;
}
inline std::string Show(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

class DrawingTest : public ::testing::Test {
protected:
    void Build(std::function<void(engine::Engine&)> build) {
        h_.reset();  // one engine at a time
        engine::headless::HarnessOptions options;
        options.screenWidth = kW;
        options.screenHeight = kH;
        h_ = std::make_unique<engine::headless::Harness>(std::move(options));
        h_->GetEngine().RegisterScene(7, "drawing test", [build](engine::Engine& e) {
            engine::Object& cam = e.CreateObject("Main Camera");
            cam.SetLocalPosition({0.f, 0.f, -10.f});
            cam.AddComponent<engine::Camera>().backgroundColor = kBackground;
            build(e);
        });
        h_->GetEngine().LoadScene(7);
        h_->Step();
    }
    platform::gl::Pixels Draw() {
        platform::gl::Pixels out;
        GlContext::Get().Render(h_->GetEngine(), kW, kH, out);
        return out;
    }
    std::unique_ptr<engine::headless::Harness> h_;
};

}  // namespace render_test
