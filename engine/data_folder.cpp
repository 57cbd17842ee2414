/*
 * Chooses a data path from the environment without touching the disk, and separately creates a
 * folder, reporting a filesystem failure through the log and a bool rather than an exception.
 */
#include "engine/data_folder.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "engine/log.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so the next choice is tried.
    return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

}  // namespace

fs::path DefaultDataFolder() {
    if (const char* xdg = NonEmptyEnv("XDG_DATA_HOME")) {
        fs::path base(xdg);
        // A relative XDG path would move with the working folder, and the data with it.
        if (base.is_absolute()) return base / "heptad";
        LogLine("data folder: ignoring XDG_DATA_HOME='" + std::string(xdg) + "': not an absolute path");
    }
    if (const char* home = NonEmptyEnv("HOME")) return fs::path(home) / ".local" / "share" / "heptad";
    LogLine("data folder: neither XDG_DATA_HOME nor HOME is set; using ./heptad-data");
    return fs::path("heptad-data");
}

bool EnsureFolder(const fs::path& folder) {
    if (folder.empty()) return true;  // the current folder
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec && fs::is_directory(folder, ec)) return true;
    // is_directory can answer false without an error, so a code is supplied here for the message
    // below.
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    LogLine("data folder: could not create folder " + folder.string() + ": " + ec.message());
    return false;
}

}  // namespace engine
