#pragma once
// Plain log lines. Every line goes to any active LogCapture (tests read what the game wrote),
// to an optional sink (the log file, which the platform writes: platform/files/log_file.h)
// and, from its level up, to the terminal (stderr unless a platform names its own, such as the
// browser's console; muted on request).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// How much a line matters to whoever watches the terminal. The file and captures take all.
// kDebug is the progress chatter of the ad and bridge layers (what a developer traces, not
// what a player should see scroll past); the browser's console keeps it out of its default view.
enum class LogLevel { kDebug, kInfo, kWarning, kError };

void LogDebug(std::string_view line);    // chatter: each step of the ads and the bridge
void LogLine(std::string_view line);     // an info line: what the game is doing
void LogWarning(std::string_view line);  // something went wrong and the game carries on
void LogError(std::string_view line);    // something the player loses (sound, saves, ...)
void Log(LogLevel level, std::string_view line);

// Mute or unmute stderr; the file and captures still receive every line.
void SetLogToStderr(bool enabled);
// The least level stderr shows (default kDebug: every line).
void SetStderrLevel(LogLevel least);
// Where the terminal's lines go instead of stderr (the browser's console sorts them by level);
// nullptr goes back to stderr. Called under the log's lock, so it must not log.
using LogTerminal = void (*)(LogLevel level, std::string_view line);
void SetLogTerminal(LogTerminal terminal);

// Where every line goes besides the terminal and the captures, whatever its level: the log
// file. Write is called under the log's lock, one line at a time from any thread, so it must
// not log; it should not allocate either, since the game logs in play.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view line) = 0;
};
// Hands every later line to `sink` (nullptr: no sink); the sink it replaces is destroyed.
void SetLogSink(std::unique_ptr<LogSink> sink);

// Collects the lines written while it exists. Captures nest; each sees all lines. A capture
// keeps every line (tests read what the game wrote), or, with a history bound, only the
// latest `history` lines, in slots that are reused so a long session's memory stays flat.
// `only` keeps just the lines containing one of its fragments (a program that wants to know
// whether one line was ever written need not keep the rest).
struct LogCaptureOptions {
    std::size_t history = 0;  // 0: no bound
    std::vector<std::string> only;
    LogLevel least = LogLevel::kDebug;  // kWarning: what the terminal shows by default
};

class LogCapture {
public:
    LogCapture() : LogCapture(LogCaptureOptions{}) {}
    explicit LogCapture(LogCaptureOptions options);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Worker threads log too: these read and change the lines under the log's lock, and
    // Lines() hands out a copy, oldest first.
    std::vector<std::string> Lines() const;
    bool Contains(std::string_view fragment) const;
    int Count(std::string_view fragment) const;
    void Clear();

private:
    friend void Log(LogLevel level, std::string_view line);
    void Add(LogLevel level, std::string_view line);  // under the log's lock
    std::size_t Kept() const { return options_.history == 0 ? lines_.size() : kept_; }

    // Room each slot of a bounded history starts with: the game's lines are shorter.
    static constexpr std::size_t kSlotBytes = 128;

    LogCaptureOptions options_;
    // Without a bound every line; with one, `history` slots made up front: a ring holding
    // kept_ lines, the oldest at next_.
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    std::size_t kept_ = 0;
};

}  // namespace engine
