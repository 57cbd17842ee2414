/*
 * Sends each log line to the terminal or stderr, to an optional sink and to every registered
 * capture, all from one process-wide state behind a single mutex. The level helpers funnel into
 * Log, which holds that mutex for the whole delivery, so lines from different threads never
 * interleave. Captures register themselves on construction and leave on destruction, and their
 * readers take the same mutex. It is not recursive: a terminal or sink that logs from inside its
 * own call would lock it twice.
 */
#include "engine/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    bool toStderr = true;
    LogLevel stderrLevel = LogLevel::kDebug;
    LogTerminal terminal = nullptr;
    std::unique_ptr<LogSink> sink;
    std::vector<LogCapture*> captures;
};

// Built on first use, so logging from another file's static initialiser still finds a constructed
// state.
LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

void LogDebug(std::string_view line) { Log(LogLevel::kDebug, line); }
void LogLine(std::string_view line) { Log(LogLevel::kInfo, line); }
void LogWarning(std::string_view line) { Log(LogLevel::kWarning, line); }
void LogError(std::string_view line) { Log(LogLevel::kError, line); }

void Log(LogLevel level, std::string_view line) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // The stderr switch and level gate the terminal callback too; the sink and captures below get
    // the line whatever these say.
    if (s.toStderr && level >= s.stderrLevel && s.terminal) {
        s.terminal(level, line);
    } else if (s.toStderr && level >= s.stderrLevel) {
        // Written by length because a string_view need not end in a null.
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (s.sink) s.sink->Write(level, line);
    for (LogCapture* c : s.captures) c->Add(level, line);
}

void SetLogToStderr(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().toStderr = enabled;
}

void SetStderrLevel(LogLevel least) {
    std::lock_guard lock(State().mutex);
    State().stderrLevel = least;
}

void SetLogTerminal(LogTerminal terminal) {
    std::lock_guard lock(State().mutex);
    State().terminal = terminal;
}

void SetLogSink(std::unique_ptr<LogSink> sink) {
    {
        std::lock_guard lock(State().mutex);
        std::swap(State().sink, sink);
    }
    // The old sink goes outside the lock: closing a file may take a while.
}

LogCapture::LogCapture(LogCaptureOptions options) : options_(std::move(options)) {
    if (options_.history > 0) {
        lines_.resize(options_.history);
        for (std::string& slot : lines_) slot.reserve(kSlotBytes);
    }
    // Registering comes last: from here another thread's Log may call Add, which needs the slots
    // ready.
    std::lock_guard lock(State().mutex);
    State().captures.push_back(this);
}

LogCapture::~LogCapture() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

// Runs with the mutex already held by Log, so it must not lock.
void LogCapture::Add(LogLevel level, std::string_view line) {
    if (level < options_.least) return;
    if (!options_.only.empty() &&
        std::none_of(options_.only.begin(), options_.only.end(),
                     [line](const std::string& fragment) { return line.find(fragment) != std::string_view::npos; }))
        return;
    if (options_.history == 0) {
        lines_.emplace_back(line);
        return;
    }
    // Every slot exists from the start with room for a usual line; assign keeps the slot's
    // buffer, so only a line longer than any the slot has held grows it.
    std::string& slot = lines_[(next_ + kept_) % lines_.size()];
    slot.assign(line);
    // Once full, the write lands on the oldest slot and next_ moves past it. With history 3, a
    // fourth line goes to slot (0 + 3) % 3 = 0 and next_ becomes 1, so Lines reads slots 1, 2, 0.
    if (kept_ < lines_.size())
        ++kept_;
    else
        next_ = (next_ + 1) % lines_.size();
}

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard lock(State().mutex);
    const std::size_t kept = Kept();
    std::vector<std::string> ordered;
    ordered.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) ordered.push_back(lines_[(next_ + i) % lines_.size()]);
    return ordered;
}

void LogCapture::Clear() {
    std::lock_guard lock(State().mutex);
    if (options_.history == 0) {
        lines_.clear();
    } else {
        for (std::string& slot : lines_) slot.clear();  // the slots keep their room
    }
    next_ = 0;
    kept_ = 0;
}

bool LogCapture::Contains(std::string_view fragment) const { return Count(fragment) > 0; }

int LogCapture::Count(std::string_view fragment) const {
    std::lock_guard lock(State().mutex);
    int n = 0;
    // Order doesn't matter for counting, and next_ stays 0 until the ring is full, so the first
    // kept slots are exactly the filled ones.
    for (std::size_t i = 0, kept = Kept(); i < kept; ++i)
        if (lines_[i].find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace engine
