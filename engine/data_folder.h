#pragma once
// Where the game keeps its own files (preferences, saves, logs).
#include <filesystem>

namespace engine {

// $XDG_DATA_HOME/heptad when XDG_DATA_HOME is set and absolute, else $HOME/.local/share/heptad,
// else a relative "heptad-data" (the game still runs, keeping its data next to where it started).
std::filesystem::path DefaultDataFolder();

// Creates the folder and any missing parents. Logs and returns false when that fails or the
// path exists as something other than a folder.
bool EnsureFolder(const std::filesystem::path& folder);

}  // namespace engine
