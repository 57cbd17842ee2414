// The held-down state of UI controls: set by the press that lands on a control, cleared when
// that pointer slides off or lets go, set again when it slides back, as the click would be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "engine_test_util.h"

namespace {
using namespace engine;

struct Step {
    const char* what;
    PointerPhase phase;
    Vec2 canvas;
    bool buttonHeld, toggleHeld;
};

TEST(UiPress, HeldStateFollowsThePointerThatPressed) {
    headless::Harness h;
    Engine& e = h.GetEngine();
    e.CreateObject("camera").AddComponent<Camera>();
    Object& canvas = e.CreateObject("canvas");
    canvas.AddComponent<Canvas>();
    Object& b = e.CreateObject("button", &canvas);
    b.SetLocalPosition({-200.f, 0.f, 0.f});
    auto& button = b.AddComponent<Button>();
    button.size = {200.f, 200.f};
    int clicks = 0;
    button.onClick.AddListener([&clicks] { ++clicks; });
    Object& t = e.CreateObject("toggle", &canvas);
    t.SetLocalPosition({200.f, 0.f, 0.f});
    auto& toggle = t.AddComponent<Toggle>();
    toggle.size = {200.f, 200.f};

    constexpr Vec2 kOnButton{-200.f, 0.f}, kOnToggle{200.f, 0.f}, kNowhere{0.f, 600.f};
    const Step steps[] = {
        {"hovering presses nothing", PointerPhase::Move, kOnButton, false, false},
        {"a press on the button holds it", PointerPhase::Down, kOnButton, true, false},
        {"moving within it keeps it held", PointerPhase::Move, {-150.f, 50.f}, true, false},
        {"sliding off lets it up", PointerPhase::Move, kNowhere, false, false},
        {"sliding over another control does not hold that one", PointerPhase::Move, kOnToggle, false, false},
        {"sliding back holds it again", PointerPhase::Move, kOnButton, true, false},
        {"releasing lets it up", PointerPhase::Up, kOnButton, false, false},
        {"a press on nothing holds nothing", PointerPhase::Down, kNowhere, false, false},
        {"and moving onto a control after it neither", PointerPhase::Move, kOnButton, false, false},
        {"its release", PointerPhase::Up, kOnButton, false, false},
        {"toggles are held too", PointerPhase::Down, kOnToggle, false, true},
        {"a second press without a release moves the hold", PointerPhase::Down, kOnButton, true, false},
        {"the release", PointerPhase::Up, kNowhere, false, false},
    };
    for (const Step& s : steps) {
        e.Input().Pointer(s.phase, e.CanvasToScreen(s.canvas));
        h.Step();
        EXPECT_EQ(button.IsPressed(), s.buttonHeld) << s.what;
        EXPECT_EQ(toggle.IsPressed(), s.toggleHeld) << s.what;
    }
    // The hold changes nothing of the clicks: one release over the button, the toggle never.
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(toggle.IsOn());
}

TEST(UiPress, AControlThatCannotActIsNeverHeld) {
    headless::Harness h;
    Engine& e = h.GetEngine();
    e.CreateObject("camera").AddComponent<Camera>();
    Object& canvas = e.CreateObject("canvas");
    canvas.AddComponent<Canvas>();
    auto& button = e.CreateObject("button", &canvas).AddComponent<Button>();
    button.interactable = false;
    e.Input().Pointer(PointerPhase::Down, e.CanvasToScreen({0.f, 0.f}));
    h.Step();
    EXPECT_FALSE(button.IsPressed());
    e.Input().Pointer(PointerPhase::Move, e.CanvasToScreen({5.f, 0.f}));
    h.Step();
    EXPECT_FALSE(button.IsPressed());
}

TEST(UiPress, AControlThatStopsTakingInputIsLetUpWhenThePointerMoves) {
    headless::Harness h;
    Engine& e = h.GetEngine();
    e.CreateObject("camera").AddComponent<Camera>();
    Object& canvas = e.CreateObject("canvas");
    canvas.AddComponent<Canvas>();
    auto& group = canvas.AddComponent<CanvasGroup>();
    auto& button = e.CreateObject("button", &canvas).AddComponent<Button>();
    e.Input().Pointer(PointerPhase::Down, e.CanvasToScreen({0.f, 0.f}));
    h.Step();
    ASSERT_TRUE(button.IsPressed());
    group.interactable = false;  // a panel fading out under the finger
    e.Input().Pointer(PointerPhase::Move, e.CanvasToScreen({10.f, 0.f}));
    h.Step();
    EXPECT_FALSE(button.IsPressed());
}

}  // namespace
