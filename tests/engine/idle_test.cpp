// What the engine tells a sleeping front end: whether anything animates, and when it needs
// its next frame otherwise; and that a loop sleeping as told still runs every wait on time.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/media.h"
#include "engine/tween.h"
#include "engine_test_util.h"

namespace {
using namespace engine;

// One component with a routine for each kind of wait, so a test can put the engine in a single
// known state. The three waits that end count themselves in resumed.
class Actor : public Component {
public:
    bool flag = false;
    int resumed = 0;
    bool moving = false;
    Routine WaitGame(float s) {
        co_await WaitSeconds(s);
        ++resumed;
    }
    Routine WaitReal(float s) {
        co_await WaitRealSeconds(s);
        ++resumed;
    }
    Routine WaitFlag() {
        // The lambda reads flag through this, so the actor has to outlive the wait. Setting flag
        // wakes nothing by itself; the engine finds out when it next polls.
        co_await WaitUntil([this] { return flag; });
        ++resumed;
    }
    Routine EveryFrame() {
        // It never ends, so from its start on there is always a next frame wanted.
        for (;;) co_await NextFrame();
    }

protected:
    void Update() override {
        // The request is made anew in each Update for as long as moving is set.
        if (moving) GetEngine().RequestFrame();
    }
};

// A fresh engine for each case. The members depend on one another from top to bottom, so their
// order must stay.
struct World {
    headless::Harness h;
    Engine& e = h.GetEngine();
    Object& object = e.CreateObject("Actor");
    Actor& actor = object.AddComponent<Actor>();
    // The clock's holder sits on an object of its own, apart from the actor and the object under
    // test.
    Component& holder = e.CreateObject("Holder").AddComponent<Actor>();
    AudioClip clip{"beep", 0.5f, 22050, {}};
    // One frame runs here, so the objects have their first frame behind them when a case sets up
    // its state.
    World() { h.Step(); }
};

// The answer when nothing asks for an earlier frame. It also caps longer waits, which is why the
// routine waiting 2 s expects this value and not 2 s.
constexpr double kLongest = Engine::kLongestIdleSeconds;

struct Case {
    const char* name;
    std::function<void(World&)> setUp;  // then one frame runs
    bool animating;
    // Counted from after the one frame, so a wait of 0.2 s has 0.2 - kFrame left.
    double wakeIn;  // checked when not animating
};

TEST(Idle, AnimatingAndWakeTimeFollowTheEnginesState) {
    const std::vector<Case> cases = {
        {"nothing at all", [](World&) {}, false, kLongest},
        {"a running tween",
         [](World& w) {
             TweenLocalPosition(w.object, {1, 0, 0}, 1.f);
         },
         true, 0},
        {"a tween in its delay",
         [](World& w) {
             // Nothing moves during the delay, so the engine may sleep until the tween starts.
             TweenLocalPosition(w.object, {1, 0, 0}, 1.f).SetDelay(0.2f);
         },
         false, 0.2 - headless::Harness::kFrame},
        {"a game-time tween while the clock is held",
         [](World& w) {
             TweenLocalPosition(w.object, {1, 0, 0}, 1.f);
             // With the game clock held the tween cannot advance, and frames would show nothing
             // new. SetUnscaled in the next case takes the tween off that clock, so there it keeps
             // running.
             w.e.HoldGameClock(w.holder);
         },
         false, kLongest},
        {"a real-time tween while the clock is held",
         [](World& w) {
             TweenLocalPosition(w.object, {1, 0, 0}, 1.f).SetUnscaled();
             w.e.HoldGameClock(w.holder);
         },
         true, 0},
        {"a routine waiting 2 s", [](World& w) { w.actor.StartRoutine(w.actor.WaitGame(2.f)); }, false, kLongest},
        {"a routine waiting 0.1 s", [](World& w) { w.actor.StartRoutine(w.actor.WaitGame(0.1f)); }, false,
         0.1 - headless::Harness::kFrame},
        {"a real-time routine waiting 0.1 s while the clock is held",
         [](World& w) {
             w.e.HoldGameClock(w.holder);
             w.actor.StartRoutine(w.actor.WaitReal(0.1f));
         },
         false, 0.1 - headless::Harness::kFrame},
        {"a game-time routine waiting 0.1 s while the clock is held",
         [](World& w) {
             w.e.HoldGameClock(w.holder);
             // The 0.1 s cannot run down while the clock is held, so unlike the real-time wait
             // above it sets no wake time.
             w.actor.StartRoutine(w.actor.WaitGame(0.1f));
         },
         false, kLongest},
        {"a predicate wait is polled, not run every frame", [](World& w) { w.actor.StartRoutine(w.actor.WaitFlag()); },
         false, Engine::kIdlePollSeconds},
        {"a routine waiting for the next frame", [](World& w) { w.actor.StartRoutine(w.actor.EveryFrame()); }, true, 0},
        {"a delayed call in 0.15 s", [](World& w) { w.actor.Invoke([] {}, 0.15f); }, false,
         0.15 - headless::Harness::kFrame},
        {"a component moving in its Update", [](World& w) { w.actor.moving = true; }, true, 0},
        {"playing particles", [](World& w) { w.object.AddComponent<ParticleEffect>().Play(); }, true, 0},
        {"particles of an inactive object",
         [](World& w) {
             Object& hidden = w.e.CreateObject("Hidden");
             hidden.AddComponent<ParticleEffect>().Play();
             // Hidden after Play, so it is the inactive object and not a stopped effect that lets
             // the engine sleep.
             hidden.SetActive(false);
         },
         false, kLongest},
        {"a sound ending in 0.1 s",
         [](World& w) {
             auto& source = w.object.AddComponent<AudioSource>();
             // The clip is made one frame longer because the step before the check plays that much
             // of it, which leaves 0.1 s.
             w.clip.length = 0.1f + headless::Harness::kFrame;
             source.clip = &w.clip;
             source.Play();
         },
         false, 0.1},
        {"a looping sound",
         [](World& w) {
             auto& source = w.object.AddComponent<AudioSource>();
             source.clip = &w.clip;
             // A loop has no end to wake up for, and the sound goes on without frames.
             source.loop = true;
             source.Play();
         },
         false, kLongest},
        {"a looping sound fading in",
         [](World& w) {
             auto& source = w.object.AddComponent<AudioSource>();
             source.clip = &w.clip;
             source.loop = true;
             source.volume = 0.f;
             source.Play();
             // The engine itself changes the volume frame by frame, so a fade keeps it awake even
             // though the looping sound alone would not.
             source.FadeTo(0.5f, 0.2f);
         },
         true, 0},
        {"a fade the sound output ramps itself",
         [](World& w) {
             // Tells the engine that the output carries out fades, so the same kind of fade needs
             // no frames. The setting outlives this World; the loop below resets it after each
             // case.
             SetAudioFadesRamped(true);
             auto& source = w.object.AddComponent<AudioSource>();
             source.clip = &w.clip;
             source.loop = true;
             source.Play();
             source.FadeTo(0.f, 0.1f);
         },
         false, kLongest},
        {"a fade while the clock is held",
         [](World& w) {
             auto& source = w.object.AddComponent<AudioSource>();
             source.FadeTo(0.f, 0.1f);
             w.e.HoldGameClock(w.holder);
         },
         false, kLongest},
        {"a playing video",
         [](World& w) {
             auto& video = w.object.AddComponent<VideoPlayer>();
             video.url = "http://127.0.0.1/clip.mp4";
             video.Play();
         },
         true, 0},
        {"an animation state", [](World& w) { w.object.AddComponent<Animator>().Play("tap"); }, true, 0},
        {"a deadline asked for in 0.2 s", [](World& w) { w.e.WakeAtGameTime(w.e.Time().time + 0.2); }, false,
         0.2 - headless::Harness::kFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        c.setUp(w);
        w.h.Step();
        // Read before the ramp setting is reset, since the answer for a fade depends on it.
        const IdleState idle = w.e.Idle();
        SetAudioFadesRamped(false);
        EXPECT_EQ(idle.animating, c.animating);
        // A wrong animating value has already been reported, and wakeIn would then say nothing
        // useful. The tolerance takes up float rounding, such as 0.1f against 0.1.
        if (!c.animating && !idle.animating) {
            EXPECT_NEAR(idle.wakeIn, c.wakeIn, 1e-4);
        }
    }
}

TEST(Idle, InputAndAHeldPressKeepTheEngineAwake) {
    World w;
    w.e.Input().Pointer(PointerPhase::Down, {10, 10});
    EXPECT_TRUE(w.e.Idle().animating) << "input waiting for the next frame";
    w.h.Step();
    EXPECT_TRUE(w.e.Idle().animating) << "a held press drags every frame";
    w.e.Input().Pointer(PointerPhase::Up, {10, 10});
    // The release is itself input, so it takes a frame to be handled before the engine can rest.
    w.h.Step();
    EXPECT_FALSE(w.e.Idle().animating);
    w.e.Input().KeyDown(static_cast<int>(Key::Escape));
    EXPECT_TRUE(w.e.Idle().animating) << "a key waiting for the next frame";
}

// A front end that sleeps for as long as it is told and then steps the engine by the time it
// slept, as the desktop and the browser do.
struct SleepingLoop {
    Engine& e;
    int frames = 0;
    void Run(double seconds) {
        // Measured in real time, which runs on while the game clock is held; in game time the loop
        // would then never end.
        const double end = e.Time().unscaledTime + seconds;
        while (e.Time().unscaledTime < end) {
            const IdleState idle = e.Idle();
            // The loop relies on wakeIn being above zero when nothing animates: a step of 0 would
            // leave the clock where it is.
            e.Frame(static_cast<float>(idle.animating ? headless::Harness::kFrame : idle.wakeIn));
            ++frames;
        }
    }
};

TEST(Idle, ASleepingLoopEndsEveryWaitOnTimeWithFewFrames) {
    World w;
    w.actor.StartRoutine(w.actor.WaitGame(2.f));
    const double start = w.e.Time().time;
    double resumedAt = -1;
    // The waits fall due one by one: this call at 0.9 s, the tween from 1.0 to 1.5 s, the routine
    // at 2.0 s. Each must cut a sleep short at the right moment.
    w.actor.Invoke([&] { resumedAt = w.e.Time().time; }, 0.9f);
    bool tweenDone = false;
    TweenLocalPosition(w.object, {5, 0, 0}, 0.5f).SetDelay(1.f).OnComplete([&] { tweenDone = true; });
    SleepingLoop loop{w.e};
    loop.Run(1.0);
    EXPECT_EQ(w.actor.resumed, 0);
    EXPECT_NEAR(resumedAt - start, 0.9, 1e-3) << "the delayed call ran when due, not a sleep later";
    // Together with the first run this makes 2.1 s, just past the routine's 2 s.
    loop.Run(1.1);
    EXPECT_EQ(w.actor.resumed, 1);
    EXPECT_TRUE(tweenDone);
    EXPECT_FLOAT_EQ(w.object.LocalPosition().x, 5.f);
    // 2 s of mostly nothing: the tween's half second at 60 frames a second, the rest asleep.
    EXPECT_LT(loop.frames, 30 + 8 + 8);
}

TEST(Idle, AWakeRequestFromAnotherThreadReachesTheListener) {
    // Atomic because the worker thread adds to it, and static so that the lambda can reach it
    // without a capture.
    static std::atomic<int> heard{0};
    (void)TakeWakeRequest();
    SetWakeListener([] { heard.fetch_add(1); });
    std::thread worker([] { RequestWake(); });
    worker.join();
    // Taken off after the join, so the worker can no longer be calling it and later tests do not
    // inherit it.
    SetWakeListener(nullptr);
    EXPECT_EQ(heard.load(), 1);
    // The request is also remembered apart from the listener, until the first take clears it.
    EXPECT_TRUE(TakeWakeRequest());
    EXPECT_FALSE(TakeWakeRequest()) << "taken once";
}

}  // namespace
