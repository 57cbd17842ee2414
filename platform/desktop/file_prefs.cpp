#include "platform/desktop/file_prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/log.h"
#include "platform/files/atomic_file.h"
#include "platform/files/regular_file.h"

namespace platform::desktop {
namespace fs = std::filesystem;
using engine::LogLine;
using engine::PrefsDocument;
using engine::PrefValues;

namespace {

std::string ErrnoText(int err) { return std::system_category().message(err); }

// How a failed step of the atomic write reads in the log.
std::string_view StepText(files::AtomicWrite::Step step) {
    switch (step) {
        case files::AtomicWrite::Step::CreatingTemp: return "creating temporary file";
        case files::AtomicWrite::Step::WritingTemp: return "writing temporary file";
        case files::AtomicWrite::Step::SyncingTemp: return "syncing temporary file";
        case files::AtomicWrite::Step::ClosingTemp: return "closing temporary file";
        case files::AtomicWrite::Step::Replacing: return "replacing it with";
        case files::AtomicWrite::Step::None: break;
    }
    return "writing";
}

// Writes happen on a thread of its own, so the frame never waits for the disk (an fsync can
// take several milliseconds). Store() copies the values into a kept buffer (reusing its memory)
// and wakes the writer, which swaps that buffer with its own and writes it: the latest values
// always win, a write in progress is never mixed with a newer one, and the file itself is
// replaced atomically as before. The writer drains what is pending before it is joined.
class FilePrefs final : public engine::PrefPersistence {
public:
    explicit FilePrefs(fs::path file) : file_(std::move(file)) {}
    ~FilePrefs() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (writer_.joinable()) writer_.join();
    }
    FilePrefs(const FilePrefs&) = delete;
    FilePrefs& operator=(const FilePrefs&) = delete;

    PrefValues Load() override {
        try {
            return LoadFile();
        } catch (const std::exception& e) {
            LogLine("prefs: could not load " + file_.string() + ": " + e.what() + "; starting with defaults");
        } catch (...) {
            LogLine("prefs: could not load " + file_.string() + "; starting with defaults");
        }
        return {};
    }

    bool Store(const PrefValues& v) override {
        {
            std::unique_lock lock(mutex_);
            // The write before this one failed: say so once (the store stays dirty and hands
            // the values over again on its next attempt).
            if (failed_.exchange(false)) return false;
            if (!writer_.joinable() && !StartWriter()) {
                // No thread to be had: this write is made here and now, as it always could be.
                lock.unlock();
                return StoreCaught(v);
            }
            engine::CopyPrefValues(pending_, v);
            hasPending_ = true;
        }
        wake_.notify_one();
        return true;
    }

    bool WriteFailed() const override { return failed_.load(); }

    void Flush() override {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !hasPending_ && !writing_; });
    }

