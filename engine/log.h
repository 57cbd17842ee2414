#pragma once
// Plain log lines. Every line goes to any active LogCapture (tests read what the game wrote),
// to an optional log file and, from its level up, to stderr (unless muted).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// How much a line matters to whoever watches the terminal. The file and captures take all.
enum class LogLevel { kInfo, kWarning, kError };

void LogLine(std::string_view line);     // an info line: what the game is doing
void LogWarning(std::string_view line);  // something went wrong and the game carries on
void LogError(std::string_view line);    // something the player loses (sound, saves, ...)
void Log(LogLevel level, std::string_view line);

// Mute or unmute stderr; the file and captures still receive every line.
void SetLogToStderr(bool enabled);
// The least level stderr shows (default kInfo: every line).
void SetStderrLevel(LogLevel least);

// Also append every line to this file (empty path: no file), with its time and level. Once
// the file would pass `maxBytes` it becomes `<path>.1` (replacing the older one) and a new
// file starts, so the log never takes more than about twice the bound; 0 means no bound.
// False, with a line on stderr, when the file cannot be opened (the log goes on without it).
bool SetLogFile(const std::filesystem::path& path, std::uintmax_t maxBytes = 0);

// Collects every line written while it exists. Captures nest; each sees all lines.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Worker threads log too: these read and change the lines under the log's lock, and
    // Lines() hands out a copy.
    std::vector<std::string> Lines() const;
    bool Contains(std::string_view fragment) const;
    int Count(std::string_view fragment) const;
    void Clear();

private:
    friend void Log(LogLevel level, std::string_view line);
    std::vector<std::string> lines_;
};

}  // namespace engine
