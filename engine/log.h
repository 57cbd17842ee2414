#pragma once
// Plain log lines. Every line goes to stderr (unless muted), to an optional log file and to
// any active LogCapture (tests read what the game wrote).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

void LogLine(std::string_view line);

// Mute or unmute stderr; the file and captures still receive every line.
void SetLogToStderr(bool enabled);
// Also append every line to this file (empty path: no file).
void SetLogFile(const std::filesystem::path& path);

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
    friend void LogLine(std::string_view line);
    std::vector<std::string> lines_;
};

}  // namespace engine
