// Tweens and easing: exact end values, the easing formulas, custom curves, delays, unscaled
// time, completion, killing, rotation the short way and colour/alpha.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/easing.h"
#include "engine/media.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine_test_util.h"

namespace {
using namespace engine;

constexpr float kPi = 3.14159265358979f;

// ---------------------------------------------------------------- easing formulas

struct EaseCase {
    const char* name;
    Ease ease;
    float t;
    float expected;
};

class EaseTableTest : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseTableTest, MatchesItsFormula) {
    const EaseCase& c = GetParam();
    EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f);
}

// At 0.5 the bounce is in its second arc, which spans 1/2.75 to 2/2.75 (about 0.364 to 0.727) and
// has its lowest point, 0.75, at 1.5/2.75. The distance from there is about 0.0455, so the value
// is 7.5625 * 0.002066 + 0.75 = 0.765625. The InBounce row uses the mirror image, 1 - 0.765625 =
// 0.234375.
const float kOutBounceHalf = 7.5625f * (0.5f - 1.5f / 2.75f) * (0.5f - 1.5f / 2.75f) + 0.75f;

// Expected values are written out from the formulas, not taken from Evaluate. The in-out rows
// sample a quarter because at the half all of these eases give 0.5: InOutQuad at 0.25 is 2 *
// 0.0625 = 0.125. InBack at 0.5 is 0.25 * (1.35079 - 1.70158), about -0.088, so the Back rows lie
// outside 0 to 1. The last two rows fix that input outside 0 to 1 is clamped before the ease is
// applied.
INSTANTIATE_TEST_SUITE_P(
    Formulas, EaseTableTest,
    ::testing::Values(
        EaseCase{"Linear_half", Ease::Linear, 0.5f, 0.5f}, EaseCase{"Linear_quarter", Ease::Linear, 0.25f, 0.25f},
        EaseCase{"InQuad_half", Ease::InQuad, 0.5f, 0.25f}, EaseCase{"OutQuad_half", Ease::OutQuad, 0.5f, 0.75f},
        EaseCase{"InOutQuad_quarter", Ease::InOutQuad, 0.25f, 0.125f},
        EaseCase{"InOutQuad_threequarter", Ease::InOutQuad, 0.75f, 0.875f},
        EaseCase{"InCubic_half", Ease::InCubic, 0.5f, 0.125f}, EaseCase{"OutCubic_half", Ease::OutCubic, 0.5f, 0.875f},
        EaseCase{"InOutCubic_quarter", Ease::InOutCubic, 0.25f, 0.0625f},
        EaseCase{"InQuart_half", Ease::InQuart, 0.5f, 0.0625f},
        EaseCase{"OutQuart_half", Ease::OutQuart, 0.5f, 0.9375f},
        EaseCase{"InQuint_half", Ease::InQuint, 0.5f, 0.03125f},
        EaseCase{"OutQuint_half", Ease::OutQuint, 0.5f, 0.96875f},
        EaseCase{"InSine_half", Ease::InSine, 0.5f, 1.f - std::cos(kPi / 4.f)},
        EaseCase{"OutSine_half", Ease::OutSine, 0.5f, std::sin(kPi / 4.f)},
        EaseCase{"InOutSine_half", Ease::InOutSine, 0.5f, 0.5f},
        EaseCase{"InOutSine_quarter", Ease::InOutSine, 0.25f, 0.5f * (1.f - std::cos(kPi / 4.f))},
        EaseCase{"InExpo_half", Ease::InExpo, 0.5f, std::pow(2.f, -5.f)},
        EaseCase{"OutExpo_half", Ease::OutExpo, 0.5f, 1.f - std::pow(2.f, -5.f)},
        EaseCase{"InCirc_half", Ease::InCirc, 0.5f, 1.f - std::sqrt(0.75f)},
        EaseCase{"OutCirc_half", Ease::OutCirc, 0.5f, std::sqrt(0.75f)},
        EaseCase{"InBack_half", Ease::InBack, 0.5f, 0.25f * (2.70158f * 0.5f - 1.70158f)},
        EaseCase{"OutBack_half", Ease::OutBack, 0.5f, 1.f - 0.25f * (2.70158f * 0.5f - 1.70158f)},
        EaseCase{"OutBounce_half", Ease::OutBounce, 0.5f, kOutBounceHalf},
        EaseCase{"OutBounce_first_arc", Ease::OutBounce, 0.2f, 7.5625f * 0.04f},
        EaseCase{"InBounce_half", Ease::InBounce, 0.5f, 1.f - kOutBounceHalf},
        EaseCase{"Unset_is_OutQuad", Ease::Unset, 0.5f, 0.75f}, EaseCase{"below_zero_clamps", Ease::Linear, -0.5f, 0.f},
        EaseCase{"above_one_clamps", Ease::InQuad, 1.5f, 1.f}),
    [](const ::testing::TestParamInfo<EaseCase>& param) { return std::string(param.param.name); });

