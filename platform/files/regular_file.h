#pragma once
// Opening the files the game reads or appends to (preferences, the log, analytics) so that
// whatever else sits at their path can neither hang the game (a FIFO with no writer), redirect
// its writes (a symbolic link to anywhere) nor be mistaken for data (a device, a folder): only
// a regular file of that very name is used.
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform::files {

struct OpenedFile {
    int fd = -1;              // the open file, or -1
    int error = 0;            // errno of the failed open (ENOENT: nothing there)
    bool notRegular = false;  // something other than a regular file is there
    // Where that something was moved (OpenForAppend); empty when nothing was moved.
    std::filesystem::path movedAside;

    bool ok() const { return fd >= 0; }
    // "No such file or directory", "is not a regular file", ...
    std::string ErrorText() const;
};

// Opens `path` for reading, refusing anything but a regular file (a symbolic link included).
// Never blocks on what it finds there.
OpenedFile OpenRegularForReading(const std::filesystem::path& path);

// Opens `path` for appending, creating it when missing (`truncate`: emptied). Something other
// than a regular file at the path is moved aside (kept for whoever wants to look, never
// followed or deleted) and a new file is made in its place.
OpenedFile OpenForAppend(const std::filesystem::path& path, bool truncate = false);

// Renames `path` to "<path>.corrupt-<time>" (with "-2", "-3", ... when taken); the new name,
// or empty with `error` set when it could not be moved.
std::filesystem::path MoveAside(const std::filesystem::path& path, std::error_code& error);

// Closes `fd`, ignoring EINTR; -1 is left alone.
void CloseFile(int fd);

// Writes all of `n` bytes, retrying interrupted and partial writes. False when the rest cannot
// be written (a full disk, a file size limit): a short write counts as a failed one.
bool WriteAllBytes(int fd, const char* data, std::size_t n);

}  // namespace platform::files
