#include "engine/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

#include "engine/regular_file.h"

namespace engine {
namespace {

// The log file: each line goes to the file in one write of its own, since the app may be
// killed at any moment and the last lines are the ones worth reading. The line is put
// together in a buffer the file keeps, so writing one allocates nothing.
struct LogFile {
    int fd = -1;
    std::filesystem::path path;
    std::filesystem::path rotated;  // <path>.1, made once
    std::uintmax_t maxBytes = 0;
    std::uintmax_t size = 0;
    std::filesystem::path movedAside;  // not yet reported
    char buffer[1024];

    bool IsOpen() const { return fd >= 0; }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // Anything but a regular file at the path (a link to elsewhere, a FIFO that would hang
    // the game) is moved aside and a new file started; `movedAside` says where it went.
    bool Open(bool truncate) {
        OpenedFile f = OpenForAppend(path, truncate);
        if (!f.movedAside.empty()) movedAside = f.movedAside;
        if (!f.ok()) return false;
        fd = f.fd;
        struct stat st {};
        size = ::fstat(fd, &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
        return true;
    }
    // The current file becomes the old one and a new one starts.
    void Rotate() {
        Close();
        // Cannot keep the old lines aside: start over rather than grow past the bound.
        const bool moved = ::rename(path.c_str(), rotated.c_str()) == 0;
        Open(!moved);
    }
    // A full disk or a file size limit loses the line, not the game.
    void WriteAll(const char* data, std::size_t n) { WriteAllBytes(fd, data, n); }
    void Write(LogLevel level, std::string_view line) {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm local{};
        localtime_r(&seconds, &local);
        std::size_t n = std::strftime(buffer, 48, "%Y-%m-%d %H:%M:%S", &local);
        const char* tag = level == LogLevel::kError ? " error: " : level == LogLevel::kWarning ? " warning: " : " ";
        n += static_cast<std::size_t>(std::snprintf(buffer + n, 48 - n, ".%03d%s", static_cast<int>(millis), tag));
        const std::uintmax_t bytes = n + line.size() + 1;
        if (maxBytes > 0 && size > 0 && size + bytes > maxBytes) Rotate();
        if (!IsOpen()) return;
        if (bytes <= sizeof buffer) {
            std::memcpy(buffer + n, line.data(), line.size());
            buffer[n + line.size()] = '\n';
            WriteAll(buffer, static_cast<std::size_t>(bytes));
        } else {
            WriteAll(buffer, n);
            WriteAll(line.data(), line.size());
            WriteAll("\n", 1);
        }
        size += bytes;
    }
};

struct LogState {
    std::mutex mutex;
    bool toStderr = true;
    LogLevel stderrLevel = LogLevel::kDebug;
    LogTerminal terminal = nullptr;
    LogFile file;
    std::vector<LogCapture*> captures;
};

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
    if (s.toStderr && level >= s.stderrLevel && s.terminal) {
        s.terminal(level, line);
    } else if (s.toStderr && level >= s.stderrLevel) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (s.file.IsOpen()) s.file.Write(level, line);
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

bool SetLogFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    LogState& s = State();
    bool opened = false;
    std::filesystem::path movedAside;
    {
        std::lock_guard lock(s.mutex);
        s.file.Close();
        s.file.path = path;
        s.file.rotated = path;
        s.file.rotated += ".1";
        s.file.maxBytes = maxBytes;
        s.file.size = 0;
        s.file.movedAside.clear();
        if (path.empty()) return true;
        opened = s.file.Open(false);
        movedAside = std::exchange(s.file.movedAside, {});
    }
    if (!movedAside.empty())
        LogWarning("Log: " + path.string() + " was not a regular file; moved it to " + movedAside.string());
    if (opened) return true;
    std::fprintf(stderr, "Log: cannot write the log file '%s'; the log goes to the terminal only\n", path.c_str());
    return false;
}

LogCapture::LogCapture(LogCaptureOptions options) : options_(std::move(options)) {
    if (options_.history > 0) {
        lines_.resize(options_.history);
        for (std::string& slot : lines_) slot.reserve(kSlotBytes);
    }
    std::lock_guard lock(State().mutex);
    State().captures.push_back(this);
}

LogCapture::~LogCapture() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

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
    for (std::size_t i = 0, kept = Kept(); i < kept; ++i)
        if (lines_[i].find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace engine