// Kept by hand: an ease that is not listed here is not covered by the sweep below. Unset is absent
// because it evaluates as OutQuad, which the table above checks.
const Ease kAllEases[] = {
    Ease::Linear,       Ease::InSine,  Ease::OutSine,  Ease::InOutSine,  Ease::InQuad,    Ease::OutQuad,
    Ease::InOutQuad,    Ease::InCubic, Ease::OutCubic, Ease::InOutCubic, Ease::InQuart,   Ease::OutQuart,
    Ease::InOutQuart,   Ease::InQuint, Ease::OutQuint, Ease::InOutQuint, Ease::InExpo,    Ease::OutExpo,
    Ease::InOutExpo,    Ease::InCirc,  Ease::OutCirc,  Ease::InOutCirc,  Ease::InElastic, Ease::OutElastic,
    Ease::InOutElastic, Ease::InBack,  Ease::OutBack,  Ease::InOutBack,  Ease::InBounce,  Ease::OutBounce,
    Ease::InOutBounce,
};

TEST(Easing, EveryEaseStartsAtZeroEndsAtOneAndIsContinuous) {
    for (Ease ease : kAllEases) {
        SCOPED_TRACE(static_cast<int>(ease));
        // The tolerance leaves room for exponential eases: 2^(10(t - 1)) is about 0.00098 at t =
        // 0, not exactly zero.
        EXPECT_NEAR(Evaluate(ease, 0.f), 0.f, 1e-3f);
        EXPECT_NEAR(Evaluate(ease, 1.f), 1.f, 1e-3f);
        // No jumps: neighbouring samples stay close (elastic swings hardest).
        float prev = Evaluate(ease, 0.f);
        // The limit of 0.05 per thousandth also has to admit the circular eases, which are
        // vertical at one end. InCirc covers sqrt(1 - 0.999 * 0.999), about 0.045, in its last
        // step, so a tighter limit or a coarser sampling would fail a correct ease.
        for (int i = 1; i <= 1000; ++i) {
            const float v = Evaluate(ease, static_cast<float>(i) / 1000.f);
            ASSERT_LT(std::fabs(v - prev), 0.05f) << "at " << i;
            prev = v;
        }
    }
}

TEST(Easing, InOutEasesAreSymmetricAboutTheMiddle) {
    for (Ease ease : {Ease::InOutSine, Ease::InOutQuad, Ease::InOutCubic, Ease::InOutQuart, Ease::InOutQuint,
                      Ease::InOutExpo, Ease::InOutCirc, Ease::InOutBack, Ease::InOutElastic, Ease::InOutBounce}) {
        SCOPED_TRACE(static_cast<int>(ease));
        EXPECT_NEAR(Evaluate(ease, 0.5f), 0.5f, 1e-4f);
        // Point symmetry about (0.5, 0.5) means that values at t and 1 - t add up to 1, as with
        // InOutQuad, where 0.25 gives 0.125 and 0.75 gives 0.875.
        for (float t : {0.1f, 0.2f, 0.3f, 0.4f}) EXPECT_NEAR(Evaluate(ease, t) + Evaluate(ease, 1.f - t), 1.f, 1e-4f);
    }
}

