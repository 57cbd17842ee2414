// Heptad's entry point: opens the window and plays the game from its first scene. Where there
// is no display it says so and points to the headless simulator.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "app/command_line.h"
#include "app/game_start.h"
#include "board/table.h"
#include "engine/data_folder.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/video_backend.h"
#include "platform/audio/openal_backend.h"
#include "platform/desktop/curl_web_client.h"
#include "platform/desktop/desktop_link_opener.h"
#include "platform/desktop/desktop_reachability.h"
#include "platform/desktop/file_prefs.h"
#include "platform/desktop/threaded_image_decoder.h"
#include "platform/files/log_file.h"
#include "platform/gl/renderer.h"
#include "platform/glfw/desktop_window.h"
#include "platform/headless/harness.h"
#include "platform/video/ffmpeg_video.h"
#include "scenes/game_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "services/vast_ad_network.h"

#ifndef HEPTAD_VERSION
// Stands in when the build defines no version. A value from the build must be a quoted string,
// since it is printed with %s and appended to a std::string.
#define HEPTAD_VERSION "unknown"
#endif

namespace {

constexpr const char* kUsage =
    "usage: heptad [options]\n"
    "Plays Heptad in a window.\n"
    "  --data-dir DIR     keep the preferences and the log (heptad.log) in DIR (also --data;\n"
    "                     default: the user's data folder)\n"
    "  --seed N           seed of the game's random draws (default: from the clock)\n"
    "  --config-url URL   fetch the remote configuration from URL, http or https only\n"
    "                     (default: HEPTAD_CONFIG_URL)\n"
    "  --vast-tag URL     VAST ad tag for every full-screen ad unit the configuration leaves\n"
    "                     without one, http or https only (default: HEPTAD_VAST_TAG)\n"
    "  --offline          behave as if the device had no network (also HEPTAD_OFFLINE=1)\n"
    "  --log              show every log line on the terminal (default: warnings and errors;\n"
    "                     the log file has every line)\n"
    "  --fixed-step       advance exactly 1/60 s a frame (reproducible runs)\n"
    "  --seconds S        quit after S seconds of game time\n"
    "  --screenshot-dir DIR  write DIR/shot-N.png on SIGUSR1 or F12\n"
    "  --headless-smoke   run a few seconds of the game without a window and report the board\n"
    "  --version          print the version\n"
    "  --help             this text\n"
    "Environment: HEPTAD_AUDIO=off plays silent; HEPTAD_CONFIG_URL, HEPTAD_VAST_TAG, HEPTAD_OFFLINE as above.\n"
    "Keys: Escape is the back button (opens and closes the settings), F11 full screen.\n";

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
    const Table* table = scenes::GameTable(h.GetEngine());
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
    app::GameOptions options;
    options.seed = std::random_device{}();
    bool headlessSmoke = false;
    platform::glfw::RunOptions run;
    app::CommandLine args("heptad", argc, argv);
    while (args.Next()) {
        if (args.Is("--help") || args.Is("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (args.Is("--version")) {
            std::printf("heptad %s\n", HEPTAD_VERSION);
            return 0;
        } else if (app::ReadGameOption(args, options)) {
            continue;  // --data-dir, --seed, --config-url, --log
        } else if (args.Is("--headless-smoke")) {
            headlessSmoke = true;
        } else if (args.Is("--fixed-step")) {
            run.fixedStep = true;
        } else if (args.Is("--screenshot-dir")) {
            if (auto v = args.Text()) run.screenshotDir = *v;
        } else if (args.Is("--seconds")) {
            if (auto v = args.Number(0.0, HUGE_VAL, false)) run.maxSeconds = *v;
        } else if (args.Is("--offline")) {
            options.offline = true;
        } else {
            args.Unknown();
        }
    }
    if (!app::OptionsFit(args, options)) return 2;

    if (headlessSmoke) {
        engine::SetStderrLevel(options.echoLog ? engine::LogLevel::kDebug : engine::LogLevel::kWarning);
        // Only a folder asked for gets the smoke run's log; the user's own is left alone.
        if (!options.dataFolder.empty() && engine::EnsureFolder(options.dataFolder))
            platform::files::SetLogFile(options.dataFolder / "heptad.log", app::kLogFileBytes);
        const int result = HeadlessSmoke(options.seed);
        platform::files::SetLogFile({});
        return result;
    }

    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) {
        std::fputs("heptad: no display to open a window on (DISPLAY is not set); heptad-sim plays the game headless.\n",
                   stderr);
        return 3;
    }

