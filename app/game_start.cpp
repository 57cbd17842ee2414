#include "app/game_start.h"

#include <csignal>
#include <utility>

#include "engine/data_folder.h"
#include "engine/log.h"
#include "engine/random.h"
#include "platform/files/log_file.h"
#include "ports/image_decoder.h"
#include "ports/link_opener.h"
#include "ports/reachability.h"
#include "ports/web_client.h"
#include "scenes/boot_scene.h"
#include "shell/save_load_system.h"

namespace app {
namespace {

// Hands `service` to the game through its locator; nothing when there is none.
template <class Locator, class Service>
void Install(Service* service) {
    // The function captures the bare pointer and owns nothing, so the service must live until the
    // locator is cleared.
    if (service) Locator::Provide([service] { return service; });
}

}  // namespace

StartedGame StartGame(const GameOptions& options, GamePorts ports) {
    StartedGame started;
    started.active_ = true;
    engine::SetStderrLevel(options.echoLog ? engine::LogLevel::kDebug : engine::LogLevel::kWarning);
    engine::Rand().Seed(options.seed);
#ifdef SIGXFSZ
    // A file size limit (ulimit -f) would otherwise kill the game the moment the log or a save
    // reaches it; ignored, the write fails with EFBIG and is handled like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
#endif

    // The data folder is held once: the save files read it, and so does the first scene's
    // service layer (analytics, cached downloads) unless a test set its own.
    started.dataFolder_ = options.dataFolder.empty() ? SaveLoadSystem::DataFolder() : options.dataFolder;
    SaveLoadSystem::SetDataFolder(started.dataFolder_);
    started.dataFolderUsable_ = engine::EnsureFolder(started.dataFolder_);
    std::unique_ptr<engine::PrefPersistence> persistence;
    if (started.dataFolderUsable_) {
        if (options.logToDataFolder)
            started.logFile_ = platform::files::SetLogFile(started.dataFolder_ / "heptad.log", kLogFileBytes);
        if (ports.preferences) persistence = ports.preferences(started.dataFolder_);
    }
    started.prefs_ = std::make_unique<engine::PrefStore>(std::move(persistence));

    Install<KorvanMobileAds::WebClients>(ports.webClient);
    Install<KorvanMobileAds::ImageDecoders>(ports.imageDecoder);
    Install<KorvanMobileAds::LinkOpeners>(ports.linkOpener);
    Install<KorvanMobileAds::Reachabilities>(ports.reachability);
    Install<KorvanMobileAds::Vibrators>(ports.vibrator);
    Install<KorvanMobileAds::ScreenAwakes>(ports.screenAwake);
    scenes::BootSettings& boot = scenes::Boot();
    boot.configUrl = options.configUrl;
    boot.adNetwork = std::move(ports.adNetwork);
    return started;
}

StartedGame::~StartedGame() { Undo(); }

// The members start at their defaults, so active_ is false and the Undo inside the assignment does
// nothing.
StartedGame::StartedGame(StartedGame&& other) noexcept { *this = std::move(other); }

StartedGame& StartedGame::operator=(StartedGame&& other) noexcept {
    if (this != &other) {
        Undo();
        // Clearing the source's flag keeps its destructor from taking out the wiring that now
        // belongs to this object.
        active_ = std::exchange(other.active_, false);
        logFile_ = other.logFile_;
        dataFolderUsable_ = other.dataFolderUsable_;
        dataFolder_ = std::move(other.dataFolder_);
        prefs_ = std::move(other.prefs_);
    }
    return *this;
}

std::unique_ptr<engine::PrefStore> StartedGame::TakePrefs() {
    // Moving out leaves prefs_ null, so a second call gets a new default store rather than a null
    // pointer.
    return prefs_ ? std::move(prefs_) : std::make_unique<engine::PrefStore>();
}

void StartedGame::Undo() {
    if (!std::exchange(active_, false)) return;
    KorvanMobileAds::Reachabilities::Clear();
    KorvanMobileAds::LinkOpeners::Clear();
    KorvanMobileAds::ImageDecoders::Clear();
    KorvanMobileAds::WebClients::Clear();
    KorvanMobileAds::Vibrators::Clear();
    KorvanMobileAds::ScreenAwakes::Clear();
    scenes::Boot() = {};
    SaveLoadSystem::ResetDataFolder();
    if (logFile_) platform::files::SetLogFile({});
}

}  // namespace app