TEST(Easing, PlainEasesStayInRangeAndNeverGoBack) {
    // Back, elastic and bounce eases must stay off this list: the first two leave the range, and a
    // bounce falls back between its arcs.
    for (Ease ease : {Ease::Linear, Ease::InSine, Ease::OutSine, Ease::InOutSine, Ease::InQuad, Ease::OutQuad,
                      Ease::InOutQuad, Ease::InCubic, Ease::OutCubic, Ease::InQuart, Ease::OutQuint, Ease::InExpo,
                      Ease::OutExpo, Ease::InOutExpo, Ease::InCirc, Ease::OutCirc, Ease::InOutCirc}) {
        SCOPED_TRACE(static_cast<int>(ease));
        float prev = 0.f;
        for (int i = 0; i <= 200; ++i) {
            const float v = Evaluate(ease, static_cast<float>(i) / 200.f);
            // The small slack allows for float rounding between neighbouring samples where the
            // curve is nearly flat.
            ASSERT_GE(v, prev - 1e-6f);
            ASSERT_GE(v, 0.f);
            ASSERT_LE(v, 1.f + 1e-6f);
            prev = v;
        }
    }
}

TEST(Easing, BackAndElasticLeaveTheRangeOnTheirWay) {
    // Returns the largest or smallest of 1001 evenly spaced samples. The starting values of -10
    // and 10 lie beyond anything the eases reach, so the first sample always replaces them.
    auto extreme = [](Ease ease, bool max) {
        float best = max ? -10.f : 10.f;
        for (int i = 0; i <= 1000; ++i) {
            const float v = Evaluate(ease, static_cast<float>(i) / 1000.f);
            best = max ? std::max(best, v) : std::min(best, v);
        }
        return best;
    };
    // OutBack peaks about 10% past the end; InBack dips about 10% below the start.
    EXPECT_NEAR(extreme(Ease::OutBack, true), 1.1f, 0.01f);
    EXPECT_NEAR(extreme(Ease::InBack, false), -0.1f, 0.01f);
    EXPECT_GT(extreme(Ease::OutElastic, true), 1.2f);
    EXPECT_LT(extreme(Ease::InElastic, false), -0.2f);
    // InOutBack does both: it dips below the start in its first half and passes the end in its
    // second.
    EXPECT_GT(extreme(Ease::InOutBack, true), 1.f);
    EXPECT_LT(extreme(Ease::InOutBack, false), 0.f);
}

TEST(EasingCurve, HermiteKeysAndClampedEnds) {
    const Curve linear = Curve::Linear01();
    const Curve smooth = Curve::EaseInOut01();
    for (float t : {0.f, 0.25f, 0.5f, 0.75f, 1.f}) {
        EXPECT_NEAR(linear.Evaluate(t), t, 1e-5f);
        // At t = 0.25 this is 0.1875 - 0.03125 = 0.15625, well away from the 0.25 of the linear
        // curve.
        EXPECT_NEAR(smooth.Evaluate(t), 3 * t * t - 2 * t * t * t, 1e-5f);  // smoothstep
    }
    // Keys given out of order are sorted; outside the keys the end values hold.
    const Curve up({{1.f, 2.f, 0.f, 0.f}, {0.f, 1.f, 0.f, 0.f}});
    EXPECT_NEAR(up.Evaluate(-1.f), 1.f, 1e-6f);
    // With flat tangents at both keys the halfway value is the plain average, (1 + 2) / 2.
    EXPECT_NEAR(up.Evaluate(0.5f), 1.5f, 1e-6f);
    EXPECT_NEAR(up.Evaluate(3.f), 2.f, 1e-6f);
    EXPECT_NEAR(Curve().Evaluate(0.3f), 0.3f, 1e-6f) << "an empty curve is linear";
    // Two keys at the same time make a segment of zero length, where dividing by the length would
    // give infinity or NaN. The check asks only for a finite result and does not fix which of the
    // two values wins.
    const Curve twoSame({{0.5f, 1.f, 0.f, 0.f}, {0.5f, 3.f, 0.f, 0.f}});
    EXPECT_TRUE(std::isfinite(twoSame.Evaluate(0.5f)));
}

// ---------------------------------------------------------------- tweens on objects

class TweenTest : public ::testing::Test {
protected:
    // Must come before the engine reference and the object, which are initialised from it in this
    // order.
    headless::Harness h;
    Engine& e = h.GetEngine();
    Object& o = e.CreateObject("o");
};

