// heptad-sim: starts the app at its first scene on the headless backend and lets a bot play
// whole runs through the pointer, checking the game's invariants on every drop. Prints one
// JSON object of statistics; exits non-zero with the first broken invariant.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/sim/bot.h"
#include "app/sim/sim_ad_service.h"
#include "engine/data_folder.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "platform/headless/harness.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "services/ad_service.h"

namespace {

constexpr const char* kUsage =
    "usage: heptad-sim [--runs N] [--seed S] [--data DIR] [--lesson-played]\n"
    "                  [--continue P] [--change-dice P] [--fill P] [--log]\n"
    "  --runs N          runs to play to the result panel (default 100)\n"
    "  --seed S          seed of the game's and the bot's random draws (default 1)\n"
    "  --data DIR        keep the preferences in DIR/prefs.json (default: in memory)\n"
    "  --lesson-played   start as a returning player: the drag lesson is already played\n"
    "  --continue P      chance of accepting a continue offer, 0 to 1 (default 0.5)\n"
    "  --change-dice P   chance of spending a full change-dice meter (default 0.5)\n"
    "  --fill P          chance that an advertisement is available (default 0.9)\n"
    "  --log             echo the game's log on stderr\n";

bool ParseDouble(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && out >= 0.0 && out <= 1.0;
}

bool ParseUnsigned(const char* text, unsigned long long& out) {
    char* end = nullptr;
    if (*text == '-') return false;
    out = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    sim::BotOptions bot;
    sim::SimAdSettings ads;
    std::string dataFolder;
    bool lessonPlayed = false;
    bool echoLog = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long long n = 0;
        double p = 0.0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--lesson-played") {
            lessonPlayed = true;
        } else if (arg == "--log") {
            echoLog = true;
        } else if (arg == "--runs" && value && ParseUnsigned(value, n) && n > 0 && n < 100000000ULL) {
            bot.runs = static_cast<int>(n);
            ++i;
        } else if (arg == "--seed" && value && ParseUnsigned(value, n)) {
            bot.seed = n;
            ++i;
        } else if (arg == "--data" && value && *value) {
            dataFolder = value;
            ++i;
        } else if (arg == "--continue" && value && ParseDouble(value, p)) {
            bot.continueProbability = p;
            ++i;
        } else if (arg == "--change-dice" && value && ParseDouble(value, p)) {
            bot.changeDiceProbability = p;
            ++i;
        } else if (arg == "--fill" && value && ParseDouble(value, p)) {
            ads.interstitialFill = ads.rewardedFill = p;
            ++i;
        } else {
            std::fprintf(stderr, "heptad-sim: bad argument '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }

    engine::headless::HarnessOptions options;
    options.seed = bot.seed;
    options.echoLog = echoLog;
    if (!dataFolder.empty()) {
        if (!engine::EnsureFolder(dataFolder)) {
            std::fprintf(stderr, "heptad-sim: cannot use the data folder '%s'\n", dataFolder.c_str());
            return 2;
        }
        options.prefs = std::make_unique<engine::PrefStore>(engine::MakeFilePrefs(std::filesystem::path(dataFolder) / "prefs.json"));
    }
    engine::headless::Harness h(std::move(options));
    if (lessonPlayed) h.Prefs().SetInt("PlayedDragTutorial", 1);

    // The advertising network lives beside the service layer for the whole session.
    engine::Object& adObject = h.GetEngine().CreateObject("SimAds");
    h.GetEngine().DontDestroyOnLoad(adObject);
    sim::SimAdService& adService = adObject.AddComponent<sim::SimAdService>();
    adService.settings = ads;
    adService.Seed(bot.seed ^ 0x9e3779b97f4a7c15ULL);
    KorvanMobileAds::AdServices::Provide([ref = engine::Ref<sim::SimAdService>(adService)]() -> KorvanMobileAds::AdService* {
        return ref.get();
    });

    scenes::RegisterScenes(h.GetEngine());
    h.GetEngine().LoadScene(scenes::kBoot);

    const auto started = std::chrono::steady_clock::now();
    sim::Bot player(h, adService, bot);
    const std::optional<std::string> failure = player.Play();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    h.Prefs().Save();

    std::puts(sim::ToJson(player.Stats(), adService, wall, bot.seed).c_str());
    KorvanMobileAds::AdServices::Clear();
    if (failure) {
        std::fprintf(stderr, "heptad-sim: invariant broken after %d runs, %llu drops: %s\n", player.Stats().runs,
                     static_cast<unsigned long long>(player.Stats().drops), failure->c_str());
        return 1;
    }
    return 0;
}
