#pragma once
// Replacing a file so that a crash, a kill or a power cut at any moment leaves either the old
// contents or the new ones, never a mix: the bytes go to a temporary file beside the target
// ("<name>.tmp-<pid>-<n>"), are synced to the disk, and the temporary file is renamed over the
// target; the folder is synced last so the rename itself survives a power cut.
//
// Every file the game keeps (preferences, save files, downloaded videos) is written here.
// Callers word their own log lines: a failure says which step failed and why.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::files {

struct AtomicWrite {
    enum class Step {
        None,          // written
        CreatingTemp,  // the temporary file could not be created
        WritingTemp,   // writing its bytes failed (a full disk)
        SyncingTemp,   // flushing them to the disk failed
        ClosingTemp,   // closing it failed (late write errors surface here)
        Replacing,     // the rename over the target failed
    };
    Step failed = Step::None;
    int error = 0;               // errno of the failed step
    std::filesystem::path temp;  // the temporary file (removed again on failure)
    // The data is in place but the folder could not be synced (errno; 0 when it was).
    int folderSyncError = 0;

    bool ok() const { return failed == Step::None; }
    std::string ErrorText() const;
};

// The folder must exist. On failure the target is left exactly as it was.
AtomicWrite WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// "<name>.tmp-": how the temporary files of `path` begin.
std::string TempPrefix(const std::filesystem::path& path);

// A kill mid-write leaves a temporary file behind; those of processes that no longer run are
// removed. Another running copy of the game may be writing its own, so those are left.
void RemoveStaleTemps(const std::filesystem::path& path);

}  // namespace platform::files
