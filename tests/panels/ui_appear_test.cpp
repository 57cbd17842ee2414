/*
 * Drives one animated element through a headless engine and checks its alpha, scale, position,
 * rotation and event times frame by frame. Each test builds the element inactive with Make,
 * because switching it on is what starts the appear, then calls Show or Appear and steps the
 * clock. The fixture shares three times between its helpers and the tests: the moment of showing,
 * which StepTo counts from, and the moments the start and finish events last fired. Expected
 * values are worked out from linear easing, with tolerances of about a frame because a check can
 * only fall on a frame boundary.
 */
#include "shell/ui_appear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/headless/harness.h"

namespace {

using engine::Vec3;
using engine::headless::Harness;

constexpr float kFrame = Harness::kFrame;
// StepTo stops this much short of its goal, so rounding in the summed clock does not cost an extra
// frame.
constexpr float kEps = 1e-3f;

// Both directions default to linear easing, which lets the tests compute a midway value by simple
// proportion.
AppearAnim Anim(EAppearType type, Vec3 start, engine::Ease ease = engine::Ease::Linear) {
    AppearAnim a;
    a.appearType = type;
    a.startValue = start;
    a.ease = ease;
    a.closeEase = engine::Ease::Linear;
    return a;
}

// An element configured while inactive, then shown the way a scene shows it: its enable hook
// starts the appear. Times are read on the real clock.
class UIAppearTest : public ::testing::Test {
protected:
    void SetUp() override { h.Step(); }  // a frame has passed, so the frame time is known

    // The listeners write into the fixture, so a later appear overwrites the times of an earlier
    // one unless a test resets them.
    UIAppear& Make(float duration, bool fading, std::vector<AppearAnim> anims = {}, float delay = 0.f,
                   Vec3 pos = {10.f, 20.f, 0.f}) {
        engine::Object& o = h.GetEngine().CreateObject("Element");
        // Must come before the component is added: otherwise the enable hook would start an appear
        // before the fields below are set.
        o.SetActive(false);
        o.SetLocalPosition(pos);
        UIAppear& ui = o.AddComponent<UIAppear>();
        ui.duration = duration;
        ui.fading = fading;
        ui.appearDelay = delay;
        ui.anims = std::move(anims);
        ui.onStartEvt.AddListener([this] { started = Now(); });
        ui.onFinishEvt.AddListener([this] { finished = Now(); });
        return ui;
    }
    void Show(UIAppear& ui) {
        // Taken before activation because the start event can fire inside SetActive; with no delay
        // the two times are expected to be equal.
        shownAt = Now();
        ui.GetObject().SetActive(true);
    }
    float Now() const { return static_cast<float>(h.Time().unscaledTime); }
    static float Alpha(const UIAppear& ui) { return ui.canvasGroup->alpha; }
    // Steps until the real clock is at least `seconds` past the show.
    void StepTo(float seconds) {
        while (Now() < shownAt + seconds - kEps) h.Step();
    }

