#pragma once
// The first scene (build index 0): the service layer, which survives every later scene load,
// and the start-up step that sets the screen up and loads the game scene.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/engine.h"

namespace KorvanMobileAds {
class AdSdk;
}

namespace scenes {

// What the entry point decides about the service layer before the first scene loads.
struct BootSettings {
    // The advertising network; none: the ad controller makes the built-in demo network.
    std::shared_ptr<KorvanMobileAds::AdSdk> adNetwork;
    // Where the remote configuration is served; unset: HEPTAD_CONFIG_URL (empty: none).
    std::optional<std::string> configUrl;
    // Analytics, cached downloads; empty: the game's data folder (SaveLoadSystem::DataFolder,
    // which app::StartGame sets).
    std::filesystem::path dataFolder;
};

// The settings the next build of the first scene uses.
BootSettings& Boot();

void BuildBootScene(engine::Engine& engine);

}  // namespace scenes
