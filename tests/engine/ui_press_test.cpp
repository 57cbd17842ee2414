// The held-down state of UI controls: set by the press that lands on a control, cleared when
// that pointer slides off or lets go, set again when it slides back, as the click would be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/table.h"
#include "engine/camera.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "engine_test_util.h"
#include "scenes/game_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"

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

// The drag threshold, both sides of it: a press that travels less than it is a tap on the
// control where it went down, wherever it lets go; one that reaches it is a drag, which a
// plain button ignores (it clicks only when released over it) and a dragging control takes
// instead of the click.
class DragLog final : public UiControl {
public:
    bool TakesDrag() const override { return true; }
    void OnUiClick() override { events.push_back("click"); }
    void OnUiBeginDrag(Vec2) override { events.push_back("begin"); }
    void OnUiDrag(Vec2) override { events.push_back("drag"); }
    void OnUiEndDrag(Vec2) override { events.push_back("end"); }
    std::vector<std::string> events;
};

TEST(UiDragThreshold, ATapThatWobblesClicksAndADragStartsOnlyAtTheThreshold) {
    struct Case {
        const char* name;
        bool dragControl;
        Vec2 pressAt;  // canvas units = screen pixels on this 1080-wide screen
        float travel;  // pixels to the right, in two moves
        bool clicks;
        std::vector<std::string> dragEvents;  // for the dragging control
    };
    // Threshold 30 px; the controls span -100 to 100.
    const Case cases[] = {
        {"a wobble inside the button", false, {0.f, 0.f}, 10.f, true, {}},
        {"a wobble off the button's edge, under the threshold", false, {95.f, 0.f}, 29.f, true, {}},
        {"off the edge at the threshold", false, {95.f, 0.f}, 30.f, false, {}},
        {"a long slide that ends on the button", false, {-90.f, 0.f}, 150.f, true, {}},
        {"the dragging control under the threshold", true, {0.f, 0.f}, 29.f, true, {"click"}},
        {"the dragging control at the threshold", true, {0.f, 0.f}, 30.f, false, {"begin", "drag", "end"}},
        {"the dragging control well past it", true, {0.f, 0.f}, 60.f, false, {"begin", "drag", "drag", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::Harness h;
        Engine& e = h.GetEngine();
        e.Input().pixelDragThreshold = 30;
        e.CreateObject("camera").AddComponent<Camera>();
        Object& canvas = e.CreateObject("canvas");
        canvas.AddComponent<Canvas>();
        Object& o = e.CreateObject("control", &canvas);
        int clicks = 0;
        DragLog* dragger = nullptr;
        if (c.dragControl) {
            dragger = &o.AddComponent<DragLog>();
            dragger->size = {200.f, 200.f};
        } else {
            auto& button = o.AddComponent<Button>();
            button.size = {200.f, 200.f};
            button.onClick.AddListener([&clicks] { ++clicks; });
        }
        const Vec2 at = e.CanvasToScreen(c.pressAt);
        e.Input().Pointer(PointerPhase::Down, at);
        h.Step();
        e.Input().Pointer(PointerPhase::Move, at + Vec2{c.travel * 0.5f, 0.f});
        h.Step();
        e.Input().Pointer(PointerPhase::Move, at + Vec2{c.travel, 0.f});
        h.Step();
        e.Input().Pointer(PointerPhase::Up, at + Vec2{c.travel, 0.f});
        h.Step();
        if (dragger) {
            EXPECT_EQ(dragger->events, c.dragEvents);
        } else {
            EXPECT_EQ(clicks, c.clicks ? 1 : 0);
        }
    }
}

// Scene 0 sets the threshold from the screen's density, and the game's buttons keep to it: on a
// 400 dpi screen (120 px) a press on the pause button that slides 100 px off it still pauses,
// one that slides 140 px off does not.
TEST(UiDragThreshold, TheGamesButtonsFollowTheThresholdSceneZeroSetsFromTheDpi) {
    for (const float slide : {100.f, 140.f}) {
        SCOPED_TRACE(slide);
        headless::HarnessOptions options;
        options.dpi = 400.f;
        headless::Harness h(std::move(options));
        Engine& e = h.GetEngine();
        e.Prefs().SetInt("PlayedDragTutorial", 1);
        e.Prefs().SetInt("PlayedBoosterTutorial", 1);
        scenes::RegisterScenes(e);
        e.LoadScene(scenes::kBoot);
        h.StepSeconds(1.f);
        ASSERT_EQ(e.Input().pixelDragThreshold, 120);
        Table* table = scenes::GameTable(e);
        ASSERT_NE(table, nullptr);
        Object* pause = e.ActiveScene()->Find("pause");
        ASSERT_NE(pause, nullptr);
        // From the button's left edge, out to the left, off the button.
        const auto* button = pause->GetComponent<Button>();
        const Vec2 edge = e.CanvasToScreen(pause->Position().xy() - Vec2{button->size.x * 0.5f - 5.f, 0.f});
        e.Input().Pointer(PointerPhase::Down, edge);
        h.Step();
        e.Input().Pointer(PointerPhase::Move, edge - Vec2{slide, 0.f});
        h.Step();
        e.Input().Pointer(PointerPhase::Up, edge - Vec2{slide, 0.f});
        h.Step();
        EXPECT_EQ(table->settingPanel->ActiveSelf(), slide < 120.f);
    }
}

namespace {

// The app's press feedback: given once for each click that makes a button or toggle act,
// before the control's own listeners; never for a backdrop, a control that cannot act, or one
// that gives its own.
TEST(UiPress, ClickFeedbackComesOnceBeforeTheControlActs) {
    headless::Harness h;
    Engine& e = h.GetEngine();
    e.CreateObject("camera").AddComponent<Camera>();
    Object& canvas = e.CreateObject("canvas");
    canvas.AddComponent<Canvas>();
    std::vector<std::string> heard;
    e.SetUiClickFeedback([&heard] { heard.push_back("feedback"); });
    auto place = [&](const char* name, Vec2 at) -> Object& {
        Object& o = e.CreateObject(name, &canvas);
        o.SetLocalPosition({at.x, at.y, 0.f});
        return o;
    };
    constexpr Vec2 kButton{-300.f, 300.f}, kToggle{300.f, 300.f}, kBackdrop{0.f, -300.f}, kQuiet{-300.f, -700.f},
        kOwnFeedback{300.f, -700.f};
    auto& button = place("button", kButton).AddComponent<Button>();
    button.size = {200.f, 200.f};
    button.onClick.AddListener([&heard] { heard.push_back("button"); });
    auto& toggle = place("toggle", kToggle).AddComponent<Toggle>();
    toggle.size = {200.f, 200.f};
    toggle.onValueChanged.AddListener([&heard](bool) { heard.push_back("toggle"); });
    place("backdrop", kBackdrop).AddComponent<UiControl>().size = {200.f, 200.f};
    auto& quiet = place("quiet", kQuiet).AddComponent<Button>();
    quiet.size = {200.f, 200.f};
    quiet.interactable = false;
    auto& own = place("own", kOwnFeedback).AddComponent<Button>();
    own.size = {200.f, 200.f};
    own.clickFeedback = false;
    own.onClick.AddListener([&heard] { heard.push_back("own"); });

    const struct {
        Vec2 at;
        std::vector<std::string> heard;
    } presses[] = {
        {kButton, {"feedback", "button"}}, {kToggle, {"feedback", "toggle"}}, {kBackdrop, {}}, {kQuiet, {}},
        {kOwnFeedback, {"own"}},
    };
    for (const auto& p : presses) {
        heard.clear();
        h.ClickCanvas(p.at);
        EXPECT_EQ(heard, p.heard) << p.at.x << ", " << p.at.y;
    }
    // Set from code, a toggle's state is no press.
    heard.clear();
    toggle.SetIsOn(!toggle.IsOn());
    EXPECT_EQ(heard, std::vector<std::string>{"toggle"});
}

}  // namespace
