// Routines (coroutines owned by a component) and delayed calls: eager start, the four kinds of
// wait, cancellation that destroys the routine's frame, and routines started from routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_util.h"

namespace {
using namespace engine;
using enginetest::FrameGuard;

// Routine bodies shared by the tests. Each writes to trace at the points it reaches and keeps a
// FrameGuard as a local, so the guard goes when the coroutine's frame does, whether the body ran
// to its end or was cancelled while suspended.
class Runner : public Component {
public:
    std::vector<std::string> trace;
    int framesGone = 0;

    // At most one of the three tests matches, so the routine suspends once, in the wait that kind
    // selects; seconds has no effect for NextFrame.
    Routine Steps(WaitKind kind, float seconds) {
        FrameGuard guard(framesGone);
        trace.push_back("begin");
        if (kind == WaitKind::GameSeconds) co_await WaitSeconds(seconds);
        if (kind == WaitKind::RealSeconds) co_await WaitRealSeconds(seconds);
        if (kind == WaitKind::NextFrame) co_await NextFrame();
        // The frame number is read after resuming, so the entry records when the wait ended and
        // not when it began.
        trace.push_back("resumed@" + std::to_string(GetEngine().Time().frameCount));
    }
    Routine Forever() {
        FrameGuard guard(framesGone);
        for (;;) {
            co_await NextFrame();
            trace.push_back("tick");
        }
    }
    // The coroutine's frame keeps the reference, not a copy of the bool. A test can therefore flip
    // the flag while the routine is suspended, and the flag must outlive the routine.
    Routine Until(const bool& flag) {
        FrameGuard guard(framesGone);
        co_await WaitUntil([&flag] { return flag; });
        trace.push_back("until@" + std::to_string(GetEngine().Time().frameCount));
    }
    Routine Immediate() {
        FrameGuard guard(framesGone);
        trace.push_back("ran");
        // This co_return is what makes the function a coroutine at all, as the body has no
        // co_await.
        co_return;
    }
};

class RoutineTest : public ::testing::Test {
protected:
    int gone = 0;  // declared before the engine: guards still count while it tears down
    // Members are initialised in the order they are declared, and each one below uses the one
    // above it, so this order must stay.
    headless::Harness h;
    Engine& e = h.GetEngine();
    Object& o = e.CreateObject("runner");
    Runner& r = o.AddComponent<Runner>();
};

TEST_F(RoutineTest, StartsEagerlyAndRunsToItsFirstWait) {
    const RoutineId id = r.StartRoutine(r.Steps(WaitKind::NextFrame, 0));
    // Id 0 is kept for "nothing is left running", so a suspended routine must get another value.
    EXPECT_NE(id, 0u);
    EXPECT_EQ(r.trace, (std::vector<std::string>{"begin"})) << "ran synchronously up to the wait";
    EXPECT_EQ(e.RoutineCount(), 1u);
    h.Step();
    EXPECT_EQ(r.trace, (std::vector<std::string>{"begin", "resumed@1"}));
    EXPECT_EQ(r.framesGone, 1) << "a finished routine's frame is freed";
    EXPECT_EQ(e.RoutineCount(), 0u);
}

TEST_F(RoutineTest, RoutineThatNeverWaitsFinishesInsideStartRoutine) {
    // The body has run, but there is nothing left to stop, so the id is 0. A refused start returns
    // 0 too; the id alone does not tell the two apart.
    EXPECT_EQ(r.StartRoutine(r.Immediate()), 0u);
    EXPECT_EQ(r.trace, (std::vector<std::string>{"ran"}));
    EXPECT_EQ(r.framesGone, 1);
    EXPECT_EQ(e.RoutineCount(), 0u);
}

// Resumes on the first frame whose clock is at or past the wait's end, never sooner.
struct WaitCase {
    const char* name;
    WaitKind kind;
    float seconds;
    float delta;
    int expectedFrame;
};

class RoutineWaitTest : public RoutineTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(RoutineWaitTest, ResumesOnTheFirstFrameAtOrPastItsEnd) {
    const WaitCase& c = GetParam();
    r.StartRoutine(r.Steps(c.kind, c.seconds));
    // Checks every frame before the expected one, so an early resume is reported on the frame
    // where it happens. With expectedFrame 1 the loop is skipped and the single step below does
    // all the work.
    for (int frame = 1; frame < c.expectedFrame; ++frame) {
        h.Step(1, c.delta);
        ASSERT_EQ(r.trace.size(), 1u) << "resumed early, on frame " << frame;
    }
    h.Step(1, c.delta);
    EXPECT_EQ(r.trace, (std::vector<std::string>{"begin", "resumed@" + std::to_string(c.expectedFrame)}));
}

// Frame counts follow from wait divided by delta, rounded up: 0.25 s at 1/60 s is 15 frames, while
// frames of 0.1 s reach 0.1, 0.2, 0.3 and so resume on the third. The rows that divide evenly land
// right on the end of the wait, where a clock rounded slightly short would resume one frame late.
INSTANTIATE_TEST_SUITE_P(
    Waits, RoutineWaitTest,
    ::testing::Values(WaitCase{"game_quarter_second_60fps", WaitKind::GameSeconds, 0.25f, 1.f / 60.f, 15},
                      WaitCase{"real_quarter_second_60fps", WaitKind::RealSeconds, 0.25f, 1.f / 60.f, 15},
                      WaitCase{"game_quarter_second_tenth_frames", WaitKind::GameSeconds, 0.25f, 0.1f, 3},
                      WaitCase{"real_quarter_second_tenth_frames", WaitKind::RealSeconds, 0.25f, 0.1f, 3},
                      WaitCase{"game_one_second_30fps", WaitKind::GameSeconds, 1.f, 1.f / 30.f, 30},
                      WaitCase{"zero_seconds_waits_one_frame", WaitKind::GameSeconds, 0.f, 1.f / 60.f, 1},
                      WaitCase{"long_frame_covers_the_wait", WaitKind::GameSeconds, 0.25f, 1.f, 1},
                      WaitCase{"next_frame", WaitKind::NextFrame, 0.f, 1.f / 60.f, 1}),
    [](const ::testing::TestParamInfo<WaitCase>& param) { return std::string(param.param.name); });

TEST_F(RoutineTest, WaitCountsFromTheFrameItWasStartedIn) {
    h.Step(10);
    r.StartRoutine(r.Steps(WaitKind::GameSeconds, 0.25f));
    // The wait begins after frame 10 and lasts 15 frames. These 14 steps stop at frame 24, one
    // short, so a wait measured from frame 0 would already have resumed.
    h.Step(14);
    EXPECT_EQ(r.trace.size(), 1u);
    h.Step();
    EXPECT_EQ(r.trace.back(), "resumed@25");
}

TEST_F(RoutineTest, RoutineStartedInUpdateNeverResumesInThatFrame) {
    struct Starter : Runner {
        bool started = false;
        void Update() override {
            // Starts a single routine only; without the flag each Update would add another "begin"
            // to the trace.
            if (started) return;
            started = true;
            StartRoutine(Steps(WaitKind::NextFrame, 0));
        }
    };
    // The object now carries two Runners, each with its own trace. The checks read the one in s; r
    // stays idle.
    auto& s = o.AddComponent<Starter>();
    h.Step();  // frame 1: starts it in Update; the routine step of frame 1 must skip it
    EXPECT_EQ(s.trace, (std::vector<std::string>{"begin"}));
    h.Step();
    EXPECT_EQ(s.trace, (std::vector<std::string>{"begin", "resumed@2"}));
}

TEST_F(RoutineTest, WaitUntilChecksOnLaterFramesOnly) {
    bool flag = true;  // already true when it suspends: still waits one frame
    r.StartRoutine(r.Until(flag));
    EXPECT_TRUE(r.trace.empty());
    h.Step();
    EXPECT_EQ(r.trace, (std::vector<std::string>{"until@1"}));

    flag = false;
    r.trace.clear();
    r.StartRoutine(r.Until(flag));
    // Frame 1 went to the first half, so these are frames 2 to 6 with the flag still false. The
    // step after the flag turns true is frame 7.
    h.Step(5);
    EXPECT_TRUE(r.trace.empty());
    flag = true;
    h.Step();
    EXPECT_EQ(r.trace, (std::vector<std::string>{"until@7"}));
}

TEST_F(RoutineTest, StopRoutineDestroysOnlyThatFrame) {
    const RoutineId a = r.StartRoutine(r.Forever());
    r.StartRoutine(r.Forever());
    // Both loops tick once here, giving two entries. After the stop only the second adds one,
    // giving three.
    h.Step();
    EXPECT_EQ(r.trace.size(), 2u);
    r.StopRoutine(a);
    EXPECT_EQ(r.framesGone, 1) << "the stopped routine's frame goes at once";
    h.Step();
    EXPECT_EQ(r.trace.size(), 3u);
    r.StopRoutine(a);  // again: nothing
    // An id that belongs to no routine is ignored, just like one already stopped, and the
    // remaining routine still counts.
    r.StopRoutine(12345);
    EXPECT_EQ(e.RoutineCount(), 1u);
}

TEST_F(RoutineTest, StopAllRoutinesCancelsEveryRoutineOfTheComponentOnly) {
    auto& other = e.CreateObject("other").AddComponent<Runner>();
    r.StartRoutine(r.Forever());
    r.StartRoutine(r.Steps(WaitKind::GameSeconds, 1.f));
    other.StartRoutine(other.Forever());
    r.StopAllRoutines();
    EXPECT_EQ(r.framesGone, 2);
    h.StepSeconds(2.f);
    // The one entry is what Steps wrote when it started. Forever writes only after its first wait,
    // so any further entry would mean a cancelled routine had resumed.
    EXPECT_EQ(r.trace, (std::vector<std::string>{"begin"}));
    // Two seconds of 1/60 s frames give 120 ticks, one for each frame.
    EXPECT_EQ(other.trace.size(), 120u);
    EXPECT_EQ(other.framesGone, 0);
}

// Counts into a number owned by the test, so the count can be read after a destroy.
struct Watched : Component {
    // Must point at a live int before Loop is started: the body dereferences it on its eager run
    // to the first wait, and the guard writes through it when the frame is destroyed.
    int* gone = nullptr;
    int ticks = 0;
    Routine Loop() {
        FrameGuard guard(*gone);
        for (;;) {
            co_await NextFrame();
            ++ticks;
        }
    }
};

TEST_F(RoutineTest, CancelledByDestroyOrDeactivation) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because none of the lambdas in the table captures
        // anything.
        void (*cancel)(Engine&, Object&);
    };
    const Case cases[] = {
        {"destroy", [](Engine& en, Object& ob) { en.Destroy(ob); }},
        {"destroy parent", [](Engine& en, Object& ob) { en.Destroy(*ob.Parent()); }},
        {"deactivate", [](Engine&, Object& ob) { ob.SetActive(false); }},
        {"deactivate parent", [](Engine&, Object& ob) { ob.Parent()->SetActive(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object& parent = e.CreateObject("parent");
        Object& child = e.CreateObject("child", &parent);
        // One of the cases destroys the parent itself. The Ref then turns null, where the plain
        // reference would dangle.
        Ref<Object> parentRef = parent;
        int gone = 0;
        auto& w = child.AddComponent<Watched>();
        w.gone = &gone;
        w.StartRoutine(w.Loop());
        // Takes the loop round once, so the cancellation meets a routine that has already resumed
        // and suspended again.
        h.Step();
        c.cancel(e, child);
        EXPECT_EQ(gone, 1) << "the routine's frame is destroyed at once";
        h.Step(3);
        EXPECT_EQ(gone, 1);
        EXPECT_EQ(e.RoutineCount(), 0u);
        // Clears away what the case left, so that the next one starts without it. After "destroy
        // parent" the Ref is null and there is nothing to do.
        if (Object* p = parentRef.get()) e.Destroy(*p);
    }
}

TEST_F(RoutineTest, DisablingTheComponentLeavesItsRoutinesRunning) {
    auto& w = o.AddComponent<Watched>();
    // Uses the fixture's counter because this routine is still suspended when the test ends. Its
    // guard counts during the engine's teardown, when a local of the test body would already be
    // gone.
    w.gone = &gone;
    w.StartRoutine(w.Loop());
    // Disabling the component is not like deactivating its object: the loop keeps ticking on each
    // of the three frames.
    w.SetEnabled(false);
    h.Step(3);
    EXPECT_EQ(w.ticks, 3);
    EXPECT_EQ(gone, 0);
}

TEST_F(RoutineTest, DestroyInsideAFrameCancelsAtTheEndOfIt) {
    int gone = 0;
    struct Killer : Component {
        Object* target = nullptr;
        void Update() override {
            if (target) GetEngine().Destroy(*target);
            // Cleared straight after the request, so no later Update uses a pointer to an object
            // that is gone.
            target = nullptr;
        }
    };
    Object& victim = e.CreateObject("victim");
    auto& w = victim.AddComponent<Watched>();
    w.gone = &gone;
    w.StartRoutine(w.Loop());
    auto& k = e.CreateObject("killer").AddComponent<Killer>();
    h.Step(2);
    k.target = &victim;
    h.Step();
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(e.RoutineCount(), 0u);
}

TEST_F(RoutineTest, RoutineMayStopItselfOrItsSiblings) {
    struct SelfStopper : Component {
        int gone = 0;
        int after = 0;
        RoutineId other = 0;
        // Cancels itself while it is the one running. Its frame is still in use at that moment, so
        // the code after the call runs on and the frame goes at the next co_await; the second
        // increment is never reached.
        Routine StopsAll() {
            FrameGuard guard(gone);
            co_await NextFrame();
            StopAllRoutines();  // including this one: it ends at its next wait
            ++after;
            co_await NextFrame();
            ++after;
        }
        Routine Victim() {
            FrameGuard guard(gone);
            for (;;) co_await NextFrame();
        }
    };
    auto& s = o.AddComponent<SelfStopper>();
    s.StartRoutine(s.Victim());
    s.StartRoutine(s.StopsAll());
    h.Step();
    EXPECT_EQ(s.after, 1) << "the running routine carries on to its next wait";
    h.Step(3);
    EXPECT_EQ(s.after, 1);
    // One guard from Victim and one from StopsAll, so cancelling from inside frees both frames.
    EXPECT_EQ(s.gone, 2);
    EXPECT_EQ(e.RoutineCount(), 0u);
}

TEST_F(RoutineTest, RoutineStartedFromAnotherRunsEagerlyAndOnLaterFrames) {
    struct Nester : Component {
        std::vector<std::string> trace;
        Routine Inner() {
            trace.push_back("inner begin");
            co_await NextFrame();
            trace.push_back("inner end@" + std::to_string(GetEngine().Time().frameCount));
        }
        Routine Outer() {
            co_await NextFrame();
            trace.push_back("outer");
            // Inner runs up to its first wait inside this call, which puts "inner begin" between
            // the two entries of Outer.
            StartRoutine(Inner());
            trace.push_back("outer after start");
            co_await WaitSeconds(1.f);
            trace.push_back("outer end");
        }
    };
    auto& n = o.AddComponent<Nester>();
    // Many routines, so the list grows while one of them runs.
    for (int i = 0; i < 32; ++i) r.StartRoutine(r.Forever());
    n.StartRoutine(n.Outer());
    h.Step();
    EXPECT_EQ(n.trace, (std::vector<std::string>{"outer", "inner begin", "outer after start"}));
    h.Step();
    EXPECT_EQ(n.trace.back(), "inner end@2");
    // Outer's wait of 1 s began in frame 1 and so ends in frame 61; these 60 steps reach frame 62.
    h.StepSeconds(1.f);
    EXPECT_EQ(n.trace.back(), "outer end");
    // Each of the 32 loops ticks once per frame, 32 * 62 = 1984 in all. A routine skipped or
    // resumed twice while the list grew would change the sum.
    EXPECT_EQ(r.trace.size(), 32u * h.Time().frameCount);
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectIsRefusedWithALogLine) {
    o.SetActive(false);
    EXPECT_EQ(r.StartRoutine(r.Forever()), 0u);
    // The guard is a local of the body, so it can count only if the body has begun. Whatever a
    // routine does before its first wait thus happens even when the start is refused; the refusal
    // then destroys the frame.
    EXPECT_EQ(r.framesGone, 1);
    EXPECT_TRUE(h.Log().Contains("Routine not started"));
    EXPECT_EQ(e.RoutineCount(), 0u);
}

TEST_F(RoutineTest, DelayedCallsRunOnceWhenDue) {
    std::vector<std::string> calls;
    r.Invoke([&] { calls.push_back("game@" + std::to_string(e.Time().frameCount)); }, 0.25f);
    r.Invoke([&] { calls.push_back("real@" + std::to_string(e.Time().frameCount)); }, 0.5f, /*realTime=*/true);
    r.Invoke([&] { calls.push_back("zero@" + std::to_string(e.Time().frameCount)); }, 0.f);
    r.Invoke([&] { calls.push_back("negative@" + std::to_string(e.Time().frameCount)); }, -3.f);
    h.StepSeconds(2.f);
    // Zero and negative delays both fall due on frame 1 and run in the order they were made. The
    // others are 0.25 * 60 = 15 and 0.5 * 60 = 30 frames away.
    EXPECT_EQ(calls, (std::vector<std::string>{"zero@1", "negative@1", "game@15", "real@30"}));
}

TEST_F(RoutineTest, DelayedCallMayScheduleAnotherWhichWaitsItsOwnDelay) {
    std::vector<std::uint64_t> frames;
    std::function<void()> again = [&] {
        frames.push_back(e.Time().frameCount);
        // A call made with zero delay from inside a delayed call waits for the next frame; if it
        // ran in the same pass, all three entries would be frame 1. The size test ends the chain,
        // and the two spare steps show that it stays ended.
        if (frames.size() < 3) r.Invoke(again, 0.f);
    };
    r.Invoke(again, 0.f);
    h.Step(5);
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST_F(RoutineTest, CancelInvokesAndDestroyDropDelayedCalls) {
    int calls = 0;
    r.Invoke([&] { ++calls; }, 0.1f);
    r.Invoke([&] { ++calls; }, 0.2f);
    auto& other = e.CreateObject("other").AddComponent<Runner>();
    // The differing amounts, 1, 100 and 1000, let the one total show which calls ran.
    other.Invoke([&] { calls += 100; }, 0.1f);
    r.CancelInvokes();
    h.StepSeconds(0.5f);
    EXPECT_EQ(calls, 100) << "cancelling one component's calls leaves the others";

    Object& doomed = e.CreateObject("doomed");
    doomed.AddComponent<Runner>().Invoke([&] { calls += 1000; }, 0.1f);
    e.Destroy(doomed);
    h.StepSeconds(0.5f);
    EXPECT_EQ(calls, 100);
}

}  // namespace
