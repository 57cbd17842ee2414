// The small services of the engine: clocks, the seeded generator, callback lists, log
// capture, the UI facades' values and audio source playback.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/callback_list.h"
#include "engine/log.h"
#include "engine/media.h"
#include "engine/random.h"
#include "engine/ui.h"
#include "engine_test_util.h"
#include "shell/extension.h"

namespace {
using namespace engine;

// ---------------------------------------------------------------- clock

TEST(Clock, AdvancesScaledAndRealTimeAndCountsFrames) {
    headless::Harness h;
    EXPECT_EQ(h.Time().frameCount, 0u);
    EXPECT_EQ(h.Time().time, 0.0);
    // Three steps of 0.1 s and one of 0.5 s make 4 frames and 0.8 s. deltaTime is the length of
    // the latest step alone, hence 0.5 below and not an average.
    h.Step(3, 0.1f);
    h.Step(1, 0.5f);
    const Clock& c = h.Time();
    EXPECT_EQ(c.frameCount, 4u);
    EXPECT_NEAR(c.time, 0.8, 1e-6);
    EXPECT_NEAR(c.unscaledTime, 0.8, 1e-6);
    EXPECT_EQ(c.deltaTime, 0.5f);
    EXPECT_EQ(c.unscaledDeltaTime, 0.5f);
    // One second at the harness's default step adds 60 frames, so the count goes from 4 to 64 and
    // the time from 0.8 to 1.8.
    h.StepSeconds(1.f);
    EXPECT_EQ(c.frameCount, 64u);
    EXPECT_NEAR(c.time, 1.8, 1e-5);
    // The clocks seen from inside a frame are that frame's.
    struct Reader : Component {
        double seen = -1;
        std::uint64_t frame = 0;
        void Update() override {
            seen = GetEngine().Time().time;
            frame = GetEngine().Time().frameCount;
        }
    };
    auto& r = h.GetEngine().CreateObject("r").AddComponent<Reader>();
    // The clock moves on before the components update: Update already reads 1.8 + 0.25 = 2.05 s
    // and frame 65, not the values the frame started from.
    h.Step(1, 0.25f);
    EXPECT_NEAR(r.seen, 2.05, 1e-5);
    EXPECT_EQ(r.frame, 65u);
}

// ---------------------------------------------------------------- random

TEST(RandomRange, IntegerRangeExcludesItsUpperBound) {
    Random r(7);
    struct Case {
        int lo, hi;
    };
    // The pairs at INT_MIN and INT_MAX catch arithmetic that overflows near the limits of int; {5,
    // 6} leaves 5 as its one possible value.
    for (const Case c :
         {Case{0, 3}, Case{-3, 3}, Case{5, 6}, Case{0, 100}, Case{INT_MIN, INT_MIN + 2}, Case{INT_MAX - 2, INT_MAX}}) {
        SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
        // A set keeps each value once, so its size is the number of different values drawn.
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            const int v = r.Range(c.lo, c.hi);
            ASSERT_GE(v, c.lo);
            ASSERT_LT(v, c.hi);
            seen.insert(v);
        }
        // Widened before the subtraction, because hi - lo can exceed int for a case that spans
        // most of its range.
        const long long width = static_cast<long long>(c.hi) - c.lo;
        // Full coverage is asked of the narrow ranges alone. With 2000 draws over at most 6 values
        // a miss is next to impossible; {0, 100} has just its bounds checked.
        if (width <= 10) {
            EXPECT_EQ(static_cast<long long>(seen.size()), width) << "every value turns up";
        }
    }
    // An empty or reversed range gives its lower bound.
    EXPECT_EQ(r.Range(5, 5), 5);
    // The lower bound means the first argument, not the smaller of the two: the result is 5, not
    // 2.
    EXPECT_EQ(r.Range(5, 2), 5);
}

