// Pointer input: presses, drags and releases on 2D hit areas found through the camera, and
// screen-space UI controls that take the pointer first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/media.h"
#include "engine/ui.h"
#include "engine_test_util.h"

namespace {
using namespace engine;

// The two vectors grow together, so points[i] is the world position that came with events[i].
struct PointerLog : Component {
    std::vector<std::string> events;
    std::vector<Vec2> points;
    void OnPointerDown(const PointerEvent& e) override { Add("down", e); }
    void OnPointerDrag(const PointerEvent& e) override { Add("drag", e); }
    void OnPointerUp(const PointerEvent& e) override { Add("up", e); }
    void Add(const char* what, const PointerEvent& e) {
        events.emplace_back(what);
        points.push_back(e.world);
    }
};

// The harness is declared before the engine reference and the camera, because both are made from
// it. Pointer positions are turned into world positions through this camera.
class InputTest : public ::testing::Test {
protected:
    // A world target: a hit area of the given size with a pointer log.
    PointerLog& Target(const char* name, Vec2 at, Vec2 size = {2.f, 2.f}) {
        // The log sits on the same object as the hit area, which is how it gets the events of a
        // press on that area. The default size of 2 x 2 reaches 1 unit from the centre to each
        // side.
        Object& ob = e.CreateObject(name);
        ob.SetLocalPosition(at);
        ob.AddComponent<HitArea2D>().size = size;
        return ob.AddComponent<PointerLog>();
    }
    Object& Canvas_(int order = 0) {
        Object& c = e.CreateObject("canvas");
        c.AddComponent<Canvas>().sortingOrder = order;
        return c;
    }
    // The position is local to the parent, so below a canvas it is in canvas units. The listener
    // keeps a reference to clicks, so the counter has to live for as long as the button can be
    // clicked.
    Button& ButtonAt(Object& canvas, Vec2 at, int& clicks, Vec2 size = {300.f, 300.f}) {
        Object& b = e.CreateObject("button", &canvas);
        b.SetLocalPosition(at);
        auto& button = b.AddComponent<Button>();
        button.size = size;
        button.onClick.AddListener([&clicks] { ++clicks; });
        return button;
    }

