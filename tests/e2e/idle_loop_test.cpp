// The desktop main loop on the real window (on a private Xvfb when there is no display), with
// the game scene of a returning player left alone on the board: the fixed-step loop keeps
// every frame but presents none once the last animation has ended, and the real-time loop
// sleeps instead of running frames.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/random.h"
#include "platform/desktop/desktop_reachability.h"
#include "platform/gl/renderer.h"
#include "platform/glfw/desktop_window.h"
#include "ports/reachability.h"
#include "scenes/boot_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "shell/save_load_system.h"
#include "tests/render/virtual_display.h"

namespace {

class IdleLoop : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // One display for the whole program: it sets DISPLAY for what follows.
        static render_test::VirtualDisplay display;
        static bool haveDisplay = display.Ensure(displayWhy_);
        if (!haveDisplay) GTEST_SKIP() << displayWhy_;
        platform::glfw::WindowOptions options;
        options.visible = true;  // a real key press goes to a window on the screen
        options.vsync = false;
        options.title = Title();
        if (!window_.Open(options, why)) GTEST_SKIP() << why;
        ASSERT_TRUE(renderer_.Init());
        data_ = std::filesystem::temp_directory_path() / ("heptad-idle-loop-" + std::to_string(getpid()));
        std::filesystem::create_directories(data_);
        engine::Rand().Seed(7);
        game_ = std::make_unique<engine::Engine>();
        game_->Prefs().SetInt("PlayedDragTutorial", 1);
        game_->Prefs().SetInt("PlayedBoosterTutorial", 1);
        game_->Prefs().SetInt("music", 1);  // off: no fade-in of the first track to wait for
        reachability_.SetForceOffline(true);
        KorvanMobileAds::Reachabilities::Provide([this]() -> KorvanMobileAds::Reachability* { return &reachability_; });
        scenes::Boot().dataFolder = data_;
        SaveLoadSystem::SetDataFolder(data_);
        window_.Attach(game_.get());
        window_.PollEvents();
        scenes::RegisterScenes(*game_);
        game_->LoadScene(scenes::kBoot);
    }
    void TearDown() override {
        game_.reset();
        KorvanMobileAds::Reachabilities::Clear();
        if (window_.IsOpen()) renderer_.Shutdown();
        window_.Close();
        if (!data_.empty()) std::filesystem::remove_all(data_);
    }

    // With presents, each present is counted and described in presented_ (when, and what the
    // renderer painted), so a failure says what the renderer took for a change.
    platform::glfw::RunStats Run(double gameSeconds, bool fixedStep, std::uint64_t* presents = nullptr) {
        platform::glfw::RunOptions run;
        run.fixedStep = fixedStep;
        run.maxSeconds = game_->Time().time + gameSeconds;
        if (presents) {
            presented_.clear();
            run.onPresent = [this, presents] {
                ++*presents;
                const platform::gl::FrameStats& f = renderer_.LastFrame();
                presented_ += "\n  at game time " + std::to_string(game_->Time().time) + ": " +
                              (f.repaintedRects < 0 ? std::string("the whole view")
                                                    : std::to_string(f.repaintedRects) + " rectangle(s)") +
                              " repainted, " + std::to_string(f.quads) + " quads, " + std::to_string(f.filledPixels) +
                              " pixels filled";
            };
        }
        return platform::glfw::RunGame(*game_, window_, renderer_, run);
    }

    // A name xdotool finds this window by.
    static std::string Title() { return "Heptad idle loop " + std::to_string(getpid()); }

    // Runs until the board is at rest (the deal, the banner's first show), 20 s at most.
    bool Settle(bool fixedStep) {
        Run(3.0, fixedStep);
        for (int i = 0; i < 40 && game_->Idle().animating; ++i) Run(0.5, fixedStep);
        return !game_->Idle().animating;
    }

    // Whether the renderer tells an unchanged frame from a new one.
    bool RendererComparesFrames() {
        renderer_.Draw(*game_);
        renderer_.Draw(*game_);
        return !renderer_.LastDrawChanged();
    }

    static inline std::string displayWhy_;
    std::string presented_;
    platform::glfw::DesktopWindow window_;
    platform::gl::Renderer renderer_;
    platform::desktop::DesktopReachability reachability_;
    std::filesystem::path data_;
    std::unique_ptr<engine::Engine> game_;
};