TEST(RandomRange, RealRangeStaysWithinBothBounds) {
    Random r(11);
    // Each extreme starts beyond the opposite end of the range, so the first draw replaces both.
    float lo = 10.f, hi = -10.f;
    for (int i = 0; i < 20000; ++i) {
        const float v = r.Range(-2.5f, 2.5f);
        ASSERT_GE(v, -2.5f);
        ASSERT_LE(v, 2.5f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        // Value() draws from the same generator between the Range calls. Both of its ends are
        // allowed, so callers must be ready for exactly 1.
        const float u = r.Value();
        ASSERT_GE(u, 0.f);
        ASSERT_LE(u, 1.f);
    }
    // The draws must also reach the edges. The outer 0.1 at each end is 2% of the 5-wide range,
    // about 400 of 20000 even draws.
    EXPECT_LT(lo, -2.4f);
    EXPECT_GT(hi, 2.4f);
    EXPECT_EQ(r.Range(1.5f, 1.5f), 1.5f);
    // As with integers, a reversed range gives its first argument.
    EXPECT_EQ(r.Range(2.f, 1.f), 2.f);
}

TEST(RandomRange, SameSeedSameSequence) {
    Random a(42), b(42), c(43);
    std::vector<int> sa, sb, sc;
    for (int i = 0; i < 50; ++i) {
        sa.push_back(a.Range(0, 1000));
        sb.push_back(b.Range(0, 1000));
        sc.push_back(c.Range(0, 1000));
        // Real draws are mixed in to show that both kinds follow from the seed. a and b make the
        // same calls in the same order, which is what keeps them in step.
        EXPECT_EQ(a.Range(0.f, 1.f), b.Range(0.f, 1.f));
    }
    EXPECT_EQ(sa, sb);
    EXPECT_NE(sa, sc);
    // By now a has made 100 draws; seeding puts it back at the start, so its next integer equals
    // the first one b gave.
    a.Seed(42);
    EXPECT_EQ(a.Range(0, 1000), sb.front()) << "reseeding restarts the sequence";
}

TEST(RandomRange, HarnessSeedsTheSharedGenerator) {
    std::vector<int> first, second;
    // The two harnesses live one after the other and use the one generator behind Rand(). Without
    // reseeding on construction, the second round would carry on where the first stopped.
    for (auto* out : {&first, &second}) {
        headless::HarnessOptions options;
        options.seed = 99;
        headless::Harness h(std::move(options));
        // The wide range makes it practically impossible for 20 draws to match by chance.
        for (int i = 0; i < 20; ++i) out->push_back(Rand().Range(0, 1 << 20));
    }
    EXPECT_EQ(first, second);
}

// ---------------------------------------------------------------- callback lists

TEST(CallbackLists, InvokeListenersInOrderAndSkipNone) {
    std::string order;
    CallbackList list;
    EXPECT_FALSE(list.HasListeners());
    list.AddListener([&] { order += "a"; });
    list.AddListener(nullptr);  // an empty slot is skipped
    list.AddListener([&] { order += "b"; });
    list.Invoke();
    list.Invoke();
    EXPECT_EQ(order, "abab");
    // The empty slot is still counted, although Invoke passes over it: Count() is the number of
    // slots, not of calls an invoke will make.
    EXPECT_EQ(list.Count(), 3u);
    list.RemoveAllListeners();
    list.Invoke();
    EXPECT_EQ(order, "abab");

    // The cast gives the null a type, so this call passes a raw pointer and the next an empty
    // shared one. Both must do nothing.
    InvokeIfAny(static_cast<const CallbackList*>(nullptr));
    InvokeIfAny(CallbackListPtr{});
    int shared = 0;
    CallbackListPtr ptr = MakeCallbacks([&] { ++shared; });
    InvokeIfAny(ptr);
    InvokeIfAny(ptr.get());
    // One call through the shared pointer and one through the raw pointer reach the same list.
    EXPECT_EQ(shared, 2);
}

TEST(CallbackLists, ListenerAddedWhileInvokingRunsFromTheNextInvoke) {
    Event<int> ev;
    std::vector<int> seen;
    ev.AddListener([&](int v) {
        seen.push_back(v);
        // The size check adds the second listener once only. Invoke(1) records 1 and adds it;
        // Invoke(2) records 2, and then the new listener records 2 * 10 = 20.
        if (seen.size() == 1) ev.AddListener([&](int w) { seen.push_back(w * 10); });
    });
    ev.Invoke(1);
    EXPECT_EQ(seen, (std::vector<int>{1}));
    ev.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 20}));
}

TEST(CallbackLists, ListenerMayClearTheListItIsCalledFrom) {
    CallbackList list;
    int calls = 0;
    list.AddListener([&] {
        ++calls;
        // This drops the running listener as well as the one after it, so the list must keep both
        // alive until the invoke ends.
        list.RemoveAllListeners();
    });
    list.AddListener([&] { ++calls; });
    list.Invoke();
    EXPECT_EQ(calls, 2) << "the running invoke finishes with the listeners it started with";
    list.Invoke();
    EXPECT_EQ(calls, 2);
}

