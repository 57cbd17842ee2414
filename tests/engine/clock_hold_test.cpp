// Holding the game clock (a full-screen advertisement covers the game): everything counted in
// game time waits, everything counted in real time goes on, and a hold never outlives its holder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/tween.h"
#include "engine_test_util.h"

namespace {
using namespace engine;

// Records which waits have finished, in order, and the last deltas seen in Update. The deltas
// start at -1, which no frame gives, so a 0 shows that Update ran with the clock held. It also
// serves as a plain holder.
class Waiter : public Component {
public:
    std::vector<std::string> done;
    float lastGameDelta = -1.f, lastRealDelta = -1.f;
    // The tag is taken by value so that it lives in the coroutine's own frame; a reference could
    // dangle by the time the wait ends.
    Routine Wait(bool real, float seconds, std::string tag) {
        if (real)
            co_await WaitRealSeconds(seconds);
        else
            co_await WaitSeconds(seconds);
        done.push_back(tag);
    }

protected:
    void Update() override {
        lastGameDelta = GetEngine().Time().deltaTime;
        lastRealDelta = GetEngine().Time().unscaledDeltaTime;
    }
};

struct Faded {
    Color color{1, 1, 1, 1};
};

TEST(ClockHold, GameTimeWaitsWhileHeldAndRealTimeGoesOn) {
    headless::Harness h;
    Engine& e = h.GetEngine();
    Object& o = e.CreateObject("Waiter");
    Waiter& w = o.AddComponent<Waiter>();
    Object& holderObj = e.CreateObject("Holder");
    Component& holder = holderObj.AddComponent<Waiter>();
    Object& gameTweened = e.CreateObject("GameTweened");
    Object& realTweened = e.CreateObject("RealTweened");
    h.Step();

    // A routine, a delayed call and a tween are each started twice for one second, once in game
    // time and once in real time.
    w.StartRoutine(w.Wait(false, 1.f, "game routine"));
    w.StartRoutine(w.Wait(true, 1.f, "real routine"));
    w.Invoke([&w] { w.done.push_back("game call"); }, 1.f);
    w.Invoke([&w] { w.done.push_back("real call"); }, 1.f, true);
    TweenLocalPosition(gameTweened, {10, 0, 0}, 1.f);
    TweenLocalPosition(realTweened, {10, 0, 0}, 1.f).SetUnscaled();
    // Held before any further frame is stepped, so the game-time waits still have their full
    // second to go when the clock is released.
    e.HoldGameClock(holder);
    const double gameAt = h.Time().time;
    // Twice the length of the waits: whatever still counted time would be done by now.
    h.StepSeconds(2.f);

    EXPECT_TRUE(e.GameClockHeld());
    EXPECT_EQ(h.Time().time, gameAt);
    EXPECT_EQ(w.lastGameDelta, 0.f);
    EXPECT_FLOAT_EQ(w.lastRealDelta, headless::Harness::kFrame);
    EXPECT_EQ(w.done, (std::vector<std::string>{"real routine", "real call"}));
    EXPECT_FLOAT_EQ(realTweened.LocalPosition().x, 10.f);
    EXPECT_FLOAT_EQ(gameTweened.LocalPosition().x, 0.f);

    // Two holds need two releases; releasing what is not held changes nothing.
    e.HoldGameClock(holder);
    // The holder goes from two holds to one, and releasing w, which holds nothing, must not take
    // that last one away.
    e.ReleaseGameClock(holder);
    e.ReleaseGameClock(w);
    h.Step();
    EXPECT_TRUE(e.GameClockHeld());
    e.ReleaseGameClock(holder);
    // The last release takes effect at once, without a frame in between.
    EXPECT_FALSE(e.GameClockHeld());
    h.StepSeconds(1.f);
    EXPECT_EQ(w.done, (std::vector<std::string>{"real routine", "real call", "game routine", "game call"}));
    EXPECT_FLOAT_EQ(gameTweened.LocalPosition().x, 10.f);
    EXPECT_GT(w.lastGameDelta, 0.f);
}

TEST(ClockHold, AHolderThatGoesAwayLetsGo) {
    struct Case {
        const char* name;
        bool bySceneLoad;
    };
    for (const Case c : {Case{"destroyed", false}, Case{"scene replaced", true}}) {
        SCOPED_TRACE(c.name);
        headless::Harness h;
        Engine& e = h.GetEngine();
        // Filled in by the first scene's builder. Once the object is destroyed or the scene
        // replaced it dangles, so it is not used after that.
        Component* holder = nullptr;
        e.RegisterScene(0, "First",
                        [&holder](Engine& en) { holder = &en.CreateObject("Holder").AddComponent<Waiter>(); });
        e.RegisterScene(1, "Second", [](Engine& en) { en.CreateObject("Other"); });
        e.LoadScene(0);
        h.Step();
        ASSERT_NE(holder, nullptr);
        e.HoldGameClock(*holder);
        h.Step();
        EXPECT_TRUE(e.GameClockHeld());
        if (c.bySceneLoad)
            e.LoadScene(1);
        else
            e.Destroy(holder->GetObject());
        // Nothing calls ReleaseGameClock here: one frame after the destroy or the load, the hold
        // must have gone with its holder.
        h.Step();
        EXPECT_FALSE(e.GameClockHeld());
        const double at = h.Time().time;
        h.Step();
        // The flag alone is not enough, so a further frame shows that game time really moves
        // again.
        EXPECT_GT(h.Time().time, at);
    }
}

}  // namespace
