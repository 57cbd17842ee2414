/*
 * Runs the start-up loaders and the drag threshold component inside a headless engine. Each test
 * registers scenes as builder functions, loads scene 0, whose builder creates the component under
 * test, and then reads the engine's state, the camera or the log, mostly after stepping frames.
 * Nearly empty scenes serve as load targets, so the active scene index tells whether a load went
 * through. The component pointers the builders fill stay null until LoadScene(0) has run, and a
 * component's pointer is good only while its scene, or DontDestroyOnLoad, keeps the object.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/headless/harness.h"
#include "shell/adapting_event_system_drag_threshold.h"
#include "shell/loading.h"
#include "shell/loadscene.h"

namespace {

using engine::headless::Harness;
using engine::headless::HarnessOptions;

// The density matters to the drag threshold tests alone, so the loader tests leave it at its
// default.
HarnessOptions ScreenOf(int width, int height, float dpi = 420.f) {
    HarnessOptions o;
    o.screenWidth = width;
    o.screenHeight = height;
    o.dpi = dpi;
    return o;
}

// The builder runs when the scene is loaded, after this function has returned, so it captures the
// index by value.
void RegisterEmpty(engine::Engine& e, int index) {
    e.RegisterScene(index, "scene " + std::to_string(index),
                    [index](engine::Engine& en) { en.CreateObject("in scene " + std::to_string(index)); });
}

// ---------------------------------------------------------------- Loadscene

TEST(Loadscene, FixesTheViewForThePortraitScreenAndLoadsTheGameAtOnce) {
    struct Case {
        int width, height;
        // Half the visible height in world units, which is what orthographicSize holds.
        float halfHeight;
        int renderWidth, renderHeight;
    };
    // The expected sizes keep half the visible width at 5.4 units and the render width at 1080.
    // For 1440x3200 that gives 5.4 * 3200 / 1440 = 12 and a render height of 1080 * 3200 / 1440 =
    // 2400.
    const Case cases[] = {
        {1080, 2340, 11.7f, 1080, 2340},  // a tall phone keeps its resolution
        {720, 1280, 9.6f, 1080, 1920},    // 9:16 rendered at 1080 wide
        {1080, 1920, 9.6f, 1080, 1920},
        {1440, 3200, 12.f, 1080, 2400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Harness h(ScreenOf(c.width, c.height));
        engine::Engine& e = h.GetEngine();
        // Starts from a rate other than the expected 60, so the check below proves that the
        // start-up code set it.
        e.targetFrameRate = 30;
        engine::Camera* camera = nullptr;
        e.RegisterScene(0, "boot", [&](engine::Engine& en) {
            // The camera survives the load so the test can read what the start-up set.
            engine::Object& cam = en.CreateObject("Main Camera");
            camera = &cam.AddComponent<engine::Camera>();
            en.DontDestroyOnLoad(cam);
            en.CreateObject("Loadscene").AddComponent<Loadscene>();
        });
        RegisterEmpty(e, 1);
        e.LoadScene(0);
        h.Step();
        EXPECT_FLOAT_EQ(camera->orthographicSize, c.halfHeight);
        EXPECT_EQ(e.renderWidth, c.renderWidth);
        EXPECT_EQ(e.renderHeight, c.renderHeight);
        EXPECT_EQ(e.targetFrameRate, 60);
        // Loaded at the end of the very first frame, not in the background.
        EXPECT_EQ(e.ActiveSceneIndex(), 1);
    }
}

// With a width and height of 0 there is no aspect ratio to work from. The camera must then keep
// the 9.6 it was created with, and the game scene must load all the same, or the player would be
// stuck on the boot scene.
TEST(Loadscene, AScreenWithoutASizeKeepsTheViewAndStillLoads) {
    Harness h(ScreenOf(0, 0));
    engine::Engine& e = h.GetEngine();
    engine::Camera* camera = nullptr;
    e.RegisterScene(0, "boot", [&](engine::Engine& en) {
        engine::Object& cam = en.CreateObject("Main Camera");
        camera = &cam.AddComponent<engine::Camera>();
        en.DontDestroyOnLoad(cam);
        en.CreateObject("Loadscene").AddComponent<Loadscene>();
    });
    RegisterEmpty(e, 1);
    e.LoadScene(0);
    h.Step();
    EXPECT_TRUE(h.Log().Contains("the screen reports no size"));
    EXPECT_FLOAT_EQ(camera->orthographicSize, 9.6f);
    EXPECT_EQ(e.ActiveSceneIndex(), 1);
}

// ---------------------------------------------------------------- background loaders

struct LoadSample {
    // Progress and permission are read in the same frame, so that the two can be judged against
    // each other.
    float progress;
    bool allowed;
};

// Watches a loader's operation at the end of every frame. The samples live with the test:
// the watcher goes with the loader's scene when the new scene comes.
class LoadWatcher final : public engine::Component {
public:
    // Both members must be set before the first frame ends: calling an empty std::function throws,
    // and samples is used without a null check. Going through a function lets the watcher read the
    // test's pointer at the time of the call.
    std::function<BackgroundSceneLoader*()> loader;
    std::vector<LoadSample>* samples = nullptr;

protected:
    void LateUpdate() override {
        if (BackgroundSceneLoader* l = loader()) {
            // There is no operation until a load has begun, so such frames leave no sample.
            if (const auto& op = l->Operation()) samples->push_back({op->Progress(), op->allowSceneActivation});
        }
    }
};

// L is a loader that starts on its own once its scene runs. Scenes 1 and 2 both exist, so a loader
// that picks the wrong one fails on the index instead of on a missing scene.
template <class L>
void ExpectHeldAtNinetyThenActivated(int expectedScene) {
    Harness h;
    engine::Engine& e = h.GetEngine();
    L* loader = nullptr;
    std::vector<LoadSample> samples;
    e.RegisterScene(0, "loader", [&](engine::Engine& en) {
        loader = &en.CreateObject("Loader").AddComponent<L>();
        auto& watcher = en.CreateObject("Watcher").AddComponent<LoadWatcher>();
        watcher.loader = [&loader] { return static_cast<BackgroundSceneLoader*>(loader); };
        watcher.samples = &samples;
    });
    for (int i = 1; i <= 2; ++i) RegisterEmpty(e, i);
    e.LoadScene(0);

    int frames = 0;
    // The cap of 600 frames turns a load that never finishes into a failed check instead of a
    // hang.
    while (e.ActiveSceneIndex() == 0 && frames < 600) {
        h.Step();
        ++frames;
    }
    ASSERT_EQ(e.ActiveSceneIndex(), expectedScene);
    // Guards the back() calls below, and shows that the load was spread over more than one frame.
    ASSERT_GE(samples.size(), 2u);
    for (const auto& s : samples) {
        // Activation is held back for as long as the scene is still loading.
        if (s.progress < BackgroundSceneLoader::kReadyToActivate) {
            EXPECT_FALSE(s.allowed) << s.progress;
        }
    }
    // The watcher's last sample comes from the frame in which the switch was allowed. Progress
    // rests at 0.9 until then, and the watcher is gone before it could record anything higher.
    EXPECT_FLOAT_EQ(samples.back().progress, 0.9f);
    EXPECT_TRUE(samples.back().allowed);
}

TEST(BackgroundLoaders, HoldsActivationUntilReadyThenSwitchesToItsScene) {
    ExpectHeldAtNinetyThenActivated<Loading>(2);
}

// A loader that waits for a scene control instead of loading on its first frame.
class IdleLoader final : public BackgroundSceneLoader {};

TEST(BackgroundLoaders, LoadLevelLoadsTheGivenSceneAndAMissingSceneIsLogged) {
    Harness h;
    engine::Engine& e = h.GetEngine();
    IdleLoader* loader = nullptr;
    e.RegisterScene(0, "loader",
                    [&](engine::Engine& en) { loader = &en.CreateObject("Loader").AddComponent<IdleLoader>(); });
    RegisterEmpty(e, 3);
    e.LoadScene(0);
    h.Step();

    // The refusal is logged within the call itself, before another frame runs. The 30 frames that
    // follow would give a load started by mistake time to switch scenes.
    loader->LoadLevel(7);
    EXPECT_TRUE(h.Log().Contains("scene 7 does not exist"));
    h.Step(30);
    EXPECT_EQ(e.ActiveSceneIndex(), 0);

    // The same loader is used again, so a refused index must not keep it from loading a valid one.
    loader->LoadLevel(3);
    h.Step(120);
    EXPECT_EQ(e.ActiveSceneIndex(), 3);
}

// ---------------------------------------------------------------- drag threshold

constexpr const char* kNoEventSystem =
    "Trying to set pixel drag for adapting to screen dpi, but there is no event system assigned to the script";

TEST(AdaptingEventSystemDragThreshold, ScalesTheThresholdToTheScreenDensityWhenCreated) {
    struct Case {
        float dpi;
        int expected;
    };
    // The component's own reference values amount to 30 pixels at 100 dpi, so 420 dpi gives 30 *
    // 420 / 100 = 126. A density of 0 gives a threshold of 0.
    const Case cases[] = {
        {400.f, 120}, {100.f, 30},  {0.f, 0},
        {420.f, 126}, {480.f, 144}, {25.f, 8},  // 7.5: halves go to the even neighbour
        {15.f, 4},                              // 4.5
        {35.f, 10},                             // 10.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        Harness h(ScreenOf(1080, 1920, c.dpi));
        engine::Engine& e = h.GetEngine();
        e.RegisterScene(0, "ui", [](engine::Engine& en) {
            auto& adapt = en.CreateObject("EventSystem").AddComponent<AdaptingEventSystemDragThreshold>();
            // Set after AddComponent has returned, yet it must count: the scaling has to wait
            // until the builder is done. No frame is stepped before the check, so it must also be
            // finished when LoadScene returns.
            adapt.eventSystem = &en.Input();
        });
        e.LoadScene(0);
        EXPECT_EQ(e.Input().pixelDragThreshold, c.expected);
        EXPECT_FALSE(h.Log().Contains(kNoEventSystem));
    }
}

TEST(AdaptingEventSystemDragThreshold, LeavesTheThresholdAloneWhenItCannotOrShouldNotScale) {
    struct Case {
        const char* name;
        bool withEventSystem;
        bool runOnAwake;
        int referenceDPI;
        const char* logged;  // null: nothing
    };
    const Case cases[] = {
        {"no event system", false, true, 100, kNoEventSystem},
        {"runOnAwake off", true, false, 100, nullptr},
        {"reference dpi 0", true, true, 0, "cannot scale the drag threshold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(ScreenOf(1080, 1920, 400.f));
        engine::Engine& e = h.GetEngine();
        // A value the scaling would not produce here, since 400 dpi would give 120, so finding 17
        // afterwards means nothing was written.
        e.Input().pixelDragThreshold = 17;
        e.RegisterScene(0, "ui", [&c](engine::Engine& en) {
            auto& adapt = en.CreateObject("EventSystem").AddComponent<AdaptingEventSystemDragThreshold>();
            if (c.withEventSystem) adapt.eventSystem = &en.Input();
            adapt.runOnAwake = c.runOnAwake;
            adapt.referenceDPI = c.referenceDPI;
        });
        e.LoadScene(0);
        h.Step();
        EXPECT_EQ(e.Input().pixelDragThreshold, 17);
        if (c.logged) {
            // Exactly one line even after a stepped frame: the problem is reported once, not on
            // every update.
            EXPECT_EQ(h.Log().Count(c.logged), 1);
        } else {
            EXPECT_TRUE(h.Log().Lines().empty());
        }
    }
}

TEST(AdaptingEventSystemDragThreshold, OtherCodeCanRescaleLater) {
    Harness h(ScreenOf(1080, 1920, 400.f));
    engine::Engine& e = h.GetEngine();
    AdaptingEventSystemDragThreshold* adapt = nullptr;
    e.RegisterScene(0, "ui", [&](engine::Engine& en) {
        adapt = &en.CreateObject("EventSystem").AddComponent<AdaptingEventSystemDragThreshold>();
        adapt->eventSystem = &en.Input();
        // Keeps the start-up scaling out of the way, so the result can come only from the explicit
        // call.
        adapt->runOnAwake = false;
    });
    e.LoadScene(0);
    adapt->referencePixelDrag = 20.f;
    adapt->referenceDPI = 160;
    // The density passed in is used instead of the screen's 400: 20 * 640 / 160 = 80, whereas the
    // screen's own would give 50.
    adapt->UpdatePixelDrag(640.f);
    EXPECT_EQ(e.Input().pixelDragThreshold, 80);
}

}  // namespace