TEST(CallbackLists, ListenersMayChangeOrDropTheListWhileItRuns) {
    // Added then cleared within one invoke: the clear takes the addition with it, and what is
    // added after the clear stays.
    CallbackList list;
    std::string order;
    list.AddListener([&] {
        order += "a";
        list.AddListener([&] { order += "lost"; });
        list.RemoveAllListeners();
        list.AddListener([&] { order += "c"; });
        // The two original listeners and the "lost" one are gone from the count, though the
        // running invoke still has "b" to call.
        EXPECT_EQ(list.Count(), 1u);
    });
    list.AddListener([&] { order += "b"; });
    // The first invoke gives "ab" from the listeners it started with. The second finds just the
    // one added after the clear and appends "c".
    list.Invoke();
    list.Invoke();
    EXPECT_EQ(order, "abc");

    // A listener nested in an invoke of the same list sees the same listeners.
    Event<int> nested;
    std::vector<int> seen;
    nested.AddListener([&](int depth) {
        seen.push_back(depth);
        // The depth limit ends the recursion: 0 calls 1, 1 calls 2, and 2 calls nothing.
        if (depth < 2) nested.Invoke(depth + 1);
    });
    nested.Invoke(0);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));

    // The last holder of a shared list lets go of it from inside: the rest is not run and
    // nothing is touched afterwards (the sanitizers watch this).
    CallbackListPtr holder = std::make_shared<CallbackList>();
    int after = 0;
    holder->AddListener([&] { holder.reset(); });
    holder->AddListener([&] { ++after; });
    CallbackList* raw = holder.get();
    // Called through the raw pointer, the invoke adds no owner. The reset in the first listener
    // therefore destroys the list in the middle of its own Invoke, which must then stop without
    // reading its members.
    raw->Invoke();
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(after, 0);
    // Through InvokeIfAny the list is held for the call: every listener runs.
    holder = std::make_shared<CallbackList>();
    holder->AddListener([&] { holder.reset(); });
    holder->AddListener([&] { ++after; });
    InvokeIfAny(holder);
    EXPECT_EQ(after, 1);
}

// ---------------------------------------------------------------- log

TEST(Log, CapturesNestAndStopWhenGone) {
    // The switch belongs to no object and would outlast the test, so the last line turns it back
    // on for the tests that follow.
    SetLogToStderr(false);
    LogCapture outer;
    LogLine("first line");
    {
        // An inner capture does not take lines away from the outer one: the second line lands in
        // both, and after this scope ends the outer goes on alone.
        LogCapture inner;
        LogLine("=====Second line=====");
        EXPECT_EQ(inner.Lines(), (std::vector<std::string>{"=====Second line====="}));
    }
    LogLine("third");
    EXPECT_EQ(outer.Lines(), (std::vector<std::string>{"first line", "=====Second line=====", "third"}));
    EXPECT_TRUE(outer.Contains("Second"));
    EXPECT_FALSE(outer.Contains("fourth"));
    // Matching is by substring: "first line" and "=====Second line=====" hold "line" and "third"
    // does not, which gives 2.
    EXPECT_EQ(outer.Count("line"), 2);
    outer.Clear();
    EXPECT_TRUE(outer.Lines().empty());
    SetLogToStderr(true);
}

TEST(Log, HarnessCapturesTheEnginesLines) {
    headless::Harness h;
    // No scene has been registered under 42, so the load changes nothing but the log.
    h.GetEngine().LoadScene(42);
    EXPECT_EQ(h.Log().Count("Scene 42 is not registered; load ignored"), 1);
}

// ---------------------------------------------------------------- UI facades

class UiFacadeTest : public ::testing::Test {
protected:
    headless::Harness h;
    // Bound from h, so h must stay declared above it: members are initialised in the order of
    // declaration.
    Engine& e = h.GetEngine();
};

TEST_F(UiFacadeTest, ToggleRaisesItsEventOnlyOnAChange) {
    auto& t = e.CreateObject("t").AddComponent<Toggle>();
    std::vector<bool> seen;
    t.onValueChanged.AddListener([&](bool v) { seen.push_back(v); });
    t.SetIsOn(false);  // already off
    EXPECT_TRUE(seen.empty());
    t.SetIsOn(true);
    t.SetIsOn(true);
    EXPECT_EQ(seen, (std::vector<bool>{true}));
    // The value changes silently. The SetIsOn(true) after it is then a real change again and
    // raises the event a second time.
    t.SetIsOnWithoutNotify(false);
    EXPECT_FALSE(t.IsOn());
    EXPECT_EQ(seen.size(), 1u);
    t.SetIsOn(true);
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
}

