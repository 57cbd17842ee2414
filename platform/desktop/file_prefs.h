#pragma once
// The desktop's preference persistence: one JSON file (engine::EncodePrefsDocument), replaced
// atomically on every write. A corrupt file is moved aside (never deleted) and the game starts
// from defaults.
#include <filesystem>
#include <memory>

#include "engine/prefs.h"

namespace platform::desktop {

std::unique_ptr<engine::PrefPersistence> MakeFilePrefs(std::filesystem::path file);

}  // namespace platform::desktop
