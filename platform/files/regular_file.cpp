#include "platform/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace platform::files {
namespace fs = std::filesystem;

namespace {

// O_NONBLOCK only keeps open() itself from waiting on a FIFO; reads and writes of the regular
// file that passes the check are blocking as usual.
OpenedFile OpenChecked(const fs::path& path, int flags, mode_t mode) {
    OpenedFile f;
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        f.error = errno;
        // A symbolic link (ELOOP) or a FIFO nobody reads (ENXIO) is refused by open itself.
        struct stat st {};
        if (f.error != ENOENT && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) f.notRegular = true;
        return f;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        f.error = errno;
        f.notRegular = true;
        CloseFile(fd);
        return f;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    f.fd = fd;
    return f;
}

}  // namespace

std::string OpenedFile::ErrorText() const {
    if (notRegular) return "is not a regular file";
    return std::system_category().message(error);
}

OpenedFile OpenRegularForReading(const fs::path& path) { return OpenChecked(path, O_RDONLY, 0); }

OpenedFile OpenForAppend(const fs::path& path, bool truncate) {
    const int flags = O_WRONLY | O_CREAT | O_APPEND | (truncate ? O_TRUNC : 0);
    OpenedFile f = OpenChecked(path, flags, 0644);
    if (f.ok() || !f.notRegular) return f;
    std::error_code ec;
    fs::path aside = MoveAside(path, ec);
    if (ec) return f;  // still not regular; the caller reports it
    // O_EXCL: whatever comes to the path in between is not taken for the new file.
    OpenedFile fresh = OpenChecked(path, flags | O_EXCL, 0644);
    fresh.movedAside = std::move(aside);
    return fresh;
}

fs::path MoveAside(const fs::path& path, std::error_code& error) {
    const std::string base = path.string() + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    fs::path aside = base;
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)) && n < 1000; ++n) aside = base + "-" + std::to_string(n);
    fs::rename(path, aside, error);
    return error ? fs::path{} : aside;
}

void CloseFile(int fd) {
    if (fd >= 0) ::close(fd);
}

bool WriteAllBytes(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace platform::files