    // The desktop's pieces of the game: files, downloads over libcurl, the system's link
    // opener, the network's reachability, pictures decoded on a worker thread.
    platform::desktop::CurlWebClient webClient;
    platform::desktop::DesktopLinkOpener linkOpener;
    platform::desktop::DesktopReachability reachability;
    platform::desktop::ThreadedImageDecoder imageDecoder;
    if (options.offline) reachability.SetForceOffline(true);
    app::GamePorts ports;
    ports.preferences = [](const std::filesystem::path& folder) {
        return platform::desktop::MakeFilePrefs(folder / "prefs.json");
    };
    ports.webClient = &webClient;
    ports.linkOpener = &linkOpener;
    ports.reachability = &reachability;
    ports.imageDecoder = &imageDecoder;
    if (options.dataFolder.empty()) options.dataFolder = engine::DefaultDataFolder();
    // The ads: the VAST network for every full-screen unit with a tag (from the remote
    // configuration, else --vast-tag), the demo network for the rest.
    KorvanMobileAds::VastSettings vastSettings;
    vastSettings.cacheFolder = options.dataFolder / "vast";
    auto ads = std::make_shared<KorvanMobileAds::VastAdNetwork>(nullptr, vastSettings, &webClient);
    if (const std::string tag = app::VastTagOf(options); !tag.empty()) {
        KorvanMobileAds::VastTags tags;
        tags.interstitial = tags.rewarded = tags.rewardedInterstitial = tag;
        ads->SetTags(tags);
    }
    ports.adNetwork = ads;
    app::StartedGame started = app::StartGame(options, std::move(ports));
    const std::filesystem::path& dataFolder = started.DataFolder();
    if (!started.DataFolderUsable())
        engine::LogWarning("Heptad: cannot use the data folder '" + dataFolder.string() + "'; nothing will be kept");
    engine::LogLine(std::string("Heptad ") + HEPTAD_VERSION + " starting; data folder '" + dataFolder.string() + "'");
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
        std::fprintf(stderr, "heptad: the renderer could not start (its lines are in %s).\n",
                     (dataFolder / "heptad.log").c_str());
        return 4;
    }

    {
        engine::Engine game(started.TakePrefs());
        // Sound follows the engine's audio sources after every frame (silent without a device).
        platform::audio::AudioOutput audio;
        run.afterFrame = [&audio](engine::Engine& e) { audio.Sync(e); };
        // Videos (promotions, advertisements) decode through FFmpeg, their sound through the
        // same output; the backend goes before the output does, and stops every video's worker.
        platform::video::FfmpegVideoBackend video(&audio);
        engine::SetVideoBackend(&video);

        // The first frame's Loadscene reads the screen, so it must be the window's already.
        window.Attach(&game);
        window.PollEvents();
        scenes::RegisterScenes(game);
        game.LoadScene(scenes::kBoot);
        platform::glfw::RunGame(game, window, renderer, run);
        // The player has quit: the window goes at once, since what follows (the workers ending,
        // a download that stalls among them) may take seconds. The run on the board is kept
        // for the next start.
        window.Hide();
        scenes::SaveActiveRun(game);
        run.afterFrame = nullptr;
        engine::SetVideoBackend(nullptr);
    }
    renderer.Shutdown();
    window.Close();
    return 0;
}
