#pragma once
// The app started as on a phone and stepped until the game scene has built its board, for the
// tests that draw it. The demo network answers on a thread of its own, in real seconds: a
// banner or card that fills would come in over the board at a time the test does not choose,
// so unless a test brings a network of its own, the one it boots with never fills.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "board/table.h"
#include "platform/headless/harness.h"
#include "progression/tutorial.h"
#include "scenes/boot_scene.h"
#include "scenes/game_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "services/demo_ad_network.h"

namespace render_test {

// The demo network's settings under which no load ever fills.
inline KorvanMobileAds::DemoAdSettings NeverFillingAds() {
    KorvanMobileAds::DemoAdSettings ads;
    ads.loadSeconds = 1e6f;
    return ads;
}

// How a test boots, where it differs from the plain boot:
//   GameBoot().Stepping(0.5f).WithoutRemoteConfig().WithDataFolder(folder)
struct GameBoot {
    float seconds = 2.f;                              // stepped once the first scene is loaded
    std::shared_ptr<KorvanMobileAds::AdSdk> network;  // none: a demo network that never fills
    std::optional<std::string> configUrl;             // unset: as the app decides ("": none)
    std::filesystem::path dataFolder;                 // empty: the game's own

    GameBoot& Stepping(float s) {
        seconds = s;
        return *this;
    }
    GameBoot& WithNetwork(std::shared_ptr<KorvanMobileAds::AdSdk> n) {
        network = std::move(n);
        return *this;
    }
    GameBoot& WithoutRemoteConfig() {
        configUrl = "";
        return *this;
    }
    GameBoot& WithDataFolder(std::filesystem::path folder) {
        dataFolder = std::move(folder);
        return *this;
    }
};

// Boots the harness's engine to the game scene. The boot settings are cleared afterwards, so
// the next test's boot starts from the app's own.
inline void BootToGame(engine::headless::Harness& h, GameBoot boot = {}) {
    scenes::Boot().adNetwork =
        boot.network ? std::move(boot.network) : std::make_shared<KorvanMobileAds::DemoAdNetwork>(NeverFillingAds());
    scenes::Boot().configUrl = std::move(boot.configUrl);
    scenes::Boot().dataFolder = std::move(boot.dataFolder);
    scenes::RegisterScenes(h.GetEngine());
    h.GetEngine().LoadScene(scenes::kBoot);
    h.StepSeconds(boot.seconds);
    scenes::Boot() = {};
}

// A harness with that seed and screen, booted to the game scene.
inline std::unique_ptr<engine::headless::Harness> BootedGame(std::uint64_t seed, int width, int height,
                                                             GameBoot boot = {}) {
    engine::headless::HarnessOptions options;
    options.seed = seed;
    options.screenWidth = width;
    options.screenHeight = height;
    auto h = std::make_unique<engine::headless::Harness>(std::move(options));
    BootToGame(*h, std::move(boot));
    return h;
}

// A returning player's board: the first run's drag lesson, which holds the pause back, marked
// done and one frame stepped. Null where the game scene has no board.
inline Table* PastTheDragLesson(engine::headless::Harness& h) {
    Table* table = scenes::GameTable(h.GetEngine());
    if (table && table->tutorial) table->tutorial->doneDragTutorial();
    h.Step();
    return table;
}

}  // namespace render_test
