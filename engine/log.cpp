#include "engine/log.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <utility>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    bool toStderr = true;
    std::ofstream file;
    std::vector<LogCapture*> captures;
};

LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

void LogLine(std::string_view line) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.toStderr) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (s.file.is_open()) {
        s.file << line << '\n';
        s.file.flush();
    }
    for (LogCapture* c : s.captures) c->Add(line);
}

void SetLogToStderr(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().toStderr = enabled;
}

void SetLogFile(const std::filesystem::path& path) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file.is_open()) s.file.close();
    if (!path.empty()) s.file.open(path, std::ios::app);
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