TEST_F(UiFacadeTest, ImageFillAmountIsKeptBetweenZeroAndOne) {
    auto& img = e.CreateObject("img").AddComponent<Image>();
    struct Case {
        float in, out;
    };
    // NaN needs its own case because every comparison with it is false, so a clamp made of plain
    // comparisons could let it through. Here it has to become 0.
    for (const Case c :
         {Case{0.25f, 0.25f}, Case{0.f, 0.f}, Case{1.f, 1.f}, Case{-0.5f, 0.f}, Case{1.5f, 1.f},
          Case{std::numeric_limits<float>::quiet_NaN(), 0.f}, Case{std::numeric_limits<float>::infinity(), 1.f}}) {
        SCOPED_TRACE(c.in);
        img.SetFillAmount(c.in);
        EXPECT_EQ(img.fillAmount, c.out);
        EXPECT_EQ(img.FillAmount(), c.out);
    }
    // The field is public, so a write can bypass the clamp in SetFillAmount. FillAmount() clamps
    // again on reading and turns 3 into 1.
    img.fillAmount = 3.f;  // written directly
    EXPECT_EQ(img.FillAmount(), 1.f) << "what is drawn stays in range";
}

TEST_F(UiFacadeTest, EffectiveAlphaIsTheProductOfGroupsUpToTheCanvas) {
    Object& above = e.CreateObject("above");
    above.AddComponent<CanvasGroup>().alpha = 0.1f;  // above the canvas: not counted
    Object& canvas = e.CreateObject("canvas", &above);
    canvas.AddComponent<Canvas>();
    canvas.AddComponent<CanvasGroup>().alpha = 0.8f;
    Object& panel = e.CreateObject("panel", &canvas);
    panel.AddComponent<CanvasGroup>().alpha = 0.5f;
    Object& plain = e.CreateObject("plain", &panel);
    Object& leaf = e.CreateObject("leaf", &plain);
    auto& leafGroup = leaf.AddComponent<CanvasGroup>();
    leafGroup.alpha = 0.25f;
    EXPECT_FLOAT_EQ(EffectiveAlpha(leaf), 0.8f * 0.5f * 0.25f);
    // An object without a group of its own adds no factor: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(EffectiveAlpha(plain), 0.4f);
    EXPECT_FLOAT_EQ(EffectiveAlpha(canvas), 0.8f);
    leafGroup.SetEnabled(false);
    EXPECT_FLOAT_EQ(EffectiveAlpha(leaf), 0.4f) << "a disabled group does not count";
    // With neither a group nor a canvas above it, the product is empty and stays 1.
    EXPECT_FLOAT_EQ(EffectiveAlpha(e.CreateObject("loose")), 1.f);
    EXPECT_TRUE(AcceptsInput(leaf));
    // The refusal works downwards only: the leaf lies under the panel and loses input, while the
    // canvas above it keeps its own.
    panel.GetComponent<CanvasGroup>()->blocksRaycasts = false;
    EXPECT_FALSE(AcceptsInput(leaf));
    EXPECT_TRUE(AcceptsInput(canvas));
}

// ---------------------------------------------------------------- audio

class AudioTest : public ::testing::Test {
protected:
    headless::Harness h;
    Engine& e = h.GetEngine();
    // The lambda is called on the spot, so that the clip is complete before any test body runs.
    AudioClip clip = [] {
        AudioClip c;
        c.name = "beep";
        c.length = 0.5f;
        return c;
    }();
    AudioSource& src = e.CreateObject("src").AddComponent<AudioSource>();
};

TEST_F(AudioTest, PlaysForTheClipsLength) {
    src.clip = &clip;
    src.Play();
    EXPECT_TRUE(src.IsPlaying());
    EXPECT_EQ(src.PlayCount(), 1u);
    // 29 frames are 0.483 s, just inside the 0.5 s clip, and 31 are 0.517 s, just past it. Frame
    // 30 would fall on the end itself, where rounding decides.
    h.Step(29);
    EXPECT_TRUE(src.IsPlaying());
    EXPECT_NEAR(src.PlayTime(), 29.f / 60.f, 1e-4f);
    h.Step(2);
    EXPECT_FALSE(src.IsPlaying());
    src.Play();
    src.Stop();
    EXPECT_FALSE(src.IsPlaying());
    // Starts are counted, not completed plays: the one stopped at once still makes it 2.
    EXPECT_EQ(src.PlayCount(), 2u);
}