private:
    fs::path Folder() const {
        fs::path folder = file_.parent_path();
        return folder.empty() ? fs::path(".") : folder;
    }

    // ---- Loading ----

    PrefValues LoadFile() {
        files::RemoveStaleTemps(file_);

        // A FIFO, a device or a link at the path is no preference file (and opening a FIFO
        // would wait for a writer forever).
        const platform::files::OpenedFile opened = platform::files::OpenRegularForReading(file_);
        if (!opened.ok()) {
            if (opened.error == ENOENT && !opened.notRegular) return {};  // fresh install
            return Corrupt(opened.notRegular ? std::string("is not a regular file")
                                             : "cannot be read (" + opened.ErrorText() + ")");
        }
        const int fd = opened.fd;
        std::string text;
        int readErr = 0;
        char buf[16384];
        for (;;) {
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got > 0) {
                text.append(buf, static_cast<size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                readErr = errno;
                break;
            }
        }
        ::close(fd);
        if (readErr != 0) return Corrupt("cannot be read (" + ErrnoText(readErr) + ")");

        PrefsDocument doc = engine::DecodePrefsDocument(text);
        if (!doc.problem.empty()) return Corrupt(doc.problem);
        if (!doc.notes.empty()) {
            std::string line = "prefs: " + file_.string() + ": " + doc.notes;
            // The next save writes the repaired text; the original bytes are kept beside it.
            if (doc.repaired) line += KeepCopy();
            LogLine(line);
        }
        return std::move(doc.values);
    }

    // The file cannot be used. Keep it for whoever wants to look at it (or recover a high score
    // by hand) and let the game go on with defaults.
    PrefValues Corrupt(const std::string& why) {
        std::string line = "prefs: " + file_.string() + " " + why;
        std::error_code ec;
        const fs::path aside = NameAside();
        fs::rename(file_, aside, ec);
        if (ec) {
            std::error_code copyEc;
            if (fs::copy_file(file_, aside, fs::copy_options::none, copyEc)) {
                line += "; could not move it aside (" + ec.message() + "), copied it to " + aside.string();
            } else {
                line += "; could not move it aside (" + ec.message() + ")";
            }
        } else {
            line += "; moved it to " + aside.string();
        }
        LogLine(line + "; starting with defaults");
        return {};
    }

    // A copy of the file as it is, for one that is read but will not be written back the
    // same; what the log line adds about it.
    std::string KeepCopy() {
        std::error_code ec;
        const fs::path aside = NameAside();
        if (fs::copy_file(file_, aside, fs::copy_options::none, ec)) return "; kept the original as " + aside.string();
        return "; could not keep a copy of the original (" + ec.message() + ")";
    }

    fs::path NameAside() const {
        std::error_code ec;
        const std::string base =
            file_.string() + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
        fs::path aside = base;
        for (int n = 2; fs::exists(fs::symlink_status(aside, ec)) && n < 1000; ++n)
            aside = base + "-" + std::to_string(n);
        return aside;
    }

    // ---- Storing ----

    bool StartWriter() {
        try {
            writer_ = std::thread([this] { WriterLoop(); });
            return true;
        } catch (const std::exception& e) {
            LogLine(std::string("prefs: no writer thread (") + e.what() + "); saving on the game's thread");
            return false;
        }
    }

    void WriterLoop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return hasPending_ || stop_; });
            if (!hasPending_) break;  // stopping, and everything is written
            std::swap(pending_, written_);
            hasPending_ = false;
            writing_ = true;
            lock.unlock();
            const bool ok = StoreCaught(written_);
            lock.lock();
            writing_ = false;
            // A newer document waiting decides what counts: it is written next.
            failed_.store(!ok && !hasPending_);
            idle_.notify_all();
        }
    }

    bool StoreCaught(const PrefValues& v) {
        try {
            return StoreFile(v);
        } catch (const std::exception& e) {
            return Failed("preparing the data", e.what());
        } catch (...) {
            return Failed("preparing the data", "unknown error");
        }
    }

    bool StoreFile(const PrefValues& v) {
        const std::string text = engine::EncodePrefsDocument(v);

        const fs::path folder = Folder();
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return Failed("creating folder", ec.message(), folder);

        const files::AtomicWrite written = files::WriteFileAtomically(file_, text);
        if (!written.ok()) return Failed(StepText(written.failed), written.ErrorText(), written.temp);
        // The values are saved even when the folder could not be synced, so this is worth a
        // line, not a retry.
        if (written.folderSyncError != 0) {
            LogLine("prefs: saved " + file_.string() + " but could not sync folder " + folder.string() + ": " +
                    ErrnoText(written.folderSyncError));
        }
        Succeeded();
        return true;
    }

    // A failed save is retried while the game runs. The player hears of it once on the
    // terminal when saving starts failing and once when it works again; a change in why it
    // fails goes to the log only, and the attempts in between say nothing, so a full disk
    // cannot flood either.
    // `step` may name the temporary file, which differs per attempt, so the repeat check
    // looks at the kind of step and the error only.
    bool Failed(std::string_view step, const std::string& error, const fs::path& subject = {}) {
        std::string kind = std::string(step) + ": " + error;
        if (kind != lastFailure_) {
            std::string line = "prefs: could not save " + file_.string() + " (" + std::string(step);
            if (!subject.empty()) line += " " + subject.string();
            line += ": " + error + "); the old file is kept and the save will be retried";
            engine::Log(failures_ == 0 ? engine::LogLevel::kWarning : engine::LogLevel::kInfo, line);
            lastFailure_ = std::move(kind);
        }
        ++failures_;
        return false;
    }

    void Succeeded() {
        if (failures_ > 0) {
            engine::LogWarning("prefs: saved " + file_.string() + " again after " + std::to_string(failures_) +
                               " failed attempt" + (failures_ == 1 ? "" : "s"));
        }
        failures_ = 0;
        lastFailure_.clear();
    }

    fs::path file_;
    // The writer thread's own.
    std::string lastFailure_;
    long long failures_ = 0;
    PrefValues written_;

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    PrefValues pending_;  // the latest values handed over, not yet taken by the writer
    bool hasPending_ = false, writing_ = false, stop_ = false;
    std::atomic<bool> failed_{false};
    std::thread writer_;  // started by the first Store
};

}  // namespace

std::unique_ptr<engine::PrefPersistence> MakeFilePrefs(std::filesystem::path file) {
    return std::make_unique<FilePrefs>(std::move(file));
}

}  // namespace platform::desktop
