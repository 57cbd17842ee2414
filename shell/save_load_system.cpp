/*
 * Keeps save records as files under one data folder, each body framed with a mark, a type tag, a
 * checksum and a length. SavePath turns a key and an optional folder into a path, and WriteFile
 * frames the body and hands it to the platform's atomic write. Reading takes two steps: ReadFile
 * fetches the raw bytes within a size bound, then CheckedBody judges the frame and gives out the
 * body. Refused keys and unusable files come back as no value. The injected folder is shared by
 * the whole process and decides where DataFolder points on each call.
 */
#include "shell/save_load_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <system_error>
#include <utility>

#include "engine/data_folder.h"
#include "engine/engine.h"
#include "engine/prefs.h"
#include "platform/files/atomic_file.h"
#include "platform/files/regular_file.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExtension = ".super";
// Four characters with no terminating null, so comparisons must pass the length. Changing them
// makes CheckedBody refuse every file written before.
constexpr std::array<char, 4> kMark = {'H', 'S', 'V', '1'};
// Saves are small records; a file far past this is not one of ours and is not read whole.
constexpr std::uintmax_t kMaxFileBytes = 64u * 1024u * 1024u;

// A function-local static is built on first use, so the folder can be set even while other globals
// are still being initialised.
std::optional<fs::path>& InjectedFolder() {
    static std::optional<fs::path> folder;
    return folder;
}

// One plain name: no separators, no "." or "..", nothing absolute, nothing invisible.
bool PlainName(std::string_view name) {
    // An empty name is refused here, so SavePath must test for "no folder" before asking about the
    // folder.
    if (name.empty() || name == "." || name == "..") return false;
    for (char ch : name)
        if (ch == '/' || ch == '\\' || ch == '\0' || ch == ':') return false;
    return true;
}

std::string ErrnoText(int err) { return std::strerror(err); }

// 64-bit FNV-1a, where the multiplication is meant to wrap. The result is stored in each file, so
// a different hash would turn existing saves into checksum mismatches.
std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    // Taken as unsigned char because a negative char would sign-extend and flip the upper bits of
    // the hash too.
    for (unsigned char ch : bytes) {
        hash ^= ch;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Lowest byte first whatever the machine's own order: 258 is written as 2, 1, 0, 0.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xffu);
}
void PutU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xffu);
}