TEST_F(TweenTest, ReachesTheExactEndValueOnTheFrameAtItsDuration) {
    o.SetLocalPosition({1.f, 2.f, 0.f});
    int completions = 0;
    TweenLocalPosition(o, {3.3f, -0.7f, 0.1f}, 0.5f).SetEase(Ease::OutBack).OnComplete([&] { ++completions; });
    // Half a second is 30 frames, so this stops one frame short.
    h.Step(29);
    EXPECT_NE(o.LocalPosition(), (Vec3{3.3f, -0.7f, 0.1f}));
    EXPECT_EQ(completions, 0);
    h.Step();
    // Compared without tolerance on purpose. Start plus difference times 1 need not give 3.3 back
    // in float arithmetic, so the end value has to be stored as it was given.
    EXPECT_EQ(o.LocalPosition(), (Vec3{3.3f, -0.7f, 0.1f})) << "exact, not merely close";
    EXPECT_EQ(completions, 1);
    h.Step(30);
    EXPECT_EQ(completions, 1) << "completion runs once";
    EXPECT_EQ(e.Tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, EveryKindOfTransformTweenEndsExactly) {
    Object& parent = e.CreateObject("parent");
    // The offset makes world and local positions differ: a world target of x = 12 under a parent
    // at 10 is a local x of 2. The world result is compared with a tolerance because it passes
    // through that conversion; the scale does not and must match exactly.
    parent.SetLocalPosition({10.f, 0.f, 0.f});
    Object& child = e.CreateObject("child", &parent);
    TweenPosition(child, {12.f, 5.f, 0.f}, 0.3f).SetEase(Ease::InOutElastic);
    TweenScale(o, {2.f, 0.5f, 1.f}, 0.3f).SetEase(Ease::OutBounce);
    h.StepSeconds(0.3f);
    EXPECT_NEAR(child.Position().x, 12.f, 1e-5f);
    EXPECT_NEAR(child.Position().y, 5.f, 1e-5f);
    EXPECT_NEAR(child.LocalPosition().x, 2.f, 1e-5f) << "a world tween moves the local position under the parent";
    EXPECT_EQ(o.LocalScale(), (Vec3{2.f, 0.5f, 1.f}));
}

TEST_F(TweenTest, LinearMidpointAndOutBackOvershootAlongTheWay) {
    Object& lin = e.CreateObject("lin");
    TweenLocalPosition(lin, {10.f, 0.f, 0.f}, 1.f).SetEase(Ease::Linear);
    TweenLocalPosition(o, {10.f, 0.f, 0.f}, 1.f).SetEase(Ease::OutBack);
    float peak = 0.f;
    for (int i = 0; i < 30; ++i) {
        h.Step();
        // The peak is sampled every frame since the overshoot is gone again by the end, where only
        // the final value can be seen. OutBack rises to about 1.1, so x gets near 11 and clears
        // the 10.5 asked for below.
        peak = std::max(peak, o.LocalPosition().x);
    }
    EXPECT_NEAR(lin.LocalPosition().x, 5.f, 1e-3f);
    for (int i = 0; i < 30; ++i) {
        h.Step();
        peak = std::max(peak, o.LocalPosition().x);
    }
    EXPECT_GT(peak, 10.5f) << "OutBack goes past the end before settling";
    EXPECT_EQ(o.LocalPosition().x, 10.f);
}

TEST_F(TweenTest, CustomCurveShapesTheProgressAndTheEndIsStillExact) {
    // Rises to the end by the middle and holds.
    const Curve early({{0.f, 0.f, 2.f, 2.f}, {0.5f, 1.f, 0.f, 0.f}, {1.f, 1.f, 0.f, 0.f}});
    // The later of SetEase and SetCurve wins. Half way through, the curve already gives 1 and so x
    // = 4, where InQuad would give 0.25 and x = 1.
    TweenLocalPosition(o, {4.f, 0.f, 0.f}, 1.f).SetEase(Ease::InQuad).SetCurve(early);
    h.Step(30);
    EXPECT_NEAR(o.LocalPosition().x, 4.f, 1e-3f) << "the curve, not InQuad, decides";
    h.Step(15);
    EXPECT_NEAR(o.LocalPosition().x, 4.f, 1e-3f);
    h.Step(15);
    EXPECT_EQ(o.LocalPosition().x, 4.f);
    // SetEase after SetCurve takes the ease back.
    o.SetLocalPosition({});
    TweenLocalPosition(o, {4.f, 0.f, 0.f}, 1.f).SetCurve(early).SetEase(Ease::Linear);
    // At the half, Linear gives x = 2 and the curve would give 4, so the check shows which of them
    // is in force.
    h.Step(30);
    EXPECT_NEAR(o.LocalPosition().x, 2.f, 1e-3f);
}

TEST_F(TweenTest, DelayHoldsTheStartAndReadsTheValueWhenItBegins) {
    TweenLocalPosition(o, {6.f, 0.f, 0.f}, 0.5f).SetEase(Ease::Linear).SetDelay(0.5f);
    h.Step(10);
    EXPECT_EQ(o.LocalPosition().x, 0.f) << "nothing moves during the delay";
    o.SetLocalPosition({2.f, 0.f, 0.f});  // moved by someone else meanwhile
    // With the 10 steps above this makes 30 frames, exactly the 0.5 s of delay; the movement
    // itself takes the next 30.
    h.Step(20);                           // delay over
    EXPECT_NEAR(o.LocalPosition().x, 2.f, 1e-3f) << "starts from where the object is when the delay ends";
    h.Step(15);
    // Half way from 2 to 6. Had the start been read when the tween was made, at x = 0, this would
    // be 3.
    EXPECT_NEAR(o.LocalPosition().x, 4.f, 1e-3f);
    h.Step(15);
    EXPECT_EQ(o.LocalPosition().x, 6.f);
}

TEST_F(TweenTest, UnscaledTweenRunsOnRealTime) {
    int done = 0;
    TweenScale(o, {3.f, 3.f, 3.f}, 0.25f).SetUnscaled().SetEase(Ease::Linear).OnComplete([&] { ++done; });
    // The harness moves the real clock along with each step, so 0.25 s of real time is 15 default
    // steps and 14 are one short.
    h.Step(14);
    EXPECT_EQ(done, 0);
    h.Step();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(o.LocalScale(), (Vec3{3.f, 3.f, 3.f}));
}

TEST_F(TweenTest, TweenMadeDuringAFrameCountsFromThatFrame) {
    // The game starts most tweens from Update, input handlers and routines, all of which run
    // before the tween step of the frame.
    struct Starter : Component {
        bool go = false;
        // Starts at -1, a value the object never has, so the check for 0 fails if LateUpdate never
        // took its reading.
        float seenAfterOwnFrame = -1.f;
        std::uint64_t madeIn = 0;
        void Update() override {
            if (!go) return;
            go = false;
            madeIn = GetEngine().Time().frameCount;
            TweenLocalPosition(GetObject(), {1.f, 0.f, 0.f}, 0.5f).SetEase(Ease::Linear);
        }
        void LateUpdate() override {
            // Reads only in the frame that made the tween; later frames leave the recorded value
            // alone.
            if (madeIn == GetEngine().Time().frameCount) seenAfterOwnFrame = GetObject().LocalPosition().x;
        }
    };
    auto& s = o.AddComponent<Starter>();
    h.Step(5);
    s.go = true;
    h.Step();
    EXPECT_EQ(s.seenAfterOwnFrame, 0.f) << "not advanced in the frame that made it";
    // The tween is made in frame 6 and first advances in frame 7, so these 15 steps are exactly
    // half of its 30 frames. Counting frame 6 as well would bring every check below one frame
    // forward.
    h.Step(15);
    EXPECT_NEAR(o.LocalPosition().x, 0.5f, 1e-3f);
    h.Step(14);
    EXPECT_LT(o.LocalPosition().x, 1.f) << "29 frames are short of 0.5 s";
    h.Step();
    EXPECT_EQ(o.LocalPosition().x, 1.f);
}

TEST_F(TweenTest, KillStopsWithoutCompletingAndKillCompleteJumpsToTheEnd) {
    int plain = 0, completed = 0;
    Object& other = e.CreateObject("other");
    // The setters can be chained and the result kept as a handle, which is how the tween is
    // stopped later.
    TweenHandle a = TweenLocalPosition(o, {10.f, 0.f, 0.f}, 1.f).SetEase(Ease::Linear).OnComplete([&] { ++plain; });
    TweenHandle b = TweenLocalPosition(other, {10.f, 0.f, 0.f}, 1.f).OnComplete([&] { ++completed; });
    h.Step(30);
    EXPECT_TRUE(a.IsActive());
    a.Kill();
    // Completing by hand writes the end value and runs the callback inside this call; the checks
    // below see both without another step.
    b.Kill(/*complete=*/true);
    EXPECT_FALSE(a.IsActive());
    EXPECT_FALSE(b.IsActive());
    EXPECT_NEAR(o.LocalPosition().x, 5.f, 1e-3f) << "left where it was";
    EXPECT_EQ(other.LocalPosition().x, 10.f);
    EXPECT_EQ(completed, 1);
    // Runs well past the time both tweens would have ended by themselves, so a killed tween that
    // was still being advanced would move the object or complete again.
    h.Step(60);
    EXPECT_NEAR(o.LocalPosition().x, 5.f, 1e-3f);
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(completed, 1);
    // Killing again, or a default handle, does nothing.
    b.Kill(true);
    a.Kill(true);
    TweenHandle().Kill(true);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(plain, 0);
}

TEST_F(TweenTest, KillCompleteBeforeTheFirstFrameStillEndsExactly) {
    int done = 0;
    // No frame has run, so the tween has not advanced even once. Kill must still apply the end
    // value and the callback, and may not rely on an earlier step.
    TweenLocalPosition(o, {7.f, 7.f, 0.f}, 2.f).OnComplete([&] { ++done; }).Kill(true);
    EXPECT_EQ(o.LocalPosition(), (Vec3{7.f, 7.f, 0.f}));
    EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, TweenDiesWithItsTarget) {
    Object& doomed = e.CreateObject("doomed");
    int done = 0;
    TweenHandle t = TweenLocalPosition(doomed, {1.f, 0.f, 0.f}, 0.5f).OnComplete([&] { ++done; });
    h.Step(5);
    e.Destroy(doomed);
    // Goes far beyond the tween's 0.5 s, so a completion that still fired for the destroyed target
    // would be counted. The handle stays usable after the target is gone and merely reports
    // inactive.
    h.Step(60);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(done, 0);
    t.Kill(true);
    EXPECT_EQ(done, 0) << "nothing to complete on a destroyed target";
}

TEST_F(TweenTest, CompletionMayStartTheNextTween) {
    int stage = 0;
    TweenLocalPosition(o, {1.f, 0.f, 0.f}, 0.1f).OnComplete([&] {
        stage = 1;
        TweenLocalPosition(o, {1.f, 5.f, 0.f}, 0.1f).OnComplete([&] { stage = 2; });
        // Many more so the list has to grow while it is walked.
        for (int i = 0; i < 64; ++i) TweenScale(o, {2.f, 2.f, 2.f}, 1.f);
    });
    h.StepSeconds(0.1f);
    EXPECT_EQ(stage, 1);
    EXPECT_EQ(o.LocalPosition().y, 0.f) << "the chained tween starts on the next frame";
    // The first tween ends in frame 6 and its callback makes the second, which first advances in
    // frame 7. It therefore gets its full six frames and ends exactly here, in frame 12.
    h.StepSeconds(0.1f);
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(o.LocalPosition(), (Vec3{1.f, 5.f, 0.f}));
}

struct RotationCase {
    const char* name;
    float from, to;
    float midway;  // value after half the duration (linear)
};

class TweenRotationTest : public TweenTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(TweenRotationTest, TurnsTheShortWayAndEndsOnTheAskedAngle) {
    const RotationCase& c = GetParam();
    o.SetLocalEuler({0.f, 0.f, c.from});
    TweenLocalRotation(o, {0.f, 0.f, c.to}, 1.f).SetEase(Ease::Linear);
    h.Step(30);
    // Compares the raw number and not the direction: going from 350 up to 10 must read 360 here,
    // so an angle wrapped back to 0 would fail.
    EXPECT_NEAR(o.LocalEuler().z, c.midway, 1e-2f);
    h.Step(30);
    // The last frame stores the angle as it was asked for. From 350 to 10 the turn climbs towards
    // 370, and the end still reads 10.
    EXPECT_EQ(o.LocalEuler().z, c.to);
}

// The difference is brought to the short way round, then halved. From 0 to 270 is a turn of -90,
// so midway is -45; from 10 to 350 it is -20, so midway is 0. Two cases sit on the edge: a
// difference of exactly 180 goes up, and 360 comes out as no turn, though the end still reads 360.
INSTANTIATE_TEST_SUITE_P(Angles, TweenRotationTest,
                         ::testing::Values(RotationCase{"across_zero_up", 350.f, 10.f, 360.f},
                                           RotationCase{"across_zero_down", 10.f, 350.f, 0.f},
                                           RotationCase{"plain_quarter", 0.f, 90.f, 45.f},
                                           RotationCase{"half_turn_goes_up", -90.f, 90.f, 0.f},
                                           RotationCase{"three_quarters_is_minus_one", 0.f, 270.f, -45.f},
                                           RotationCase{"full_turn_is_none", 0.f, 360.f, 0.f}),
                         [](const ::testing::TestParamInfo<RotationCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(TweenTest, ColourAndAlpha) {
    auto& sprite = o.AddComponent<SpriteRenderer>();
    sprite.color = {1.f, 0.f, 0.f, 1.f};
    auto& image = o.AddComponent<Image>();
    image.color = {0.2f, 0.4f, 0.6f, 1.f};
    TweenColor(sprite, Color{0.f, 1.f, 0.5f, 0.f}, 0.5f).SetEase(Ease::Linear);
    TweenAlpha(image, 0.f, 0.5f).SetEase(Ease::Linear);
    // Half of the 30 frames. Each channel moves by itself: red from 1 to 0 and green from 0 to 1
    // meet at 0.5, while blue goes from 0 to 0.5 and stands at 0.25.
    h.Step(15);
    EXPECT_NEAR(sprite.color.r, 0.5f, 1e-3f);
    EXPECT_NEAR(sprite.color.g, 0.5f, 1e-3f);
    EXPECT_NEAR(sprite.color.b, 0.25f, 1e-3f);
    EXPECT_NEAR(sprite.color.a, 0.5f, 1e-3f);
    EXPECT_NEAR(image.color.a, 0.5f, 1e-3f);
    EXPECT_EQ(image.color.r, 0.2f) << "an alpha tween leaves the colour alone";
    h.Step(15);
    EXPECT_EQ(sprite.color, (Color{0.f, 1.f, 0.5f, 0.f}));
    EXPECT_EQ(image.color, (Color{0.2f, 0.4f, 0.6f, 0.f}));
}

TEST_F(TweenTest, FloatTweenThroughGetterAndSetter) {
    auto& owner = o.AddComponent<Image>();
    // Getter and setter both hold this local by reference, so it must live until the tween is
    // over, which the 30 steps below ensure. The Image is passed as the owner only; its own fields
    // are not what is tweened.
    float value = 2.f;
    TweenFloat(
        owner, [&] { return value; }, [&](float v) { value = v; }, -2.f, 0.5f)
        .SetEase(Ease::Linear);
    h.Step(15);
    // Half way from 2 to -2.
    EXPECT_NEAR(value, 0.f, 1e-3f);
    h.Step(15);
    EXPECT_EQ(value, -2.f);
}

TEST_F(TweenTest, ZeroDurationEndsOnTheNextFrame) {
    int done = 0;
    TweenLocalPosition(o, {1.f, 1.f, 0.f}, 0.f).OnComplete([&] { ++done; });
    // A negative duration is treated like zero.
    TweenLocalPosition(e.CreateObject("neg"), {1.f, 1.f, 0.f}, -1.f).OnComplete([&] { ++done; });
    // Even with no duration nothing completes inside the call that makes the tween; both callbacks
    // wait for the next step.
    EXPECT_EQ(done, 0);
    h.Step();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(o.LocalPosition(), (Vec3{1.f, 1.f, 0.f}));
}

}  // namespace
