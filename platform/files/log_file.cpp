#include "platform/files/log_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <utility>

#include "engine/log.h"
#include "platform/files/regular_file.h"

namespace platform::files {
namespace {

// The line is put together in a buffer the file keeps, so writing one allocates nothing.
class LogFile final : public engine::LogSink {
public:
    LogFile(std::filesystem::path path, std::uintmax_t maxBytes)
        : path_(std::move(path)), rotated_(path_.string() + ".1"), maxBytes_(maxBytes) {}
    ~LogFile() override { Close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Anything but a regular file at the path (a link to elsewhere, a FIFO that would hang
    // the game) is moved aside and a new file started; `movedAside` says where it went.
    bool Open(bool truncate) {
        OpenedFile f = OpenForAppend(path_, truncate);
        if (!f.movedAside.empty()) movedAside_ = f.movedAside;
        if (!f.ok()) return false;
        fd_ = f.fd;
        struct stat st {};
        size_ = ::fstat(fd_, &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
        return true;
    }
    // Where something that was not a regular file went (once; empty when nothing was moved).
    std::filesystem::path TakeMovedAside() { return std::exchange(movedAside_, {}); }

    void Write(engine::LogLevel level, std::string_view line) override {
        if (!IsOpen()) return;
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm local{};
        localtime_r(&seconds, &local);
        std::size_t n = std::strftime(buffer_, 48, "%Y-%m-%d %H:%M:%S", &local);
        const char* tag = level == engine::LogLevel::kError     ? " error: "
                          : level == engine::LogLevel::kWarning ? " warning: "
                                                                : " ";
        n += static_cast<std::size_t>(std::snprintf(buffer_ + n, 48 - n, ".%03d%s", static_cast<int>(millis), tag));
        const std::uintmax_t bytes = n + line.size() + 1;
        if (maxBytes_ > 0 && size_ > 0 && size_ + bytes > maxBytes_) Rotate();
        if (!IsOpen()) return;
        if (bytes <= sizeof buffer_) {
            std::memcpy(buffer_ + n, line.data(), line.size());
            buffer_[n + line.size()] = '\n';
            WriteAll(buffer_, static_cast<std::size_t>(bytes));
        } else {
            WriteAll(buffer_, n);
            WriteAll(line.data(), line.size());
            WriteAll("\n", 1);
        }
        size_ += bytes;
    }

private:
    bool IsOpen() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // The current file becomes the old one and a new one starts.
    void Rotate() {
        Close();
        // Cannot keep the old lines aside: start over rather than grow past the bound.
        const bool moved = ::rename(path_.c_str(), rotated_.c_str()) == 0;
        Open(!moved);
    }
    // A full disk or a file size limit loses the line, not the game.
    void WriteAll(const char* data, std::size_t n) { WriteAllBytes(fd_, data, n); }

    int fd_ = -1;
    std::filesystem::path path_;
    std::filesystem::path rotated_;  // <path>.1, made once
    std::uintmax_t maxBytes_ = 0;
    std::uintmax_t size_ = 0;
    std::filesystem::path movedAside_;  // not yet reported
    char buffer_[1024];
};

}  // namespace

bool SetLogFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    if (path.empty()) {
        engine::SetLogSink(nullptr);
        return true;
    }
    auto file = std::make_unique<LogFile>(path, maxBytes);
    const bool opened = file->Open(false);
    const std::filesystem::path movedAside = file->TakeMovedAside();
    // The new file takes over from the old one at once: no line falls between the two.
    engine::SetLogSink(opened ? std::move(file) : nullptr);
    // Said once the file is in place, so the file itself tells why it starts anew.
    if (!movedAside.empty())
        engine::LogWarning("Log: " + path.string() + " was not a regular file; moved it to " + movedAside.string());
    if (opened) return true;
    std::fprintf(stderr, "Log: cannot write the log file '%s'; the log goes to the terminal only\n", path.c_str());
    return false;
}

}  // namespace platform::files
