#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <limits>
#include <system_error>

namespace platform::files {
namespace fs = std::filesystem;

namespace {

fs::path FolderOf(const fs::path& path) {
    fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Unbuffered writes, so there is nothing to flush before fsync.
bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

std::string AtomicWrite::ErrorText() const { return std::system_category().message(error); }

std::string TempPrefix(const fs::path& path) { return path.filename().string() + ".tmp-"; }

AtomicWrite WriteFileAtomically(const fs::path& path, std::string_view bytes) {
    AtomicWrite result;
    // Unique per process and per write, so two writers (or two copies of the game) never
    // share a temporary file.
    static std::atomic<unsigned> sequence{0};
    result.temp = path;
    result.temp.replace_filename(TempPrefix(path) + std::to_string(::getpid()) + "-" + std::to_string(sequence++));

    auto fail = [&result](AtomicWrite::Step step, int err) {
        result.failed = step;
        result.error = err;
        return result;
    };
    const int fd = ::open(result.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail(AtomicWrite::Step::CreatingTemp, errno);

    auto abandon = [&](AtomicWrite::Step step, int err) {
        ::close(fd);
        ::unlink(result.temp.c_str());
        return fail(step, err);
    };
    if (!WriteAll(fd, bytes)) return abandon(AtomicWrite::Step::WritingTemp, errno);
    // Without this the rename can reach the disk before the data does, and a power cut
    // leaves an empty file where the old one was.
    if (::fsync(fd) != 0) return abandon(AtomicWrite::Step::SyncingTemp, errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(result.temp.c_str());
        return fail(AtomicWrite::Step::ClosingTemp, err);
    }
    if (::rename(result.temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(result.temp.c_str());
        return fail(AtomicWrite::Step::Replacing, err);
    }
    // The new data is in place; syncing the folder makes the rename itself durable. Some file
    // systems cannot sync a folder (EINVAL); that is no failure.
    const fs::path folder = FolderOf(path);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        if (::fsync(dirFd) != 0 && errno != EINVAL) result.folderSyncError = errno;
        ::close(dirFd);
    }
    return result;
}

void RemoveStaleTemps(const fs::path& path) {
    const std::string prefix = TempPrefix(path);
    std::error_code ec;
    for (fs::directory_iterator it(FolderOf(path), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        long long pid = 0;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        const auto res = std::from_chars(first, last, pid);
        if (res.ec != std::errc() || res.ptr == first || pid <= 0 || pid == ::getpid()) continue;
        if (pid > std::numeric_limits<pid_t>::max()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code removeEc;
        fs::remove(it->path(), removeEc);
    }
}

}  // namespace platform::files