TEST_F(AudioTest, DelayedStartCountsAsPlayingAndAddsTheDelay) {
    src.clip = &clip;
    src.PlayDelayed(0.25f);
    EXPECT_TRUE(src.IsPlaying());
    EXPECT_TRUE(src.InDelay());
    // 14 frames are 0.233 s, inside the 0.25 s delay; 16 are 0.267 s, beyond it. PlayTime stays at
    // 0 until the delay is over.
    h.Step(14);
    EXPECT_TRUE(src.InDelay());
    EXPECT_EQ(src.PlayTime(), 0.f);
    h.Step(2);
    EXPECT_FALSE(src.InDelay());
    EXPECT_TRUE(src.IsPlaying());
    h.Step(28);  // 0.73 s in: 0.48 s of the clip
    EXPECT_TRUE(src.IsPlaying());
    // 46 frames are 0.767 s; less the delay that is 0.517 s, past the end of the clip.
    h.Step(2);
    EXPECT_FALSE(src.IsPlaying());
    // A negative delay counts as none.
    src.PlayDelayed(-1.f);
    EXPECT_FALSE(src.InDelay());
}

TEST_F(AudioTest, LoopKeepsPlayingAndNoClipNeverPlays) {
    // No clip has been set yet, so this call neither plays nor counts as a start.
    src.Play();
    EXPECT_FALSE(src.IsPlaying()) << "nothing to play";
    EXPECT_EQ(src.PlayCount(), 0u);
    src.clip = &clip;
    src.loop = true;
    src.Play();
    // Four full rounds of 0.5 s and 0.2 s of a fifth: the play time wraps at the clip's length and
    // does not grow to 2.2.
    h.StepSeconds(2.2f);
    EXPECT_TRUE(src.IsPlaying());
    EXPECT_GE(src.PlayTime(), 0.f);
    EXPECT_LT(src.PlayTime(), 0.5f);
    AudioSource& copy = e.CreateObject("copy").AddComponent<AudioSource>();
    src.volume = 0.3f;
    copy.CopySettingsFrom(src);
    // The pointer is compared, so both sources use the one clip, which has to outlive them.
    EXPECT_EQ(copy.clip, &clip);
    EXPECT_TRUE(copy.loop);
    EXPECT_EQ(copy.volume, 0.3f);
    EXPECT_FALSE(copy.IsPlaying()) << "settings, not playback";
}

// ---------------------------------------------------------------- number text

struct ZeroPaddedCase {
    // length is the least number of digits, with the sign not counted; a longer number is never
    // cut.
    int number, length;
    const char* expected;
};

class ZeroPaddedTest : public ::testing::TestWithParam<ZeroPaddedCase> {};

TEST_P(ZeroPaddedTest, PadsTheDigitsWithZerosAfterTheSign) {
    const ZeroPaddedCase& c = GetParam();
    EXPECT_EQ(Extension::ZeroPadded(c.number, c.length), c.expected);
}

// The sign comes on top of the length: -5 at 3 gives the four characters "-005". Zero and negative
// lengths add no padding. INT_MIN is here because its magnitude does not fit in an int, so
// negating it as one would overflow; at 12 its ten digits get two zeros.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ZeroPaddedTest,
    ::testing::Values(ZeroPaddedCase{7, 3, "007"}, ZeroPaddedCase{1234, 3, "1234"}, ZeroPaddedCase{-5, 3, "-005"},
                      ZeroPaddedCase{0, 3, "000"}, ZeroPaddedCase{999, 3, "999"}, ZeroPaddedCase{-999, 3, "-999"},
                      ZeroPaddedCase{-1000, 3, "-1000"}, ZeroPaddedCase{42, 0, "42"}, ZeroPaddedCase{42, -4, "42"},
                      ZeroPaddedCase{0, 0, "0"}, ZeroPaddedCase{5, 10, "0000000005"},
                      ZeroPaddedCase{INT_MAX, 3, "2147483647"}, ZeroPaddedCase{INT_MIN, 3, "-2147483648"},
                      ZeroPaddedCase{INT_MIN, 12, "-002147483648"}));

}  // namespace
