// The desktop game left alone: the real window and main loop (RunGame, not fixed-step) on the
// board of a returning player, then with the settings open, each for 20 s of game time after
// it has settled. Prints the frames the engine ran, the frames presented (swaps), the sleeps
// in the window's event wait and the CPU time of this process, as a share of one core.
// Runs on DISPLAY, or on a private Xvfb when none is set.
//
//   bench_idle [--seconds S]     (a --benchmark_min_time under 1 s, as the smoke run passes,
//                                 measures 2 s instead of 20)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "platform/desktop/desktop_reachability.h"
#include "platform/gl/renderer.h"
#include "platform/glfw/desktop_window.h"
#include "ports/reachability.h"
#include "progression/progress_keys.h"
#include "scenes/boot_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "shell/save_load_system.h"
#include "tests/render/virtual_display.h"

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

struct Measured {
    platform::glfw::RunStats stats;
    double realSeconds = 0, cpuSeconds = 0;
};

Measured RunFor(engine::Engine& game, platform::glfw::DesktopWindow& window, platform::gl::Renderer& renderer,
                double gameSeconds) {
    platform::glfw::RunOptions run;
    run.maxSeconds = game.Time().time + gameSeconds;
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    Measured m;
    m.stats = platform::glfw::RunGame(game, window, renderer, run);
    m.cpuSeconds = CpuSeconds() - cpu;
    m.realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return m;
}

void Report(const char* what, const Measured& m) {
    std::printf("%-22s %6.1f s real  %6llu frames  %6llu presented  %6llu sleeps  %6.2f %% of a core  %7.1f frames/s\n",
                what, m.realSeconds, static_cast<unsigned long long>(m.stats.frames),
                static_cast<unsigned long long>(m.stats.presented), static_cast<unsigned long long>(m.stats.sleeps),
                m.realSeconds > 0 ? 100.0 * m.cpuSeconds / m.realSeconds : 0.0,
                m.realSeconds > 0 ? static_cast<double>(m.stats.frames) / m.realSeconds : 0.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 20.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
        if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0 && std::atof(argv[i] + 21) < 1.0) seconds = 2.0;
    }
    if (!(seconds > 0.0)) seconds = 20.0;

    render_test::VirtualDisplay display;
    std::string why;
    if (!display.Ensure(why)) {
        std::printf("bench_idle: skipped (%s)\n", why.c_str());
        return 0;
    }
    platform::glfw::DesktopWindow window;
    platform::gl::Renderer renderer;
    if (!window.Open({}, why) || !renderer.Init()) {
        std::printf("bench_idle: skipped (%s)\n", why.empty() ? "no renderer" : why.c_str());
        return 0;
    }
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("heptad-bench-idle-" + std::to_string(getpid()));
    std::filesystem::create_directories(data);
    {
        engine::Rand().Seed(7);
        engine::Engine game;
        game.Prefs().SetInt(kDragLessonKey, 1);
        game.Prefs().SetInt("PlayedBoosterTutorial", 1);
        platform::desktop::DesktopReachability reachability;
        reachability.SetForceOffline(true);  // no configuration fetch, no ad network traffic
        KorvanMobileAds::Reachabilities::Provide(
            [&reachability]() -> KorvanMobileAds::Reachability* { return &reachability; });
        scenes::Boot().dataFolder = data;
        SaveLoadSystem::SetDataFolder(data);
        window.Attach(&game);
        window.PollEvents();
        scenes::RegisterScenes(game);
        game.LoadScene(scenes::kBoot);

        std::printf("The desktop game idle under %s, %.0f s of game time each\n", std::getenv("DISPLAY"), seconds);
        RunFor(game, window, renderer, 10.0);  // the board deals, the first track fades in
        Report("board", RunFor(game, window, renderer, seconds));
        game.Input().KeyDown(static_cast<int>(engine::Key::Escape));  // the back key opens the settings
        RunFor(game, window, renderer, 2.0);                          // the panel's animation plays out
        Report("settings open", RunFor(game, window, renderer, seconds));
        KorvanMobileAds::Reachabilities::Clear();
    }
    renderer.Shutdown();
    window.Close();
    std::filesystem::remove_all(data);
    return 0;
}
