// Heptad's entry point: opens the window and plays the game from its first scene. Where there
// is no display it says so and points to the headless simulator.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "board/run_keeper.h"
#include "board/table.h"
#include "engine/data_folder.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "platform/desktop/file_prefs.h"
#include "engine/random.h"
#include "platform/desktop/curl_web_client.h"
#include "platform/audio/openal_backend.h"
#include "platform/desktop/desktop_link_opener.h"
#include "platform/desktop/desktop_reachability.h"
#include "platform/desktop/threaded_image_decoder.h"
#include "platform/gl/renderer.h"
#include "platform/glfw/desktop_window.h"
#include "platform/headless/harness.h"
#include "scenes/boot_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "services/link_opener.h"
#include "services/reachability.h"
#include "shell/save_load_system.h"
#include "services/web_client.h"

#ifndef HEPTAD_VERSION
#define HEPTAD_VERSION "unknown"
#endif

namespace {

constexpr const char* kUsage =
    "usage: heptad [options]\n"
    "Plays Heptad in a window.\n"
    "  --data-dir DIR     keep the preferences in DIR/prefs.json (default: the user's data folder)\n"
    "  --seed N           seed of the game's random draws (default: from the clock)\n"
    "  --config-url URL   fetch the remote configuration from URL (default: HEPTAD_CONFIG_URL)\n"
    "  --offline          behave as if the device had no network (also HEPTAD_OFFLINE=1)\n"
    "  --fixed-step       advance exactly 1/60 s a frame (reproducible runs)\n"
    "  --seconds S        quit after S seconds of game time\n"
    "  --screenshot-dir DIR  write DIR/shot-N.png on SIGUSR1 or F12\n"
    "  --headless-smoke   run a few seconds of the game without a window and report the board\n"
    "  --version          print the version\n"
    "  --help             this text\n"
    "Keys: Escape is the back button (opens and closes the settings), F11 full screen.\n";

bool ParseUnsigned(const char* text, unsigned long long& out) {
    if (!text || !*text || *text == '-') return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return errno == 0 && end && *end == '\0';
}

bool ParseSeconds(const char* text, double& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && *end == '\0' && out > 0.0;
}

// The old headless check: the game scene builds its board and runs.
int HeadlessSmoke(std::uint64_t seed) {
    std::puts("Heptad: starting the game scene headless.");
    engine::headless::HarnessOptions options;
    options.echoLog = true;
    options.seed = seed;
    engine::headless::Harness h(std::move(options));
    scenes::RegisterScenes(h.GetEngine());
    h.GetEngine().LoadScene(scenes::kBoot);
    h.StepSeconds(2.f);
    const Table* table = Table::instance();
    if (!table || table->cells().empty()) {
        std::fputs("The game scene did not build its board.\n", stderr);
        return 1;
    }
    std::printf("Game scene running: %zu cells on a %d x %d board, %llu frames in %.2f s of game time.\n",
                table->cells().size(), table->tableWidth, table->tableHeight,
                static_cast<unsigned long long>(h.Time().frameCount), h.Time().time);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path dataFolder;
    std::uint64_t seed = std::random_device{}();
    bool headlessSmoke = false;
    platform::glfw::RunOptions run;
    std::optional<std::string> configUrl;
    bool offline = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long long n = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("heptad %s\n", HEPTAD_VERSION);
            return 0;
        } else if (arg == "--headless-smoke") {
            headlessSmoke = true;
        } else if (arg == "--fixed-step") {
            run.fixedStep = true;
        } else if (arg == "--data-dir" && value && *value) {
            dataFolder = value;
            ++i;
        } else if (arg == "--screenshot-dir" && value && *value) {
            run.screenshotDir = value;
            ++i;
        } else if (arg == "--seed" && ParseUnsigned(value, n)) {
            seed = n;
            ++i;
        } else if (arg == "--seconds" && ParseSeconds(value, run.maxSeconds)) {
            ++i;
        } else if (arg == "--config-url" && value) {
            configUrl = value;
            ++i;
        } else if (arg == "--offline") {
            offline = true;
        } else {
            std::fprintf(stderr, "heptad: bad argument '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (headlessSmoke) return HeadlessSmoke(seed);

    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) {
        std::fputs("heptad: no display to open a window on (DISPLAY is not set); heptad-sim plays the game headless.\n", stderr);
        return 3;
    }

    if (dataFolder.empty()) dataFolder = engine::DefaultDataFolder();
    std::unique_ptr<engine::PrefStore> prefs;
    if (engine::EnsureFolder(dataFolder))
        prefs = std::make_unique<engine::PrefStore>(platform::desktop::MakeFilePrefs(dataFolder / "prefs.json"));
    else
        engine::LogLine("Heptad: cannot use the data folder '" + dataFolder.string() + "'; nothing will be kept");
    if (!run.screenshotDir.empty() && !engine::EnsureFolder(run.screenshotDir)) {
        std::fprintf(stderr, "heptad: cannot use the screenshot folder '%s'\n", run.screenshotDir.c_str());
        return 2;
    }

    platform::glfw::DesktopWindow window;
    std::string error;
    if (!window.Open({}, error)) {
        std::fprintf(stderr, "heptad: %s; heptad-sim plays the game headless.\n", error.c_str());
        return 3;
    }
    platform::gl::Renderer renderer;
    if (!renderer.Init()) {
        std::fputs("heptad: the renderer could not start (see the log above).\n", stderr);
        return 4;
    }

    engine::Rand().Seed(seed);
    {
        engine::Engine game(std::move(prefs));
        platform::desktop::CurlWebClient webClient;
        platform::desktop::DesktopLinkOpener linkOpener;
        platform::desktop::DesktopReachability reachability;
        platform::desktop::ThreadedImageDecoder imageDecoder;
        if (offline) reachability.SetForceOffline(true);
        KorvanMobileAds::WebClients::Provide([&webClient]() -> KorvanMobileAds::WebClient* { return &webClient; });
        KorvanMobileAds::ImageDecoders::Provide(
            [&imageDecoder]() -> KorvanMobileAds::ImageDecoder* { return &imageDecoder; });
        KorvanMobileAds::LinkOpeners::Provide([&linkOpener]() -> KorvanMobileAds::LinkOpener* { return &linkOpener; });
        KorvanMobileAds::Reachabilities::Provide([&reachability]() -> KorvanMobileAds::Reachability* { return &reachability; });
        scenes::Boot().configUrl = configUrl;
        scenes::Boot().dataFolder = dataFolder;
        SaveLoadSystem::SetDataFolder(dataFolder);

        // Sound follows the engine's audio sources after every frame (silent without a device).
        platform::audio::AudioOutput audio;
        run.afterFrame = [&audio](engine::Engine& e) { audio.Sync(e); };

        // The first frame's Loadscene reads the screen, so it must be the window's already.
        window.Attach(&game);
        window.PollEvents();
        scenes::RegisterScenes(game);
        game.LoadScene(scenes::kBoot);
        platform::glfw::RunGame(game, window, renderer, run);
        // The window closed or SIGTERM came: the run on the board is kept for the next start.
        RunKeeper::SaveActiveRun();

        run.afterFrame = nullptr;
        KorvanMobileAds::Reachabilities::Clear();
        KorvanMobileAds::LinkOpeners::Clear();
        KorvanMobileAds::ImageDecoders::Clear();
        KorvanMobileAds::WebClients::Clear();
    }
    renderer.Shutdown();
    window.Close();
    return 0;
}