    Harness h;
    float shownAt = 0.f;
    // Empty means the event has not fired, which is how the tests tell a cancelled appear from a
    // finished one.
    std::optional<float> started, finished;
};

TEST_F(UIAppearTest, DefaultsShowOpaqueAtOnceAndFinishAfterDuration) {
    UIAppear& ui = Make(0.125f, false, {Anim(EAppearType::scale, {0.f, 0.f, 0.f})});
    Show(ui);
    ASSERT_NE(ui.canvasGroup, nullptr) << "the element is given a group alpha of its own";
    EXPECT_FLOAT_EQ(Alpha(ui), 1.f) << "without fading the alpha jumps to 1";
    EXPECT_EQ(ui.GetObject().LocalScale(), Vec3(0.f, 0.f, 0.f));
    ASSERT_TRUE(started.has_value());
    EXPECT_FLOAT_EQ(*started, shownAt) << "no delay: the tweens start with the appear";

    // The scale reaches its end on this step, but the finish event may come one frame later, hence
    // the extra step before it is checked.
    StepTo(0.125f);
    EXPECT_EQ(ui.GetObject().LocalScale(), Vec3(1.f, 1.f, 1.f));
    h.StepSeconds(kFrame);
    ASSERT_TRUE(finished.has_value());
    EXPECT_GE(*finished - shownAt, 0.125f - kEps);
    EXPECT_LE(*finished - shownAt, 0.125f + kFrame + kEps);
}

// The fade runs at double speed inside an unchanged phase: at 0.125 s of 0.5 s the alpha is near 2
// * 0.25 = 0.5, and it is full from 0.25 s on while the finish event still waits for 0.5 s.
TEST_F(UIAppearTest, FadingIsOpaqueHalfwayAndFinishesAfterTheWholeDuration) {
    UIAppear& ui = Make(0.5f, true);
    Show(ui);
    EXPECT_LT(Alpha(ui), 0.1f);
    StepTo(0.125f);
    EXPECT_NEAR(Alpha(ui), 0.55f, 0.06f) << "a quarter of the way: about half opaque";
    EXPECT_FALSE(finished.has_value());
    StepTo(0.26f);
    EXPECT_FLOAT_EQ(Alpha(ui), 1.f) << "twice the rate: opaque after half the duration";
    EXPECT_FALSE(finished.has_value()) << "the phase still lasts the whole duration";
    StepTo(0.5f + 2 * kFrame);
    ASSERT_TRUE(finished.has_value());
    EXPECT_NEAR(*finished - shownAt, 0.5f, kFrame + kEps);
}

// The delay comes on top of the duration: the start event is due at 0.3 s and the finish at 0.3 +
// 0.2 = 0.5 s.
TEST_F(UIAppearTest, DelayHoldsTheStartPoseAndPostponesTheStartEvent) {
    UIAppear& ui = Make(0.2f, false, {Anim(EAppearType::scale, {0.5f, 0.5f, 1.f})}, 0.3f);
    Show(ui);
    EXPECT_FLOAT_EQ(Alpha(ui), 0.f) << "invisible until the delay is over";
    StepTo(0.25f);
    EXPECT_FALSE(started.has_value());
    EXPECT_EQ(ui.GetObject().LocalScale(), Vec3(0.5f, 0.5f, 1.f));
    StepTo(0.3f + kFrame);
    ASSERT_TRUE(started.has_value());
    EXPECT_NEAR(*started - shownAt, 0.3f, kFrame + kEps);
    StepTo(0.5f + 2 * kFrame);
    ASSERT_TRUE(finished.has_value());
    EXPECT_NEAR(*finished - *started, 0.2f, kFrame + kEps);
    EXPECT_EQ(ui.GetObject().LocalScale(), Vec3(1.f, 1.f, 1.f));
}

// A move's start value is an offset from the rest position, unlike the scale and rotation values,
// which are absolute: 20 - 200 puts the element at y = -180. Halfway through it has risen 100, to
// -80.
TEST_F(UIAppearTest, MoveStartsBelowAndClosesBelowTheRestPosition) {
    UIAppear& ui = Make(0.2f, false, {Anim(EAppearType::move, {0.f, -200.f, 0.f})});
    ui.closeDuration = 0.2f;
    Show(ui);
    EXPECT_EQ(ui.originPos, Vec3(10.f, 20.f, 0.f)) << "the rest position is where it was created";
    EXPECT_EQ(ui.GetObject().LocalPosition(), Vec3(10.f, -180.f, 0.f));
    StepTo(0.1f);
    EXPECT_NEAR(ui.GetObject().LocalPosition().y, -80.f, 12.f) << "linear ease: halfway up";
    StepTo(0.25f);
    EXPECT_EQ(ui.GetObject().LocalPosition(), Vec3(10.f, 20.f, 0.f));

    // Closing without disabling keeps the element active at the end of its closing move; the 0.25
    // s step outlasts the 0.2 s close.
    ui.Close(nullptr, false, 0.f);
    h.StepSeconds(0.25f);
    EXPECT_EQ(ui.GetObject().LocalPosition(), Vec3(10.f, -180.f, 0.f));

    // A new rest position set from a 2D point takes z 0.
    ui.ChangePos({5.f, 7.f});
    EXPECT_EQ(ui.originPos, Vec3(5.f, 7.f, 0.f));
}

// From 340 to a rest angle of 0 the tween goes up through 350 to 360, so every midway angle lies
// between 340 and 360.
TEST_F(UIAppearTest, RotationTakesTheShortWayRound) {
    UIAppear& ui = Make(0.2f, false, {Anim(EAppearType::rotate, {0.f, 0.f, 340.f})});
    Show(ui);
    EXPECT_FLOAT_EQ(ui.GetObject().LocalEuler().z, 340.f);
    StepTo(0.1f);
    const float z = ui.GetObject().LocalEuler().z;
    EXPECT_TRUE(z > 340.f && z < 360.f) << "20 degrees forward, not 340 back: " << z;
    StepTo(0.25f);
    // The remainder makes 0 and 360 count as the same rest angle.
    EXPECT_NEAR(std::fmod(ui.GetObject().LocalEuler().z + 360.f, 360.f), 0.f, kEps);
}

// No frame is stepped between Close and the checks, so hiding, zeroing the alpha and calling back
// must all happen inside the call.
TEST_F(UIAppearTest, CloseWithoutFadingHidesAndCallsBackInTheSameFrame) {
    UIAppear& ui = Make(0.125f, false);
    Show(ui);
    h.StepSeconds(0.2f);
    int closed = 0;
    ui.Close([&] { ++closed; }, true, 0.f);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(ui.GetObject().ActiveSelf());
    EXPECT_FLOAT_EQ(Alpha(ui), 0.f);
}

// The closing delay and duration add up: 0.1 + 0.4 = 0.5 s. At 0.3 s the fade is 0.2 s into its
// 0.4 s, so the alpha is about one half.
TEST_F(UIAppearTest, FadingCloseWaitsItsDelayAndDuration) {
    UIAppear& ui = Make(0.125f, false);
    ui.fading = true;
    ui.closeDuration = 0.4f;
    Show(ui);
    h.StepSeconds(0.3f);
    ASSERT_FLOAT_EQ(Alpha(ui), 1.f);

    std::optional<float> closedAt;
    const float requested = Now();
    ui.Close([&] { closedAt = Now(); }, true, 0.1f);
    h.StepSeconds(0.09f);
    EXPECT_FLOAT_EQ(Alpha(ui), 1.f) << "nothing fades during the delay";
    h.StepSeconds(0.21f);
    EXPECT_NEAR(Alpha(ui), 0.5f, 0.1f);
    EXPECT_TRUE(ui.GetObject().ActiveSelf());
    h.StepSeconds(0.25f);
    ASSERT_TRUE(closedAt.has_value());
    EXPECT_NEAR(*closedAt - requested, 0.5f, 2 * kFrame + kEps);
    EXPECT_FALSE(ui.GetObject().ActiveSelf());
}

// The callback is dropped rather than run at once, so a caller must not count on it when the
// element may already be hidden.
TEST_F(UIAppearTest, CloseOfAnInactiveElementNeverCallsBack) {
    UIAppear& ui = Make(0.125f, false);
    int closed = 0;
    ui.Close([&] { ++closed; }, true, 0.f);
    h.StepSeconds(0.5f);
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(ui.GetObject().ActiveSelf());
}

// Close arrives at 0.1 s, inside the 0.3 s delay, so neither event has fired yet. The following
// second is longer than delay and duration together, giving any surviving routine time to show
// itself.
TEST_F(UIAppearTest, CloseCutsARunningAppearShort) {
    UIAppear& ui = Make(0.2f, false, {}, 0.3f);
    int appeared = 0;
    Show(ui);
    ui.Appear([&] { ++appeared; }, 0.f);
    h.StepSeconds(0.1f);
    ui.Close(nullptr, false, 0.f);
    h.StepSeconds(1.f);
    EXPECT_FALSE(started.has_value());
    EXPECT_FALSE(finished.has_value());
    EXPECT_EQ(appeared, 0);
    EXPECT_FLOAT_EQ(Alpha(ui), 0.f);
    EXPECT_TRUE(ui.GetObject().ActiveSelf()) << "not hidden without disable";
}

TEST_F(UIAppearTest, AppearCallbackRunsAfterItsDelay) {
    UIAppear& ui = Make(0.1f, false);
    Show(ui);
    h.StepSeconds(0.2f);
    // Show has already run one full appear and filled both times; they are cleared so the checks
    // measure the second one.
    started.reset();
    finished.reset();
    std::optional<float> calledAt;
    shownAt = Now();
    // The second argument delays the callback after the finish, not the appear itself: finish at
    // about 0.1 s, callback at about 0.4 s, both before the 0.45 s check.
    ui.Appear([&] { calledAt = Now(); }, 0.3f);
    StepTo(0.45f);
    ASSERT_TRUE(finished.has_value());
    ASSERT_TRUE(calledAt.has_value());
    EXPECT_NEAR(*calledAt - *finished, 0.3f, kFrame + kEps);
}

// Stops at 0.2 s of 0.5 s, when scale and alpha are both between their ends, so either a jump to
// the end or a reset would be noticed.
TEST_F(UIAppearTest, DisablingStopsTheRoutinesAndKillsTheTweens) {
    UIAppear& ui = Make(0.5f, true, {Anim(EAppearType::scale, {0.f, 0.f, 0.f})});
    Show(ui);
    h.StepSeconds(0.2f);
    const Vec3 scale = ui.GetObject().LocalScale();
    const float alpha = Alpha(ui);
    ASSERT_GT(scale.x, 0.f);
    ASSERT_LT(scale.x, 1.f);

    ui.GetObject().SetActive(false);
    EXPECT_FALSE(ui.anims[0].tweener.IsActive());
    // Longer than the whole duration, so a tween or routine still alive would have moved the
    // values or fired the finish event.
    h.StepSeconds(0.6f);
    EXPECT_EQ(ui.GetObject().LocalScale(), scale) << "a killed tween does not jump to its end";
    EXPECT_FLOAT_EQ(Alpha(ui), alpha);
    EXPECT_FALSE(finished.has_value());

    // Shown again, it replays the appear from its start pose.
    Show(ui);
    EXPECT_EQ(ui.GetObject().LocalScale(), Vec3(0.f, 0.f, 0.f));
    StepTo(0.5f + 2 * kFrame);
    EXPECT_TRUE(finished.has_value());
}

// Activating the element also triggers its enable hook, which starts an appear of its own; the
// caller's callback must survive that and run exactly once.
TEST_F(UIAppearTest, AppearActivatesAHiddenElementAndStillCallsBack) {
    UIAppear& ui = Make(0.1f, false);
    shownAt = Now();
    int appeared = 0;
    ui.Appear([&] { ++appeared; }, 0.f);
    EXPECT_TRUE(ui.GetObject().ActiveSelf());
    h.StepSeconds(0.3f);
    EXPECT_EQ(appeared, 1);
    EXPECT_FLOAT_EQ(Alpha(ui), 1.f);
}

// At 0.15 s of 0.4 s the progress is 0.375, before the jump at 0.5, and at 0.3 s it is 0.75, after
// it. A linear ease would give those same fractions as scales, well outside the 0.05 tolerance.
TEST_F(UIAppearTest, UnsetEaseFollowsTheCustomCurve) {
    AppearAnim a = Anim(EAppearType::scale, {0.f, 0.f, 0.f}, engine::Ease::Unset);
    // Stays at the start for the first half, then jumps: nothing like the default ease.
    a.appearAC =
        engine::Curve({{0.f, 0.f, 0.f, 0.f}, {0.5f, 0.f, 0.f, 0.f}, {0.51f, 1.f, 0.f, 0.f}, {1.f, 1.f, 0.f, 0.f}});
    UIAppear& ui = Make(0.4f, false, {a});
    Show(ui);
    StepTo(0.15f);
    EXPECT_NEAR(ui.GetObject().LocalScale().x, 0.f, 0.05f);
    StepTo(0.3f);
    EXPECT_NEAR(ui.GetObject().LocalScale().x, 1.f, 0.05f);
}

}  // namespace
