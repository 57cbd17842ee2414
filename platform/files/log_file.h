#pragma once
// The log file: every log line appended with its time and level ("2027-01-03 22:10:05.123
// warning: ..."), each in one write of its own, since the app may be killed at any moment and
// the last lines are the ones worth reading. The engine hands it the lines (engine::LogSink).
#include <cstdint>
#include <filesystem>

namespace platform::files {

// Appends every later log line to this file (empty path: no file). Once the file would pass
// `maxBytes` it becomes `<path>.1` (replacing the older one) and a new file starts, so the log
// never takes more than about twice the bound; 0 means no bound. False, with a line on stderr,
// when the file cannot be opened (the log goes on without it).
bool SetLogFile(const std::filesystem::path& path, std::uintmax_t maxBytes = 0);

}  // namespace platform::files