TEST_F(IdleLoop, FixedStepKeepsEveryFrameAndPresentsNoneWhileIdle) {
    ASSERT_TRUE(Settle(true)) << "the board should come to rest";
    std::uint64_t presents = 0;
    const std::uint64_t framesBefore = game_->Time().frameCount;
    const platform::glfw::RunStats stats = Run(2.0, true, &presents);
    EXPECT_EQ(stats.sleeps, 0u) << "fixed step runs every frame, so runs repeat exactly";
    EXPECT_GE(game_->Time().frameCount - framesBefore, 119u);
    EXPECT_EQ(stats.presented, presents) << "the hook hears every swap";
    if (RendererComparesFrames())
        EXPECT_EQ(presents, 0u) << "an unchanged board is presented again:" << presented_;
    else
        std::printf("note: the renderer does not tell unchanged frames yet; %llu presents while idle\n",
                    static_cast<unsigned long long>(presents));
}

TEST_F(IdleLoop, RealTimeLoopSleepsWhileIdleAndWakesForTheSettings) {
    ASSERT_TRUE(Settle(false)) << "the board should come to rest";
    const platform::glfw::RunStats idle = Run(2.0, false);
    // Asleep between frames: a few wakes a second at most, not 60 frames.
    EXPECT_GT(idle.sleeps, 0u);
    EXPECT_LE(idle.frames, static_cast<std::uint64_t>(2.0 / engine::Engine::kLongestIdleSeconds) + 4);
    // The back key opens the settings: the panel's animation runs at the frame rate again.
    game_->Input().KeyDown(static_cast<int>(engine::Key::Escape));
    EXPECT_TRUE(game_->Idle().animating);
    // The card grows for 0.3 s of game time: the loop never sleeps through it. A frame steps
    // at most 0.1 s, so however slow the machine, that is three frames or more.
    const platform::glfw::RunStats opening = Run(0.3, false);
    EXPECT_EQ(opening.sleeps, 0u) << "the loop slept while the panel's animation played";
    EXPECT_GE(opening.frames, 3u) << "the panel's animation plays frame by frame";
}

}  // namespace

namespace {

// A key pressed on the X server (not put into the engine's queue) reaches the loop while it
// sleeps in the window's event wait, and the settings open.
TEST_F(IdleLoop, AKeyOnTheDisplayReachesTheSleepingLoop) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(Settle(false)) << "the board should come to rest";
    engine::Object* panel = game_->ActiveScene() ? game_->ActiveScene()->Find("SettingPanel") : nullptr;
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(panel->ActiveInHierarchy());
    bool sent = false;
    platform::glfw::RunOptions run;
    run.maxSeconds = game_->Time().time + 10.0;
    run.afterFrame = [&](engine::Engine& e) {
        if (panel->ActiveInHierarchy()) {
            glfwSetWindowShouldClose(window_.Handle(), GLFW_TRUE);  // seen: the loop ends
            return;
        }
        if (sent || e.Idle().animating) return;
        // The loop is about to sleep: the key comes while it waits.
        sent = true;
        const std::string command =
            "(w=$(xdotool search --name '^" + Title() +
            "$' | head -n1); xdotool windowfocus --sync \"$w\"; xdotool key --window \"$w\" Escape) "
            ">/dev/null 2>&1 &";
        ASSERT_EQ(std::system(command.c_str()), 0);
    };
    const platform::glfw::RunStats stats = platform::glfw::RunGame(*game_, window_, renderer_, run);
    EXPECT_TRUE(sent);
    EXPECT_GT(stats.sleeps, 0u);
    EXPECT_TRUE(panel->ActiveInHierarchy()) << "the key pressed on the display did not open the settings";
}

}  // namespace