// Reads little-endian fields from the front of a byte string, refusing to run past its end.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool Take(std::size_t n, std::string_view& out) {
        // pos_ never passes the size, so the subtraction cannot wrap, whereas pos_ + n could
        // overflow with a huge length read from a file.
        if (bytes_.size() - pos_ < n) return false;
        out = bytes_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    bool U32(std::uint32_t& v) {
        std::string_view b;
        if (!Take(4, b)) return false;
        v = 0;
        // Starts at the highest byte and shifts down to the first: 2, 1, 0, 0 gives 1, then 1 *
        // 256 + 2 = 258.
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
        return true;
    }
    bool U64(std::uint64_t& v) {
        std::string_view b;
        if (!Take(8, b)) return false;
        v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
        return true;
    }
    std::size_t Remaining() const { return bytes_.size() - pos_; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

// Affects paths built from now on; files already saved are not moved.
void SaveLoadSystem::SetDataFolder(fs::path folder) { InjectedFolder() = std::move(folder); }

void SaveLoadSystem::ResetDataFolder() { InjectedFolder().reset(); }

fs::path SaveLoadSystem::DataFolder() {
    if (const auto& injected = InjectedFolder()) return *injected;
    return engine::DefaultDataFolder();
}

std::optional<fs::path> SaveLoadSystem::SavePath(std::string_view key, std::string_view folder) {
    if (!PlainName(key)) {
        engine::LogLine("SaveLoadSystem: refusing save key \"" + std::string(key) +
                        "\": a key must be one plain file name inside the data folder");
        return std::nullopt;
    }
    if (!folder.empty() && !PlainName(folder)) {
        engine::LogLine("SaveLoadSystem: refusing save folder \"" + std::string(folder) +
                        "\": a folder must be one plain name inside the data folder");
        return std::nullopt;
    }
    fs::path path = DataFolder();
    if (!folder.empty()) path /= fs::path(std::string(folder));
    // The extension is appended as text, so the key "v1.2" gives "v1.2.super"; replacing the
    // extension would cut off ".2".
    path /= fs::path(std::string(key) + std::string(kExtension));
    return path;
}

// Tests presence only, so true does not promise that CheckedBody will accept the content. A
// refused key or a file system error counts as absent.
bool SaveLoadSystem::HasKey(std::string_view key, std::string_view folder) {
    const auto path = SavePath(key, folder);
    if (!path) return false;
    std::error_code ec;
    return fs::is_regular_file(*path, ec);
}

// `path` must come from SavePath with the same `folder`, because that argument decides which
// directory is ensured.
bool SaveLoadSystem::WriteFile(const fs::path& path, std::string_view folder, const std::string& typeTag,
                               const std::string& body) {
    // Without a folder name the file goes straight into the data folder, which must exist;
    // with one, the subfolder is made on demand.
    const fs::path dir = path.parent_path();
    if (!engine::EnsureFolder(folder.empty() ? DataFolder() : dir)) return false;

    const std::string bytes = FrameBody(typeTag, body);

    const platform::files::AtomicWrite written = platform::files::WriteFileAtomically(path, bytes);
    if (written.ok()) return true;
    std::string_view step = "writing";
    switch (written.failed) {
        case platform::files::AtomicWrite::Step::CreatingTemp: step = "creating a temporary file"; break;
        case platform::files::AtomicWrite::Step::ClosingTemp: step = "closing"; break;
        case platform::files::AtomicWrite::Step::Replacing: step = "replacing the old file"; break;
        default: break;  // writing or syncing
    }
    engine::LogWarning("SaveLoadSystem: could not save " + path.string() + " (" + std::string(step) +
                       "): " + ErrnoText(written.error));
    return false;
}

// CheckedBody reads these fields in the same order, so both must change together. A 3-byte tag and
// a 5-byte body give 4 + 4 + 3 + 8 + 8 + 5 = 32 bytes.
std::string SaveLoadSystem::FrameBody(const std::string& typeTag, std::string_view body) {
    std::string bytes(kMark.begin(), kMark.end());
    PutU32(bytes, static_cast<std::uint32_t>(typeTag.size()));
    bytes += typeTag;
    PutU64(bytes, Fnv1a(body));
    PutU64(bytes, body.size());
    bytes += body;
    return bytes;
}

std::optional<std::string> SaveLoadSystem::ReadFile(const fs::path& path) {
    auto damaged = [&path](const std::string& why) -> std::optional<std::string> {
        engine::LogLine("SaveLoadSystem: save file " + path.string() + " is unusable (" + why + "); using the default");
        return std::nullopt;
    };
    // Only a regular file of that name: a FIFO would wait for a writer for ever, a link could
    // read anything.
    const platform::files::OpenedFile file = platform::files::OpenRegularForReading(path);
    if (!file.ok()) {
        if (file.error == ENOENT && !file.notRegular) {
            engine::LogLine("save file not found in " + path.string());
            return std::nullopt;
        }
        return damaged(file.ErrorText());
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        // Saved before closing, which may overwrite errno.
        const int err = errno;
        platform::files::CloseFile(file.fd);
        return damaged("size unreadable: " + ErrnoText(err));
    }
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    // Exactly 64 MiB (67108864 bytes) still passes; one byte more is refused before anything is
    // read.
    if (size > kMaxFileBytes) {
        platform::files::CloseFile(file.fd);
        return damaged(std::to_string(size) + " bytes is too large for a save");
    }
    std::string bytes;
    // Only a hint: the loop reads until the end of the file, whatever size was reported.
    bytes.reserve(static_cast<std::size_t>(size));
    char buf[16384];
    int readErr = 0;
    for (;;) {
        const ssize_t got = ::read(file.fd, buf, sizeof buf);
        if (got > 0) {
            bytes.append(buf, static_cast<std::size_t>(got));
            // A file growing while it is read is held to the same bound.
            if (bytes.size() > kMaxFileBytes) break;
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            // An interrupted read is simply tried again; any other error ends the loop, and the
            // bytes gathered so far are dropped below.
            readErr = errno;
            break;
        }
    }
    platform::files::CloseFile(file.fd);
    if (readErr != 0) return damaged("read error: " + ErrnoText(readErr));
    if (bytes.size() > kMaxFileBytes) return damaged("it grew too large for a save while read");
    return bytes;
}

// The returned view points into `bytes`, so the caller must keep that buffer alive while using it.
// `why` is set only on failure, worded to follow the file's name, and nothing is logged here.
std::optional<std::string_view> SaveLoadSystem::CheckedBody(std::string_view bytes, const std::string& typeTag,
                                                            std::string& why) {
    auto damaged = [&why](const std::string& what) -> std::optional<std::string_view> {
        why = "is unusable (" + what + "); using the default";
        return std::nullopt;
    };
    Reader r(bytes);
    std::string_view mark, tag, body;
    std::uint32_t tagLength = 0;
    std::uint64_t checksum = 0, bodyLength = 0;
    if (!r.Take(kMark.size(), mark) || mark != std::string_view(kMark.data(), kMark.size()))
        return damaged("not a save file");
    // The order matters: each read moves the reader on, and tagLength must be filled before it is
    // used.
    if (!r.U32(tagLength) || !r.Take(tagLength, tag) || !r.U64(checksum) || !r.U64(bodyLength))
        return damaged("truncated header");
    // Equality also catches extra bytes: a stated length of 5 with 6 left is refused. Once it
    // holds, the Take below cannot fail.
    if (bodyLength != r.Remaining()) return damaged("truncated or padded body");
    r.Take(static_cast<std::size_t>(bodyLength), body);
    if (Fnv1a(body) != checksum) return damaged("checksum mismatch");
    // Compared last, so a wrong type is reported only for a file whose body is intact.
    if (tag != typeTag) return damaged("it holds another type of object");
    return body;
}

// Deletes everything inside the data folder, not just save files, but keeps the folder itself.
void SaveLoadSystem::ClearFolder() {
    const fs::path root = DataFolder();
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return;  // nothing saved yet
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec`, which ends the loop, so one entry that cannot be deleted does not
        // stop the rest.
        std::error_code removeEc;
        // remove_all does not follow a link: a linked folder loses the link, not its contents.
        fs::remove_all(it->path(), removeEc);
        if (removeEc)
            engine::LogLine("SaveLoadSystem: could not delete " + it->path().string() + ": " + removeEc.message());
    }
    if (ec) engine::LogLine("SaveLoadSystem: could not list " + root.string() + ": " + ec.message());
}

void SaveLoadSystem::Clear(engine::PrefStore& prefs) {
    ClearFolder();
    prefs.DeleteAll();
}

// The files go even when no engine runs; Current is asked for only after HasCurrent confirms one.
void SaveLoadSystem::Clear() {
    ClearFolder();
    if (engine::Engine::HasCurrent())
        engine::Engine::Current().Prefs().DeleteAll();
    else
        engine::LogLine("SaveLoadSystem: no engine running; the preferences were not cleared");
}
