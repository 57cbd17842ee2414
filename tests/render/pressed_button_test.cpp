// A held button or toggle draws darker and a little smaller, caption included, and is back to
// its look once released or slid off.
#include <gtest/gtest.h>

#include <string>

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/headless/harness.h"
#include "tests/render/render_fixture.h"

namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;

// Puts one red control on a black canvas, drives it with pointer events and reads two pixels after
// each change: the centre for darkness, the rim for size. CheckPressedLook builds the scene in a
// fresh engine for the given control type, then runs press, slide off, slide back and release in
// that order, since each step starts from the pointer state the last one left. A Step runs between
// each pointer event and the next LookAt.
constexpr int kW = 540, kH = 960;  // half a pixel per canvas unit

struct Look {
    int centreRed;   // red channel at the control's centre
    bool edgeShows;  // the rim 3% in from the edge still drawn
};

// Canvas units start at the middle with y up, pixels at the top left: {100, 200} lands on pixel
// 270 + 50 = 320, 480 - 100 = 380.
Look LookAt(engine::Engine& e, Vec2 canvas, float halfSize) {
    platform::gl::Pixels shot;
    render_test::GlContext::Get().Render(e, kW, kH, shot);
    auto px = [&](Vec2 c) {
        return shot.At(static_cast<int>(kW / 2 + c.x * 0.5f), static_cast<int>(kH / 2 - c.y * 0.5f));
    };
    // Darkening alone leaves the rim's red near 217, still above 100, so edgeShows turns false
    // only when the control shrinks and uncovers the black background.
    return {px(canvas)[0], px({canvas.x + halfSize * 0.97f, canvas.y})[0] > 100};
}

template <class Control>
void CheckPressedLook(const char* what) {
    SCOPED_TRACE(what);
    engine::headless::HarnessOptions options;
    options.screenWidth = kW;
    options.screenHeight = kH;
    engine::headless::Harness h(std::move(options));
    engine::Engine& e = h.GetEngine();
    e.RegisterScene(7, "pressed", [](engine::Engine& en) {
        Object& cam = en.CreateObject("Main Camera");
        cam.SetLocalPosition({0.f, 0.f, -10.f});
        cam.AddComponent<engine::Camera>().backgroundColor = Color{0.f, 0.f, 0.f, 1.f};
        Object& canvas = en.CreateObject("Canvas");
        canvas.AddComponent<engine::Canvas>();
        Object& o = en.CreateObject("control", &canvas);
        o.SetLocalPosition({100.f, 200.f, 0.f});
        auto& image = o.AddComponent<engine::Image>();
        image.size = {400.f, 400.f};
        image.color = Color{1.f, 0.f, 0.f, 1.f};
        o.AddComponent<Control>().size = {400.f, 400.f};
    });
    e.LoadScene(7);
    h.Step();
    const Vec2 centre{100.f, 200.f};
    const Look idle = LookAt(e, centre, 200.f);
    EXPECT_GT(idle.centreRed, 250);
    EXPECT_TRUE(idle.edgeShows);

    e.Input().Pointer(engine::PointerPhase::Down, e.CanvasToScreen(centre));
    h.Step();
    const Look held = LookAt(e, centre, 200.f);
    EXPECT_NEAR(held.centreRed, 217, 4);  // 0.85 of full red
    // The rim probe sits at x = 100 + 194 = 294; at 0.95 the control ends at 100 + 190 = 290.
    EXPECT_FALSE(held.edgeShows);         // scaled to 0.95 around its centre

    e.Input().Pointer(engine::PointerPhase::Move, e.CanvasToScreen({-400.f, -700.f}));
    h.Step();
    const Look slidOff = LookAt(e, centre, 200.f);
    EXPECT_GT(slidOff.centreRed, 250);
    EXPECT_TRUE(slidOff.edgeShows);

    // No second Down is sent: sliding back on must restore the held look of the same press.
    e.Input().Pointer(engine::PointerPhase::Move, e.CanvasToScreen(centre));
    h.Step();
    EXPECT_NEAR(LookAt(e, centre, 200.f).centreRed, 217, 4);
    e.Input().Pointer(engine::PointerPhase::Up, e.CanvasToScreen(centre));
    h.Step();
    EXPECT_GT(LookAt(e, centre, 200.f).centreRed, 250);
}

TEST(PressedLook, HeldButtonsAndTogglesDrawDarkerAndSmaller) {
    REQUIRE_GL();
    CheckPressedLook<engine::Button>("button");
    CheckPressedLook<engine::Toggle>("toggle");
}

}  // namespace
