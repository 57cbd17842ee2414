/*
 * Checks the engine end to end on the headless harness: over fifteen default steps a component
 * gets fifteen updates, and its routine, waiting 0.25 s, resumes on the fifteenth and not before.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "platform/headless/harness.h"

namespace {
using namespace engine;

struct Counter : Component {
    int updates = 0;
    int resumed = 0;
    void Update() override { ++updates; }
    Routine Wait() {
        co_await WaitSeconds(0.25f);
        ++resumed;
    }
};

TEST(EngineSmoke, FrameRunsUpdatesAndRoutines) {
    headless::Harness h;
    Object& o = h.GetEngine().CreateObject("o");
    auto& c = o.AddComponent<Counter>();
    c.StartRoutine(c.Wait());
    h.Step(14);
    EXPECT_EQ(c.resumed, 0);
    h.Step(1);
    EXPECT_EQ(c.resumed, 1);
    EXPECT_EQ(c.updates, 15);
}
}  // namespace
