#include "engine/log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>
#include <utility>

namespace engine {
namespace {

// The log file: appended line by line and flushed each time, since the app may be killed at
// any moment and the last lines are the ones worth reading.
struct LogFile {
    std::FILE* file = nullptr;
    std::filesystem::path path;
    std::uintmax_t maxBytes = 0;
    std::uintmax_t size = 0;

    void Close() {
        if (file) std::fclose(file);
        file = nullptr;
    }
    bool Open(const char* mode) {
        file = std::fopen(path.c_str(), mode);
        if (!file) return false;
        std::error_code ec;
        const std::uintmax_t existing = std::filesystem::file_size(path, ec);
        size = ec ? 0 : existing;
        return true;
    }
    // The current file becomes the old one and a new one starts.
    void Rotate() {
        Close();
        std::filesystem::path old = path;
        old += ".1";
        std::error_code ec;
        std::filesystem::rename(path, old, ec);
        // Cannot keep the old lines aside: start over rather than grow past the bound.
        if (!Open(ec ? "wb" : "ab")) return;
    }
    void Write(LogLevel level, std::string_view line) {
        char stamp[48];
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm local{};
        localtime_r(&seconds, &local);
        std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        const char* tag = level == LogLevel::kError ? " error: " : level == LogLevel::kWarning ? " warning: " : " ";
        n += static_cast<std::size_t>(std::snprintf(stamp + n, sizeof stamp - n, ".%03d%s", static_cast<int>(millis), tag));
        const std::uintmax_t bytes = n + line.size() + 1;
        if (maxBytes > 0 && size > 0 && size + bytes > maxBytes) Rotate();
        if (!file) return;
        std::fwrite(stamp, 1, n, file);
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputc('\n', file);
        std::fflush(file);
        size += bytes;
    }
};

struct LogState {
    std::mutex mutex;
    bool toStderr = true;
    LogLevel stderrLevel = LogLevel::kInfo;
    LogFile file;
    std::vector<LogCapture*> captures;
};

LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

void LogLine(std::string_view line) { Log(LogLevel::kInfo, line); }
void LogWarning(std::string_view line) { Log(LogLevel::kWarning, line); }
void LogError(std::string_view line) { Log(LogLevel::kError, line); }

void Log(LogLevel level, std::string_view line) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.toStderr && level >= s.stderrLevel) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (s.file.file) s.file.Write(level, line);
    for (LogCapture* c : s.captures) c->Add(line);
}

void SetLogToStderr(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().toStderr = enabled;
}

void SetStderrLevel(LogLevel least) {
    std::lock_guard lock(State().mutex);
    State().stderrLevel = least;
}

bool SetLogFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.file.Close();
    s.file.path = path;
    s.file.maxBytes = maxBytes;
    s.file.size = 0;
    if (path.empty()) return true;
    if (s.file.Open("ab")) return true;
    std::fprintf(stderr, "Log: cannot write the log file '%s'; the log goes to the terminal only\n", path.c_str());
    return false;
}

LogCapture::LogCapture(LogCaptureOptions options) : options_(std::move(options)) {
    if (options_.history > 0) lines_.reserve(options_.history);
    std::lock_guard lock(State().mutex);
    State().captures.push_back(this);
}

LogCapture::~LogCapture() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

void LogCapture::Add(std::string_view line) {
    if (!options_.only.empty() &&
        std::none_of(options_.only.begin(), options_.only.end(),
                     [line](const std::string& fragment) { return line.find(fragment) != std::string_view::npos; }))
        return;
    if (options_.history == 0 || lines_.size() < options_.history) {
        lines_.emplace_back(line);
        return;
    }
    // Full: overwrite the oldest slot; assign keeps the slot's buffer when the line fits.
    lines_[next_].assign(line);
    next_ = (next_ + 1) % lines_.size();
}

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard lock(State().mutex);
    std::vector<std::string> ordered;
    ordered.reserve(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) ordered.push_back(lines_[(next_ + i) % lines_.size()]);
    return ordered;
}

void LogCapture::Clear() {
    std::lock_guard lock(State().mutex);
    lines_.clear();
    next_ = 0;
}

bool LogCapture::Contains(std::string_view fragment) const { return Count(fragment) > 0; }

int LogCapture::Count(std::string_view fragment) const {
    std::lock_guard lock(State().mutex);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
        return l.find(fragment) != std::string_view::npos;
    }));
}

}  // namespace engine
