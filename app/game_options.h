#pragma once
// What every entry point of the game decides before it starts: the desktop window and the
// simulator from their command lines, the web page from its arguments.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace app {

struct GameOptions {
    // Where the preferences, the log, analytics, saves and downloads are kept; empty: the
    // platform's default (the user's data folder on the desktop).
    std::filesystem::path dataFolder;
    // Seed of the game's random draws.
    std::uint64_t seed = 1;
    // Where the remote configuration is served; unset: HEPTAD_CONFIG_URL (empty: none).
    std::optional<std::string> configUrl;
    // The VAST ad tag for every full-screen unit (interstitial, rewarded, rewarded interstitial)
    // the remote configuration leaves without one; empty: HEPTAD_VAST_TAG (empty: none, the
    // demo network serves).
    std::string vastTag;
    // Behave as if the device had no network.
    bool offline = false;
    // Every log line on the terminal (otherwise warnings and errors only).
    bool echoLog = false;
    // The log goes to heptad.log in the data folder.
    bool logToDataFolder = true;
};

}  // namespace app
