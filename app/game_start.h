#pragma once
// The one start-up path of every entry point (the desktop window, the web page, the headless
// simulator): each fills the ports with its platform's pieces and calls StartGame, which wires
// them into the game (the service locators, the first scene's settings, the data folder, the
// random seed, the preferences and the log); what it returns undoes that when it goes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/game_options.h"
#include "engine/prefs.h"
#include "ports/screen_awake.h"
#include "ports/vibrator.h"

namespace KorvanMobileAds {
class AdSdk;
class ImageDecoder;
class LinkOpener;
class Reachability;
class WebClient;
}  // namespace KorvanMobileAds

namespace app {

// The log file in the data folder: 1 MiB, then it becomes heptad.log.1 and a new one starts.
inline constexpr std::uintmax_t kLogFileBytes = 1u << 20;

// The platform's pieces the game reaches. Each may be left empty: the game then uses its own
// stand-in (no downloads, no pictures, links logged, always reachable, vibration logged, the
// built-in demo ad network, preferences in memory, keeping the screen on logged). The pointed-to objects outlive the game.
struct GamePorts {
    // Where the preferences are kept, given the data folder once it is usable.
    std::function<std::unique_ptr<engine::PrefPersistence>(const std::filesystem::path& dataFolder)> preferences;
    KorvanMobileAds::WebClient* webClient = nullptr;
    KorvanMobileAds::ImageDecoder* imageDecoder = nullptr;
    KorvanMobileAds::LinkOpener* linkOpener = nullptr;
    KorvanMobileAds::Reachability* reachability = nullptr;
    KorvanMobileAds::Vibrator* vibrator = nullptr;
    KorvanMobileAds::ScreenAwake* screenAwake = nullptr;
    std::shared_ptr<KorvanMobileAds::AdSdk> adNetwork;
};

// A started game's wiring; destroying it takes every piece out again (the locators, the
// first scene's settings, the data folder, the log file), so the next start begins clean.
class StartedGame {
public:
    StartedGame() = default;
    ~StartedGame();
    StartedGame(StartedGame&& other) noexcept;
    StartedGame& operator=(StartedGame&& other) noexcept;
    StartedGame(const StartedGame&) = delete;
    StartedGame& operator=(const StartedGame&) = delete;

    // The preferences to make the engine with (taken once; in memory when the data folder or
    // the ports had no place for them).
    std::unique_ptr<engine::PrefStore> TakePrefs();
    const std::filesystem::path& DataFolder() const { return dataFolder_; }
    // False when the data folder could not be made: nothing is kept on disk then.
    bool DataFolderUsable() const { return dataFolderUsable_; }

private:
    friend StartedGame StartGame(const GameOptions& options, GamePorts ports);
    void Undo();

    bool active_ = false;
    bool logFile_ = false;
    bool dataFolderUsable_ = false;
    std::filesystem::path dataFolder_;
    std::unique_ptr<engine::PrefStore> prefs_;
};

// Wires the game for a start from its first scene (the caller registers the scenes and loads
// it). An empty data folder in `options` is the platform's default one.
[[nodiscard]] StartedGame StartGame(const GameOptions& options, GamePorts ports);

}  // namespace app