    headless::Harness h;
    Engine& e = h.GetEngine();
    Camera& camera = e.CreateObject("camera").AddComponent<Camera>();
};

// Turns the literals into strings, so that a whole log can be compared in one check.
std::vector<std::string> Events(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

TEST_F(InputTest, ScreenAndWorldMapThroughTheCamera) {
    camera.GetObject().SetLocalPosition({3.f, -2.f, -10.f});
    camera.orthographicSize = 5.f;  // 10 units tall, 5.625 wide on 1080 x 1920
    struct Case {
        Vec2 screen, world;
    };
    // Half the visible width is the half height times the aspect ratio: 5 * 1080 / 1920 = 2.8125.
    const float halfW = 5.f * 1080.f / 1920.f;
    for (const Case& c : {Case{{540.f, 960.f}, {3.f, -2.f}}, Case{{0.f, 0.f}, {3.f - halfW, 3.f}},
                          Case{{1080.f, 1920.f}, {3.f + halfW, -7.f}}, Case{{810.f, 480.f}, {3.f + halfW / 2, 0.5f}}}) {
        // Screen y runs down and world y runs up. Screen {0, 0} is the top left corner, so its y
        // is -2 + 5 = 3. {810, 480} is three quarters across and one quarter down, which gives 3 +
        // 1.40625 and -2 + 2.5 = 0.5.
        const Vec2 w = e.ScreenToWorld(c.screen);
        EXPECT_NEAR(w.x, c.world.x, 1e-4f);
        EXPECT_NEAR(w.y, c.world.y, 1e-4f);
        const Vec2 s = e.WorldToScreen(c.world);
        // Looser than the world check because the unit is a pixel, and at this camera size 192 of
        // them make one world unit.
        EXPECT_NEAR(s.x, c.screen.x, 1e-2f);
        EXPECT_NEAR(s.y, c.screen.y, 1e-2f);
    }
    // Canvas units: origin at the centre, y up, scaled to the screen's width.
    e.screen.width = 540;
    e.screen.height = 960;
    // The top right corner lies 270 pixels right of the centre and 480 above it. The expected 540
    // and 960 are twice that, so the canvas stays 1080 units wide on a screen of half the width.
    const Vec2 c = e.ScreenToCanvas({540.f, 0.f});
    EXPECT_NEAR(c.x, 540.f, 1e-3f);
    EXPECT_NEAR(c.y, 960.f, 1e-3f);
}

TEST_F(InputTest, PressDragEveryFrameWhileHeldAndRelease) {
    // Covers 0 to 2 on both axes, so the press at {1.5, 0.5} is inside but off the centre; the
    // logged point must be the pointer's and not the object's.
    PointerLog& t = Target("t", {1.f, 1.f});
    h.Press({1.5f, 0.5f});
    h.Step();
    // The frame that delivers the press sends no drag; drags begin with the next one.
    EXPECT_EQ(t.events, Events({"down"}));
    EXPECT_NEAR(t.points[0].x, 1.5f, 1e-3f);
    EXPECT_NEAR(t.points[0].y, 0.5f, 1e-3f);
    h.Step(3);  // held still: a drag every frame anyway
    EXPECT_EQ(t.events, Events({"down", "drag", "drag", "drag"}));
    h.MoveTo({4.f, 4.f});  // the drag follows the pointer beyond the area
    h.Step();
    EXPECT_NEAR(t.points.back().x, 4.f, 1e-3f);
    EXPECT_NEAR(t.points.back().y, 4.f, 1e-3f);
    h.Release();
    h.Step();
    // The release goes to the object that took the press, wherever the pointer is by then.
    EXPECT_EQ(t.events.back(), "up");
    EXPECT_NEAR(t.points.back().x, 4.f, 1e-3f) << "released where the pointer is, off the area";
    const std::size_t count = t.events.size();
    h.Step(3);
    EXPECT_EQ(t.events.size(), count) << "no drags after the release";
}

TEST_F(InputTest, PressMissingEveryAreaReachesNoOne) {
    PointerLog& t = Target("t", {0.f, 0.f});
    // The area ends at x = 1, so this misses by a hundredth of a unit. Holding it for three frames
    // shows that a press that hit nothing starts no drag either.
    h.Press({1.01f, 0.f});
    h.Step(3);
    h.Release();
    h.Step();
    EXPECT_TRUE(t.events.empty());
    h.Tap({1.f, 1.f});  // the edge counts as inside
    EXPECT_EQ(t.events, Events({"down", "up"}));
}

TEST_F(InputTest, LastCreatedAreaWinsWhereTheyOverlap) {
    PointerLog& under = Target("under", {0.f, 0.f}, {4.f, 4.f});
    // Spans x from 0 to 2, while the lower area spans -2 to 2. They share {1, 0}, and {-1.5, 0}
    // belongs to the lower one alone.
    PointerLog& over = Target("over", {1.f, 0.f}, {2.f, 2.f});
    h.Tap({1.f, 0.f});
    EXPECT_EQ(over.events, Events({"down", "up"}));
    EXPECT_TRUE(under.events.empty());
    h.Tap({-1.5f, 0.f});  // only the lower one is there
    EXPECT_EQ(under.events, Events({"down", "up"}));
}

TEST_F(InputTest, AreasFollowTheirObjectsTransformAndOffset) {
    struct Case {
        const char* name;
        Vec3 position, euler, scale;
        Vec2 offset;
        Vec2 inside, outside;
    };
    // Each outside point is chosen to catch a particular mistake. Scale 3 moves the edge from 0.5
    // to 1.5, between 1.4 and 1.6. Turned by 45 degrees, the unit square reaches about 0.707 along
    // the axes, so 0.69 is inside. With the offset the area spans 2.5 to 3.5, and 2.4 would be a
    // hit only if the offset were ignored.
    const Case cases[] = {
        {"scaled", {0, 0, 0}, {0, 0, 0}, {3, 1, 1}, {0, 0}, {1.4f, 0}, {1.6f, 0}},
        {"rotated", {0, 0, 0}, {0, 0, 45}, {1, 1, 1}, {0, 0}, {0, 0.69f}, {0.6f, 0.6f}},
        {"offset", {2, 2, 0}, {0, 0, 0}, {1, 1, 1}, {1, 0}, {3.4f, 2}, {2.4f, 2}},
        {"camera away from origin", {20, -5, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0}, {20.4f, -5}, {19.4f, -5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The camera moves along with the object, so the tapped points stay in view in each case.
        camera.GetObject().SetLocalPosition(c.position);
        Object& ob = e.CreateObject(c.name);
        ob.SetLocalPosition(c.position);
        ob.SetLocalEuler(c.euler);
        ob.SetLocalScale(c.scale);
        auto& area = ob.AddComponent<HitArea2D>();
        area.size = {1.f, 1.f};
        area.offset = c.offset;
        auto& log = ob.AddComponent<PointerLog>();
        // The area is asked directly first, then tapped: if only the tap fails, the fault lies in
        // the way from the pointer to the area and not in the geometry.
        EXPECT_TRUE(area.Contains(c.inside));
        EXPECT_FALSE(area.Contains(c.outside));
        h.Tap(c.outside);
        EXPECT_TRUE(log.events.empty());
        h.Tap(c.inside);
        EXPECT_EQ(log.events, Events({"down", "up"}));
        // Areas of several cases overlap around the origin. One left behind could take a tap meant
        // for a later case.
        e.Destroy(ob);
    }
}

TEST_F(InputTest, InactiveDisabledOrDestroyedAreasAreSkipped) {
    // Created first, so it would lose the tap to either of the later areas if they still counted.
    PointerLog& low = Target("low", {0.f, 0.f});
    PointerLog& inactive = Target("inactive", {0.f, 0.f});
    inactive.GetObject().SetActive(false);
    PointerLog& disabled = Target("disabled", {0.f, 0.f});
    // Only the hit area is switched off here; the log on the same object stays enabled, so its
    // silence comes from the area being skipped.
    disabled.GetObject().GetComponent<HitArea2D>()->SetEnabled(false);
    h.Tap({0.f, 0.f});
    EXPECT_EQ(low.events, Events({"down", "up"}));
    EXPECT_TRUE(inactive.events.empty());
    EXPECT_TRUE(disabled.events.empty());
}

TEST_F(InputTest, DisabledComponentOnTheHitObjectGetsNoEvents) {
    PointerLog& t = Target("t", {0.f, 0.f});
    // Both logs share one hit area, so the hit itself succeeds and the enabled state is checked
    // for each component that would receive the event.
    auto& second = t.GetObject().AddComponent<PointerLog>();
    second.SetEnabled(false);
    h.Tap({0.f, 0.f});
    EXPECT_EQ(t.events, Events({"down", "up"}));
    EXPECT_TRUE(second.events.empty());
}

TEST_F(InputTest, PressedObjectDestroyedWhileHeldEndsTheDragQuietly) {
    PointerLog& t = Target("t", {0.f, 0.f});
    Ref<Object> ref = t.GetObject();
    h.Press({0.f, 0.f});
    h.Step(2);
    // Between frames the destroy takes effect at once, while the engine still counts the pointer
    // as held on this object. The frames and the release that follow must cope with a target that
    // is gone.
    e.Destroy(t.GetObject());
    h.Step(2);
    h.Release();
    h.Step();
    EXPECT_FALSE(ref);
    PointerLog& again = Target("again", {0.f, 0.f});
    // A new press must work normally, which shows that no hold on the destroyed object was left
    // over.
    h.Tap({0.f, 0.f});
    EXPECT_EQ(again.events, Events({"down", "up"}));
}

TEST_F(InputTest, HandlerThatAddsComponentsToItsObjectIsSafe) {
    struct Grower : Component {
        int downs = 0;
        void OnPointerDown(const PointerEvent&) override {
            ++downs;
            // Adds components to the very object whose components are receiving the event, so the
            // delivery must survive that set growing under it. The log added before this component
            // must still get its down and up.
            for (int i = 0; i < 16; ++i) GetObject().AddComponent<PointerLog>();
        }
    };
    PointerLog& t = Target("t", {0.f, 0.f});
    auto& g = t.GetObject().AddComponent<Grower>();
    h.Tap({0.f, 0.f});
    EXPECT_EQ(g.downs, 1);
    EXPECT_EQ(t.events, Events({"down", "up"}));
}

TEST_F(InputTest, UiControlTakesThePointerFirstAndSwallowsIt) {
    PointerLog& world = Target("world", {0.f, 0.f});
    Object& canvas = Canvas_();
    int clicks = 0;
    ButtonAt(canvas, {0.f, 0.f}, clicks, {100.f, 100.f});  // half a world unit each way
    h.Press({0.f, 0.f});
    // Several frames with the pointer held, so that drags would reach the world if only the press
    // were swallowed.
    h.Step(3);
    h.Release();
    h.Step();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(world.events.empty()) << "neither the press nor drags reach the world";
    // Beside the button the world gets it.
    h.Tap({3.f, 0.f});
    // Inside the world area, which reaches to 1, but clear of the button. The log holds one pair
    // of events in the end because the tap at x = 3 misses both.
    h.Tap({0.9f, 0.9f});
    EXPECT_EQ(world.events, Events({"down", "up"}));
}

TEST_F(InputTest, ButtonClicksOnlyWhenReleasedOverIt) {
    Object& canvas = Canvas_();
    int clicks = 0;
    // Spans -50 to 250 across and -350 to -50 up, so the later release at {400, 400} is well
    // outside.
    Button& b = ButtonAt(canvas, {100.f, -200.f}, clicks);
    h.ClickCanvas({100.f, -200.f});
    EXPECT_EQ(clicks, 1);
    // Pressed on it, released away: no click.
    e.Input().Pointer(PointerPhase::Down, e.CanvasToScreen({100.f, -200.f}));
    h.Step();
    e.Input().Pointer(PointerPhase::Up, e.CanvasToScreen({400.f, 400.f}));
    h.Step();
    EXPECT_EQ(clicks, 1);
    // A non-interactable button still takes the press but does not click.
    PointerLog& world = Target("world", e.ScreenToWorld(e.CanvasToScreen({100.f, -200.f})));
    // The world target lies right under the button, so a button that let the press through would
    // show up in its log.
    b.interactable = false;
    h.ClickCanvas({100.f, -200.f});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(world.events.empty());
}

TEST_F(InputTest, IgnoredControlsLetThePointerThrough) {
    struct Case {
        const char* name;
        // Plain function pointers are enough because the lambdas capture nothing. The group is two
        // levels above the button, with the holder between them, so its state has to work down
        // through the tree.
        void (*spoil)(Button&, Object& group);
    };
    const Case cases[] = {
        {"inactive object", [](Button& b, Object&) { b.GetObject().SetActive(false); }},
        {"inactive parent", [](Button&, Object& g) { g.SetActive(false); }},
        {"disabled button", [](Button& b, Object&) { b.SetEnabled(false); }},
        {"not a raycast target", [](Button& b, Object&) { b.raycastTarget = false; }},
        {"group blocks no raycasts", [](Button&, Object& g) { g.GetComponent<CanvasGroup>()->blocksRaycasts = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerLog& world = Target("world", {0.f, 0.f});
        Object& canvas = Canvas_();
        Object& group = e.CreateObject("group", &canvas);
        group.AddComponent<CanvasGroup>();
        int clicks = 0;
        Object& holder = e.CreateObject("holder", &group);
        Button& b = ButtonAt(holder, {0.f, 0.f}, clicks);
        c.spoil(b, group);
        h.Tap({0.f, 0.f});
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(world.events, Events({"down", "up"}));
        // Takes the button with it, whose listener refers to this case's own click counter, and
        // clears the way for the next case.
        e.Destroy(canvas);
        e.Destroy(world.GetObject());
    }
}

TEST_F(InputTest, TopmostControlWinsAmongOverlappingOnes) {
    int backClicks = 0, frontClicks = 0, laterClicks = 0, lowClicks = 0;
    // Created first but with the higher order, so the creation order alone would choose the wrong
    // button.
    Object& high = Canvas_(5);
    ButtonAt(high, {0.f, 0.f}, frontClicks);
    Object& low = Canvas_(1);  // created later but drawn below
    ButtonAt(low, {0.f, 0.f}, lowClicks);
    h.ClickCanvas({0.f, 0.f});
    EXPECT_EQ(frontClicks, 1);
    EXPECT_EQ(lowClicks, 0);
    // Same canvas: the one later in the tree is drawn on top.
    Object& same = Canvas_(9);
    ButtonAt(same, {500.f, 0.f}, backClicks);
    // The same place and size as the one before it, so the order in the tree alone decides. At x =
    // 500 they span 350 to 650, clear of the earlier buttons, which end at 150.
    ButtonAt(same, {500.f, 0.f}, laterClicks);
    h.ClickCanvas({500.f, 0.f});
    EXPECT_EQ(laterClicks, 1);
    EXPECT_EQ(backClicks, 0);
}

TEST_F(InputTest, ToggleFlipsOnClickAndReportsTheNewValue) {
    Object& canvas = Canvas_();
    Object& t = e.CreateObject("toggle", &canvas);
    auto& toggle = t.AddComponent<Toggle>();
    std::vector<bool> seen;
    toggle.onValueChanged.AddListener([&](bool v) { seen.push_back(v); });
    h.ClickCanvas({0.f, 0.f});
    h.ClickCanvas({0.f, 0.f});
    // The first click reports true, so the toggle starts off; the second brings it back.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    toggle.interactable = false;
    h.ClickCanvas({0.f, 0.f});
    EXPECT_EQ(seen.size(), 2u);
    // The ignored click leaves the value as it was, not just the listener uncalled.
    EXPECT_FALSE(toggle.IsOn());
}

TEST_F(InputTest, KeysAreSeenDuringTheFrameAfterTheyArrive) {
    // Arrives between frames and waits there: the press can be read once the next frame has run,
    // and the frame after that drops it.
    e.Input().KeyDown(static_cast<int>(Key::Escape));
    EXPECT_FALSE(e.Input().WasKeyPressed(static_cast<int>(Key::Escape)));
    h.Step();
    EXPECT_TRUE(e.Input().WasKeyPressed(static_cast<int>(Key::Escape)));
    EXPECT_FALSE(e.Input().WasKeyPressed(static_cast<int>(Key::Space)));
    h.Step();
    EXPECT_FALSE(e.Input().WasKeyPressed(static_cast<int>(Key::Escape)));
}

}  // namespace
