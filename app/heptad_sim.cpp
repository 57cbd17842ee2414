// heptad-sim: starts the app at its first scene on the headless backend and lets a bot play
// whole runs through the pointer, checking the game's invariants on every drop. Prints one
// JSON object of statistics; exits non-zero with the first broken invariant.
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include <optional>
#include "app/command_line.h"
#include "app/game_start.h"
#include "app/sim/bot.h"
#include "app/sim/sim_ad_service.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "platform/desktop/curl_web_client.h"
#include "platform/desktop/file_prefs.h"
#include "platform/desktop/threaded_image_decoder.h"
#include "platform/headless/harness.h"
#include "ports/web_client.h"
#include "progression/progress_keys.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "services/ad_service.h"
#include "services/admob_controller.h"
#include "services/demo_ad_network.h"
#include "services/vast_ad_network.h"

namespace {

constexpr const char* kUsage =
    "usage: heptad-sim [--runs N] [--seed S] [--data-dir DIR] [--lesson-played]\n"
    "                  [--continue P] [--change-dice P] [--fill P] [--fail-load] [--fail-show]\n"
    "                  [--config-url URL | --config-file PATH] [--vast-tag URL] [--log]\n"
    "  --runs N            runs to play to the result panel, 1 to 99999999 (default 100)\n"
    "  --seed S            seed of the game's, the bot's and the ad network's draws (default 1)\n"
    "  --data-dir DIR      keep preferences, analytics, downloads and the log (heptad.log) in DIR\n"
    "                      (also --data; default: memory for preferences, a temporary folder\n"
    "                      for the rest, no log file)\n"
    "  --lesson-played     start as a returning player: the drag lesson is already played\n"
    "  --continue P        chance of accepting a continue offer, 0 to 1 (default 0.5)\n"
    "  --change-dice P     chance of spending a full change-dice meter (default 0.5)\n"
    "  --fill P            chance that the demo ad network fills a load (default 0.9)\n"
    "  --fail-load         every advertisement fails to load\n"
    "  --fail-show         every advertisement fails to show\n"
    "  --config-url URL    fetch the remote configuration from URL, http or https only\n"
    "                      (default: HEPTAD_CONFIG_URL)\n"
    "  --config-file PATH  serve the configuration document in PATH as the remote one\n"
    "  --vast-tag URL      VAST ad tag for every full-screen ad unit, http or https only\n"
    "                      (default: HEPTAD_VAST_TAG; none: the demo network serves)\n"
    "  --log               show every log line on stderr (default: warnings and errors)\n"
    "The statistics are one JSON object on stdout.\n";

constexpr std::size_t kLogHistory = 2000;
constexpr const char* kRemoteApplied = "thanh cong roi";
constexpr const char* kLocalApplied = "Applying the local configuration";

// Answers every download with the configuration object holding the document of a file, so
// the hub's real fetch path reads a local document.
class FileConfigWebClient final : public KorvanMobileAds::WebClient {
public:
    explicit FileConfigWebClient(std::string document) : document_(std::move(document)) {}
    KorvanMobileAds::WebResponse Get(const KorvanMobileAds::WebRequest&) override {
        KorvanMobileAds::WebResponse r;
        r.transportOk = true;
        r.status = 200;
        r.body = nlohmann::json{{"mobile_ads_android", document_}}.dump();
        return r;
    }

private:
    std::string document_;
};

// What the command line asked for.
struct SimOptions {
    app::GameOptions
        game;  // the data folder (empty: memory and a folder of this process's own), seed, configuration, log
    sim::BotOptions bot;
    KorvanMobileAds::DemoAdSettings ads;
    std::string configFile;
    bool lessonPlayed = false;
};

// Reads the options into `out`. The exit code when the program stops here: 0 after --help,
// 2 after a value that does not fit (printed on stderr).
std::optional<int> ParseOptions(int argc, char** argv, SimOptions& out) {
    app::CommandLine args("heptad-sim", argc, argv);
    while (args.Next()) {
        if (args.Is("--help") || args.Is("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (app::ReadGameOption(args, out.game)) {
            continue;  // --data-dir, --seed, --config-url, --log
        } else if (args.Is("--lesson-played")) {
            out.lessonPlayed = true;
        } else if (args.Is("--runs")) {
            if (auto v = args.Whole(1, 99999999)) out.bot.runs = static_cast<int>(*v);
        } else if (args.Is("--continue")) {
            if (auto v = args.Number(0.0, 1.0)) out.bot.continueProbability = *v;
        } else if (args.Is("--change-dice")) {
            if (auto v = args.Number(0.0, 1.0)) out.bot.changeDiceProbability = *v;
        } else if (args.Is("--fill")) {
            if (auto v = args.Number(0.0, 1.0)) out.ads.fillRate = static_cast<float>(*v);
        } else if (args.Is("--fail-load")) {
            out.ads.failToLoad = true;
        } else if (args.Is("--fail-show")) {
            out.ads.failToShow = true;
        } else if (args.Is("--config-file")) {
            if (auto v = args.Text()) out.configFile = *v;
        } else {
            args.Unknown();
        }
    }
    if (!app::OptionsFit(args, out.game, out.configFile.empty())) return 2;
    // One seed for the game's, the bot's and the ad network's draws.
    out.bot.seed = out.game.seed;
    return std::nullopt;
}

// Where the ad network's counts and the configuration that applied are read for the report.
sim::ServiceReport ReportServices(const KorvanMobileAds::DemoAdNetwork& network,
                                  const engine::LogCapture& configurationLines) {
    sim::ServiceReport services;
    services.configuration = configurationLines.Contains(kRemoteApplied)
                                 ? "remote"
                                 : (configurationLines.Contains(kLocalApplied) ? "local" : "none");
    services.loadRequests = network.LoadRequests();
    services.loadsFilled = network.LoadsFilled();
    services.loadFailures = network.LoadFailures();
    services.shows = network.ShowRequests();
    services.rewardsGranted = network.RewardsGranted();
    if (auto* admob = KorvanMobileAds::AdmobController::instance()) services.retries = admob->retriesScheduled.load();
    return services;
}

// Starts the game on the headless backend, lets the bot play and prints the statistics.
// Returns the exit code: 0, 1 for a broken invariant, 2 for a data folder or configuration
// file that cannot be used.
int Run(SimOptions opts) {
    // The configuration document of a file answers every download instead of the network.
    std::optional<std::string> document;
    if (!opts.configFile.empty()) {
        std::ifstream in(opts.configFile, std::ios::binary);
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            document = text.str();
        }
    }
    if (!opts.configFile.empty() && !document) {
        std::fprintf(stderr, "heptad-sim: cannot read the configuration file '%s'\n", opts.configFile.c_str());
        return 2;
    }
    std::unique_ptr<KorvanMobileAds::WebClient> web;
    if (document)
        web = std::make_unique<FileConfigWebClient>(*document);
    else
        web = std::make_unique<platform::desktop::CurlWebClient>();
    platform::desktop::ThreadedImageDecoder imageDecoder;
    platform::desktop::CurlWebClient vastWeb;  // before the networks: they use it to the end
    auto network = std::make_shared<KorvanMobileAds::DemoAdNetwork>(sim::SimulatorAdSettings(opts.ads, opts.bot.seed));

    app::GameOptions& game = opts.game;
    const bool ownFolder = game.dataFolder.empty();
    app::GamePorts ports;
    if (ownFolder) {
        // Analytics and downloads still need a folder; one of this process's own, and no log file.
        game.dataFolder = std::filesystem::temp_directory_path() / ("heptad-sim-" + std::to_string(::getpid()));
        game.logToDataFolder = false;
    } else {
        ports.preferences = [](const std::filesystem::path& folder) {
            return platform::desktop::MakeFilePrefs(folder / "prefs.json");
        };
    }
    if (document) game.configUrl = "local-file:" + opts.configFile;
    ports.webClient = web.get();
    ports.imageDecoder = &imageDecoder;
    // With a VAST tag the full-screen units run on the VAST network (over the real network,
    // also when a configuration file answers the configuration's download).
    std::shared_ptr<KorvanMobileAds::VastAdNetwork> vast;
    if (const std::string tag = app::VastTagOf(game); !tag.empty()) {
        KorvanMobileAds::VastSettings settings;
        settings.cacheFolder = game.dataFolder / "vast";
        vast = std::make_shared<KorvanMobileAds::VastAdNetwork>(network, settings, &vastWeb);
        KorvanMobileAds::VastTags tags;
        tags.interstitial = tags.rewarded = tags.rewardedInterstitial = tag;
        vast->SetTags(tags);
        ports.adNetwork = vast;
    } else {
        ports.adNetwork = network;
    }
    std::optional<app::StartedGame> wiring(app::StartGame(game, std::move(ports)));
    if (!ownFolder && !wiring->DataFolderUsable()) {
        std::fprintf(stderr, "heptad-sim: cannot use the data folder '%s'\n", game.dataFolder.c_str());
        return 2;
    }

    engine::headless::HarnessOptions harnessOptions;
    harnessOptions.seed = opts.bot.seed;
    harnessOptions.echoLog = true;  // stderr's level (StartGame) decides what shows
    // Memory stays flat over any number of runs: the log keeps its latest lines only.
    harnessOptions.logHistory = kLogHistory;
    harnessOptions.prefs = wiring->TakePrefs();
    sim::CountingAdService counting;
    KorvanMobileAds::AdServices::Provide([&counting]() -> KorvanMobileAds::AdService* { return &counting; });

    // Which configuration applied, from lines written long before the last runs.
    engine::LogCapture configurationLines(engine::LogCaptureOptions{0, {kRemoteApplied, kLocalApplied}});
    int result = 0;
    std::string json;
    {
        engine::headless::Harness h(std::move(harnessOptions));
        if (opts.lessonPlayed) h.Prefs().SetInt(kDragLessonKey, 1);
        scenes::RegisterScenes(h.GetEngine());
        h.GetEngine().LoadScene(scenes::kBoot);

        const auto started = std::chrono::steady_clock::now();
        sim::Bot player(h, counting, *network, opts.bot);
        player.SetVastNetwork(vast.get());
        const std::optional<std::string> failure = player.Play();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        h.Prefs().Save();

        sim::ServiceReport services = ReportServices(*network, configurationLines);
        if (vast) {
            // The last pings are on their way; each has a short time limit.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!vast->Idle() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            services.vast = vast->Counts();
        }
        json = sim::ToJson(player.Stats(), counting, services, wall, opts.bot.seed);
        if (failure) {
            std::fprintf(stderr, "heptad-sim: invariant broken after %d runs, %llu drops: %s\n", player.Stats().runs,
                         static_cast<unsigned long long>(player.Stats().drops), failure->c_str());
            result = 1;
        }
    }
    KorvanMobileAds::AdServices::Clear();
    wiring.reset();
    if (ownFolder) {
        std::error_code ec;
        std::filesystem::remove_all(game.dataFolder, ec);
    }
    std::puts(json.c_str());
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    if (const std::optional<int> exitCode = ParseOptions(argc, argv, options)) return *exitCode;
    return Run(std::move(options));
}
