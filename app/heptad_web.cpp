// Heptad in the browser: the same game and renderer as the desktop, on WebGL 1, driven by the
// page's animation frames (platform/web/web_window.h). The page (platform/web/page/index.html)
// gives the canvas "#canvas" and the program arguments (Module.arguments): --seed N,
// --config-url URL, --vast-tag URL, --offline.
//
// No threads: the page needs no cross-origin isolation, so it runs from any static host and
// inside Android's WebView. The service layer's background work runs on the page's event
// loop: downloads are asynchronous fetches, and the rest (the demo ad network's timed events,
// the configuration client's queue) is pumped once a frame, just before the game's frame
// (KorvanMobileAds::FramePump); the sound clips render in slices after it (AudioOutput::Sync).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/game_start.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/video_backend.h"
#include "platform/audio/openal_backend.h"
#include "platform/gl/renderer.h"
#include "platform/web/baked_font.h"
#include "platform/web/browser_image_decoder.h"
#include "platform/web/browser_services.h"
#include "platform/web/video_overlay.h"
#include "platform/web/video_types.h"
#include "platform/web/web_window.h"
#include "scenes/game_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "services/background_work.h"
#include "services/remote_config_client.h"
#include "services/vast_ad_network.h"

#ifndef HEPTAD_VERSION
#define HEPTAD_VERSION "unknown"
#endif

namespace {

// Where the game's files live in the page's in-memory file system (save files, downloads,
// the analytics device); the preferences are in localStorage.
constexpr const char* kDataFolder = "/heptad";

// The page's arguments; a value that does not fit is logged and left out (the page cannot show
// a usage text, and the game still starts).
app::GameOptions ParseArguments(int argc, char** argv) {
    app::GameOptions o;
    o.seed = std::random_device{}();
    o.dataFolder = kDataFolder;
    // The page's console shows every line; there is no log file.
    o.echoLog = true;
    o.logToDataFolder = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--seed" && value && *value && *value != '-') {
            errno = 0;
            char* end = nullptr;
            const unsigned long long n = std::strtoull(value, &end, 10);
            if (errno == 0 && end && *end == '\0') {
                o.seed = n;
                ++i;
                continue;
            }
            engine::LogLine(std::string("Heptad: ignoring --seed '") + value + "' (not a whole number)");
            ++i;
        } else if (arg == "--config-url" && value) {
            o.configUrl = value;
            ++i;
        } else if (arg == "--vast-tag" && value) {
            // The page passes only http(s) addresses; anything else is left out here too.
            if (const auto problem = app::ConfigUrlProblem(value))
                engine::LogLine(std::string("Heptad: ignoring --vast-tag '") + value + "' (" + *problem + ")");
            else
                o.vastTag = value;
            ++i;
        } else if (arg == "--offline") {
            o.offline = true;
        } else {
            engine::LogLine("Heptad: ignoring the unknown argument '" + arg + "'");
        }
    }
    return o;
}

// Everything the page's game is made of. It lives as long as the page and is never destroyed
// (the page closing ends it).
struct WebGame {
    explicit WebGame(const app::GameOptions& options)
        : ads(MakeAdNetwork(options, &webClient)),
          started(app::StartGame(options, Ports())),
          game(started.TakePrefs()) {
        platform::web::RouteLinesToConsole(std::filesystem::path(kDataFolder) /
                                           KorvanMobileAds::kAnalyticsEventsFileName);
    }

    // The browser's pieces of the game: localStorage, fetch, window.open, navigator.onLine,
    // the browser's image decoder, navigator.vibrate and the Android package's screen kept on.
    app::GamePorts Ports() {
        app::GamePorts ports;
        ports.preferences = [](const std::filesystem::path&) -> std::unique_ptr<engine::PrefPersistence> {
            return std::make_unique<platform::web::StoragePrefs>(std::make_unique<platform::web::LocalStorage>());
        };
        ports.webClient = &webClient;
        ports.imageDecoder = &imageDecoder;
        ports.linkOpener = &linkOpener;
        ports.reachability = &reachability;
        ports.vibrator = &vibrator;
        ports.screenAwake = &screenAwake;
        ports.adNetwork = ads;
        return ports;
    }

    // The ads: the VAST network for every full-screen unit with a tag (the remote
    // configuration's, else ?vast=), the demo network for the rest.
    static std::shared_ptr<KorvanMobileAds::VastAdNetwork> MakeAdNetwork(const app::GameOptions& options,
                                                                         KorvanMobileAds::WebClient* client) {
        KorvanMobileAds::VastSettings settings;
        settings.cacheFolder = std::filesystem::path(kDataFolder) / "vast";
        // The cache is the page's memory (and the <video> takes a Blob copy): fewer, smaller files.
        settings.maxMediaBytes = 16u << 20;
        settings.maxCachedFiles = 2;
        settings.canPlay = [](std::string_view type) { return platform::web::CanPlayVideoType(type); };
        auto ads = std::make_shared<KorvanMobileAds::VastAdNetwork>(nullptr, settings, client);
        if (!options.vastTag.empty()) {
            KorvanMobileAds::VastTags tags;
            tags.interstitial = tags.rewarded = tags.rewardedInterstitial = options.vastTag;
            ads->SetTags(tags);
        }
        return ads;
    }

    platform::web::FetchWebClient webClient;
    std::shared_ptr<KorvanMobileAds::VastAdNetwork> ads;
    platform::web::BrowserImageDecoder imageDecoder;
    platform::web::BrowserLinkOpener linkOpener;
    platform::web::BrowserReachability reachability;
    platform::web::BrowserVibrator vibrator;
    platform::web::BrowserScreenAwake screenAwake;
    app::StartedGame started;
    engine::Engine game;
    platform::web::WebWindow window;
    platform::gl::Renderer renderer;
    platform::audio::AudioOutput audio;
    platform::web::VideoOverlay video;
    platform::web::WebVideoBackend videoBackend;
};

}  // namespace

int main(int argc, char** argv) {
    std::printf("Heptad %s (web)\n", HEPTAD_VERSION);
    platform::web::LogToConsole();
    const app::GameOptions options = ParseArguments(argc, argv);
    platform::web::ProvideEmbeddedFonts();
    auto* web = new WebGame(options);
    if (options.offline) web->reachability.SetForceOffline(true);

    std::string error;
    if (!web->window.Open(error)) {
        engine::LogLine("Heptad: " + error);
        return 1;
    }
    platform::gl::RendererOptions drawing;
    drawing.targetKeepsPixels = true;  // the window's canvas preserves its drawing buffer
    if (!web->renderer.Init(drawing)) {
        engine::LogLine("Heptad: the renderer could not start (see above)");
        return 1;
    }
    // The first frame's Loadscene reads the screen, so it must be the canvas's already.
    web->window.Attach(&web->game);
    engine::SetVideoBackend(&web->videoBackend);  // the page lives as long as the game: never removed
    scenes::RegisterScenes(web->game);
    web->game.LoadScene(scenes::kBoot);

    platform::web::RunOptions run;
    run.beforeFrame = [] { KorvanMobileAds::FramePump::Pump(); };
    run.afterFrame = [web](engine::Engine& e) {
        web->audio.Sync(e);
        web->video.Sync(e, web->window.CurrentViewport(), web->window.CssScale());
    };
    run.busy = [web] { return web->audio.PendingRenders() > 0; };
    // The run on the board (when it is at rest) and every preference go to the browser's
    // storage.
    run.onPageHide = [web] { scenes::SaveActiveRun(web->game); };
    platform::web::RunGame(web->game, web->window, web->renderer, std::move(run));
    return 0;
}
