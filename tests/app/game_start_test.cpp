// The one start-up path: what StartGame wires (the platform's pieces, the one data folder the
// save files and the service layer both use, the preferences) and that its end takes it all
// out again, so a second start in the same process begins clean.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/game_start.h"
#include "engine/data_folder.h"
#include "engine/log.h"
#include "platform/headless/harness.h"
#include "ports/link_opener.h"
#include "ports/reachability.h"
#include "scenes/boot_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "services/cross_promotion_controller.h"
#include "services/demo_ad_network.h"
#include "services/service_controller.h"
#include "shell/save_load_system.h"
#include "tests/app/run_program.h"

namespace {

// The test tells by its address which opener is registered; opening does nothing and reports
// success.
class NamedLinkOpener final : public KorvanMobileAds::LinkOpener {
public:
    bool Open(const std::string&) override { return true; }
};

class Offline final : public KorvanMobileAds::Reachability {
public:
    bool IsReachable() override { return false; }
};

// The inner block is the life of one started game: the wiring is checked inside it and its removal
// after it. The opener and the reachability object are declared outside because the ports take
// plain pointers to them, which have to stay good until started is destroyed.
TEST(StartGame, TheSaveFilesAndTheServiceLayerShareOneDataFolderAndTheEndUndoesTheWiring) {
    const apptest::TempFolder data("heptad-start");
    NamedLinkOpener opener;
    Offline reachability;
    int preferenceFolders = 0;
    app::GameOptions options;
    // Only the parent exists yet, so the start has to make this folder itself.
    options.dataFolder = data.path() / "game";
    options.logToDataFolder = true;
    {
        app::GamePorts ports;
        ports.linkOpener = &opener;
        ports.reachability = &reachability;
        ports.adNetwork = std::make_shared<KorvanMobileAds::DemoAdNetwork>(KorvanMobileAds::DemoAdSettings{});
        // Counts its calls and checks the folder it is handed; the null it returns gives the start
        // no persistence object to work with.
        ports.preferences = [&](const std::filesystem::path& folder) {
            ++preferenceFolders;
            EXPECT_EQ(folder, options.dataFolder);
            return std::unique_ptr<engine::PrefPersistence>();
        };
        app::StartedGame started = app::StartGame(options, std::move(ports));
        ASSERT_TRUE(started.DataFolderUsable());
        EXPECT_EQ(preferenceFolders, 1);
        EXPECT_EQ(KorvanMobileAds::LinkOpeners::Get(), &opener);
        EXPECT_EQ(KorvanMobileAds::Reachabilities::Get(), &reachability);
        EXPECT_EQ(SaveLoadSystem::DataFolder(), options.dataFolder);

        // Declared after started, so it is destroyed first: the harness is gone before the wiring
        // is undone.
        engine::headless::Harness h(engine::headless::HarnessOptions{});
        scenes::RegisterScenes(h.GetEngine());
        h.GetEngine().LoadScene(scenes::kBoot);
        h.Step(2);
        // An ASSERT, as the next line goes through the pointer.
        ASSERT_NE(KorvanMobileAds::ServiceController::instance(), nullptr);
        EXPECT_EQ(KorvanMobileAds::ServiceController::instance()->settings.dataFolder, options.dataFolder);
        ASSERT_NE(Korvan::CrossPromotion::CrossPromotionController::instance(), nullptr);
        EXPECT_EQ(Korvan::CrossPromotion::CrossPromotionController::instance()->dataFolder, options.dataFolder);
        engine::LogLine("start test: a line for the log file");
    }
    EXPECT_TRUE(std::filesystem::exists(options.dataFolder / "heptad.log"));
    EXPECT_EQ(KorvanMobileAds::LinkOpeners::Current(), nullptr);
    EXPECT_EQ(KorvanMobileAds::Reachabilities::Current(), nullptr);
    EXPECT_EQ(scenes::Boot().adNetwork, nullptr);
    EXPECT_EQ(SaveLoadSystem::DataFolder(), engine::DefaultDataFolder());
    // The log file is closed: nothing more reaches it.
    const auto size = std::filesystem::file_size(options.dataFolder / "heptad.log");
    // The size was taken before this line, so an equal size after it shows that the line did not
    // reach the file.
    engine::LogLine("start test: after the end");
    EXPECT_EQ(std::filesystem::file_size(options.dataFolder / "heptad.log"), size);
}

// A few seconds of ordinary play with the demo ad network. The ads' and the bridge's progress
// lines are chatter: they belong in the log file, not on the terminal, and not in the browser
// console's default view (its lines from info up; the chatter is console.debug there).
TEST(StartGame, NormalPlayKeepsItsChatterInTheLogFileAndOffTheTerminal) {
    const apptest::TempFolder data("heptad-start-chatter");
    app::GameOptions options;
    options.dataFolder = data.path() / "game";
    options.logToDataFolder = true;
    Offline reachability;
    // Lines the game always writes in its first seconds: the bridge's frame, the ad
    // controller's steps and the music's pick ("1  3": the track and the count).
    const std::vector<std::string> chatter = {"=====Banner Show success!=====", "hien quang cao banner khong  True",
                                              "Admob Show banner", "Admob: -demo-banner-", "  3"};
    std::string fileText;
    {
        app::GamePorts ports;
        ports.reachability = &reachability;
        ports.adNetwork = std::make_shared<KorvanMobileAds::DemoAdNetwork>(KorvanMobileAds::DemoAdSettings{});
        app::StartedGame started = app::StartGame(options, std::move(ports));
        ASSERT_TRUE(started.DataFolderUsable());
        engine::LogCapture all;
        engine::LogCapture shown(engine::LogCaptureOptions{0, {}, engine::LogLevel::kInfo});
        {
            engine::headless::Harness h(engine::headless::HarnessOptions{});
            scenes::RegisterScenes(h.GetEngine());
            h.GetEngine().LoadScene(scenes::kBoot);
            h.StepSeconds(8.f);
        }
        for (const std::string& line : chatter) {
            SCOPED_TRACE(line);
            EXPECT_TRUE(all.Contains(line));
            EXPECT_FALSE(shown.Contains(line));
        }
    }
    std::ifstream in(options.dataFolder / "heptad.log");
    fileText.assign(std::istreambuf_iterator<char>(in), {});
    for (const std::string& line : chatter) EXPECT_NE(fileText.find(line), std::string::npos) << line;
}

// The data folder's path names an existing ordinary file, so no folder can be made there. The
// start must still hand out a working store, without asking the preferences factory for a
// persistence.
TEST(StartGame, AFolderThatCannotBeMadeKeepsThePreferencesInMemory) {
    const apptest::TempFolder data("heptad-start-file");
    const std::filesystem::path file = data.path() / "not-a-folder";
    // The temporary stream closes at the end of this statement, so its one byte is written before
    // the start; the size of 1 checked last shows that the file kept its length.
    std::ofstream(file) << "x";
    bool asked = false;
    app::GameOptions options;
    options.dataFolder = file;
    app::GamePorts ports;
    ports.preferences = [&](const std::filesystem::path&) {
        asked = true;
        return std::unique_ptr<engine::PrefPersistence>();
    };
    app::StartedGame started = app::StartGame(options, std::move(ports));
    EXPECT_FALSE(started.DataFolderUsable());
    EXPECT_FALSE(asked);
    // Ownership of the store passes to the test here.
    std::unique_ptr<engine::PrefStore> prefs = started.TakePrefs();
    ASSERT_NE(prefs, nullptr);
    prefs->SetInt("HighScore", 7);
    EXPECT_EQ(prefs->GetInt("HighScore"), 7);
    EXPECT_EQ(std::filesystem::file_size(file), 1u);
}

}  // namespace
