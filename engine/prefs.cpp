#include "engine/prefs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/log.h"

namespace engine {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kFormatVersion = 1;

// Same rules the JSON writer applies (no overlongs, no surrogates, nothing past U+10FFFF), so
// whatever passes here can be written and read back unchanged.
bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (n - i < static_cast<size_t>(len)) return false;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        if (b1 < lo || b1 > hi) return false;
        for (int k = 2; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (b < 0x80 || b > 0xBF) return false;
        }
        i += len;
    }
    return true;
}

// A key as it can safely appear in a log line: quoted, control bytes and broken UTF-8 escaped,
// and cut short so one odd key cannot swamp the log.
std::string Quoted(std::string_view s) {
    constexpr size_t kMax = 80;
    const bool utf8 = IsValidUtf8(s);
    std::string out = "'";
    for (size_t i = 0; i < s.size() && i < kMax; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F || (!utf8 && c >= 0x80) || c == '\'' || c == '\\') {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (s.size() > kMax) out += "...";
    out += "'";
    return out;
}

std::string ErrnoText(int err) { return std::system_category().message(err); }

template <typename Map>
bool EraseKey(Map& map, std::string_view key) {
    // std::map::erase has no heterogeneous overload before C++23.
    auto it = map.find(key);
    if (it == map.end()) return false;
    map.erase(it);
    return true;
}

bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// ---- File persistence ----------------------------------------------------------------------

// JSON has no NaN or infinity; these spellings keep such values instead of dropping them.
json FloatToJson(float f) {
    if (std::isnan(f)) return "nan";
    if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
    // The file holds doubles. The shortest decimal that names this float reads better than the
    // float's exact double value ("0.1" rather than "0.10000000149011612"), but only use it when
    // reading it back as a double and narrowing to float lands on the very same float.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, f);
    double shortest = 0;
    if (res.ec == std::errc() && std::from_chars(buf, res.ptr, shortest).ec == std::errc() &&
        SameBits(static_cast<float>(shortest), f)) {
        return shortest;
    }
    return static_cast<double>(f);
}

bool FloatFromJson(const json& j, float& out) {
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "nan") out = std::numeric_limits<float>::quiet_NaN();
        else if (s == "inf") out = std::numeric_limits<float>::infinity();
        else if (s == "-inf") out = -std::numeric_limits<float>::infinity();
        else return false;
        return true;
    }
    if (!j.is_number()) return false;
    const double d = j.get<double>();
    // The shortest text for FLT_MAX reads back a little above it and still rounds to it; only
    // from half a step past FLT_MAX on would the value become infinity.
    constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
    constexpr double kHalfStep = 0x1p103;
    if (!std::isfinite(d) || std::fabs(d) >= kMax + kHalfStep) return false;
    // Clamped, since narrowing a double beyond the float range is undefined.
    if (d > kMax) out = std::numeric_limits<float>::max();
    else if (d < -kMax) out = std::numeric_limits<float>::lowest();
    else out = static_cast<float>(d);
    return true;
}

bool IntFromJson(const json& j, int& out) {
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
        out = static_cast<int>(u);
        return true;
    }
    if (j.is_number_integer()) {
        const auto i = j.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return false;
        out = static_cast<int>(i);
        return true;
    }
    return false;
}

const char* TypeName(const json& j) { return j.type_name(); }

class FilePrefs final : public PrefPersistence {
public:
    explicit FilePrefs(fs::path file) : file_(std::move(file)) {}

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
        try {
            return StoreFile(v);
        } catch (const std::exception& e) {
            return Failed("preparing the data", e.what());
        } catch (...) {
            return Failed("preparing the data", "unknown error");
        }
    }

private:
    fs::path Folder() const {
        fs::path folder = file_.parent_path();
        return folder.empty() ? fs::path(".") : folder;
    }

    std::string TempPrefix() const { return file_.filename().string() + ".tmp-"; }

    // ---- Loading ----

    PrefValues LoadFile() {
        RemoveStaleTemps();

        const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            if (err == ENOENT) return {};  // fresh install
            return Corrupt("cannot be read (" + ErrnoText(err) + ")");
        }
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

        PrefsDocument doc = DecodePrefsDocument(text);
        if (!doc.problem.empty()) return Corrupt(doc.problem);
        if (!doc.notes.empty()) LogLine("prefs: " + file_.string() + ": " + doc.notes);
        return std::move(doc.values);
    }

    // The file cannot be used. Keep it for whoever wants to look at it (or recover a high score
    // by hand) and let the game go on with defaults.
    PrefValues Corrupt(const std::string& why) {
        std::string line = "prefs: " + file_.string() + " " + why;
        std::error_code ec;
        const std::string base = file_.string() + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
        fs::path aside = base;
        for (int n = 2; fs::exists(fs::symlink_status(aside, ec)) && n < 1000; ++n) aside = base + "-" + std::to_string(n);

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

    // A crash mid-write leaves a temporary file behind; those of processes that no longer run
    // are garbage. Another running copy of the game may be writing its own, so leave those.
    void RemoveStaleTemps() {
        const std::string prefix = TempPrefix();
        std::error_code ec;
        for (fs::directory_iterator it(Folder(), ec), end; !ec && it != end; it.increment(ec)) {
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

    // ---- Storing ----

    bool StoreFile(const PrefValues& v) {
        const std::string text = EncodePrefsDocument(v);

        const fs::path folder = Folder();
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return Failed("creating folder", ec.message(), folder);

        // Unique per process and per write, so two stores (or two copies of the game) never
        // write into the same temporary file.
        static std::atomic<unsigned> sequence{0};
        fs::path temp = file_;
        temp.replace_filename(TempPrefix() + std::to_string(::getpid()) + "-" + std::to_string(sequence++));

        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return Failed("creating temporary file", ErrnoText(errno), temp);

        auto abandon = [&](std::string_view step, int err) {
            ::close(fd);
            ::unlink(temp.c_str());
            return Failed(step, ErrnoText(err), temp);
        };
        // Unbuffered writes, so there is nothing to flush before fsync.
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
            if (put < 0) {
                if (errno == EINTR) continue;
                return abandon("writing temporary file", errno);
            }
            done += static_cast<size_t>(put);
        }
        // Without this the rename can reach the disk before the data does, and a power cut
        // leaves an empty file where the old one was.
        if (::fsync(fd) != 0) return abandon("syncing temporary file", errno);
        if (::close(fd) != 0) {
            const int err = errno;
            ::unlink(temp.c_str());
            return Failed("closing temporary file", ErrnoText(err), temp);
        }
        if (::rename(temp.c_str(), file_.c_str()) != 0) {
            const int err = errno;
            ::unlink(temp.c_str());
            return Failed("replacing it with", ErrnoText(err), temp);
        }

        // The new data is in place; syncing the folder makes the rename itself survive a power
        // cut. If that fails the values are still saved, so this is worth a line, not a retry.
        const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            if (::fsync(dirFd) != 0 && errno != EINVAL) {
                LogLine("prefs: saved " + file_.string() + " but could not sync folder " + folder.string() + ": " +
                        ErrnoText(errno));
            }
            ::close(dirFd);
        }
        Succeeded();
        return true;
    }

    // The frame loop retries a failed save every frame; one line per kind of failure keeps a
    // full disk from flooding the log.
    // `step` may name the temporary file, which differs per attempt, so the repeat check
    // looks at the kind of step and the error only.
    bool Failed(std::string_view step, const std::string& error, const fs::path& subject = {}) {
        std::string kind = std::string(step) + ": " + error;
        if (kind != lastFailure_) {
            std::string line = "prefs: could not save " + file_.string() + " (" + std::string(step);
            if (!subject.empty()) line += " " + subject.string();
            LogLine(line + ": " + error + "); the old file is kept and the save will be retried");
            lastFailure_ = std::move(kind);
        }
        ++failures_;
        return false;
    }

    void Succeeded() {
        if (failures_ > 0) {
            LogLine("prefs: saved " + file_.string() + " again after " + std::to_string(failures_) + " failed attempt" +
                    (failures_ == 1 ? "" : "s"));
        }
        failures_ = 0;
        lastFailure_.clear();
    }

    fs::path file_;
    std::string lastFailure_;
    long long failures_ = 0;
};

}  // namespace

// ---- The document -------------------------------------------------------------------------

std::string EncodePrefsDocument(const PrefValues& v) {
    json doc = json::object();
    doc["version"] = kFormatVersion;
    json& ints = doc["ints"] = json::object();
    json& floats = doc["floats"] = json::object();
    json& strings = doc["strings"] = json::object();
    for (const auto& [key, value] : v.ints) ints[key] = value;
    for (const auto& [key, value] : v.floats) floats[key] = FloatToJson(value);
    for (const auto& [key, value] : v.strings) strings[key] = value;
    // The store only lets valid UTF-8 in; replacing (rather than throwing) guards against
    // other callers of this persistence.
    std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace);
    text += '\n';
    return text;
}

PrefsDocument DecodePrefsDocument(std::string_view text) {
    const auto Unusable = [](std::string why) {
        PrefsDocument d;
        d.problem = std::move(why);
        return d;
    };
    const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return Unusable(text.empty() ? "is empty" : "is not valid JSON");
    if (!doc.is_object()) return Unusable(std::string("holds a JSON ") + TypeName(doc) + ", not an object");

    std::string notes;  // gathered into one line, however many entries are odd
    if (const auto it = doc.find("version"); it != doc.end()) {
        int version = 0;
        if (!IntFromJson(*it, version) || version < 1) {
            return Unusable("has an invalid \"version\" (" + it->dump() + ")");
        }
        if (version > kFormatVersion) {
            notes += "written by a newer version of the game (format " + std::to_string(version) +
                     "), reading what this version understands";
        }
    }
    for (const char* section : {"ints", "floats", "strings"}) {
        const auto it = doc.find(section);
        if (it != doc.end() && !it->is_object()) {
            return Unusable(std::string("has \"") + section + "\" as a " + TypeName(*it) + ", not an object");
        }
    }

    PrefValues values;
    std::vector<std::string> skipped;
    auto taken = [&](const std::string& key) {
        return values.ints.count(key) != 0 || values.floats.count(key) != 0 || values.strings.count(key) != 0;
    };
    auto each = [&](const char* section, auto&& accept) {
        const auto it = doc.find(section);
        if (it == doc.end()) return;
        for (const auto& [key, value] : it->items()) {
            if (taken(key)) {
                skipped.push_back(std::string(section) + "." + Quoted(key) + " (key already used by another type)");
            } else if (const char* why = accept(key, value)) {
                skipped.push_back(std::string(section) + "." + Quoted(key) + " (" + why + ")");
            }
        }
    };
    // Each returns why the entry was refused, or null when it was taken.
    each("ints", [&](const std::string& key, const json& value) -> const char* {
        int i = 0;
        if (!IntFromJson(value, i)) {
            if (value.is_number_float()) return "not a whole number";
            return value.is_number() ? "out of range" : TypeName(value);
        }
        values.ints.emplace(key, i);
        return nullptr;
    });
    each("floats", [&](const std::string& key, const json& value) -> const char* {
        float f = 0;
        if (!FloatFromJson(value, f)) return value.is_number() ? "out of range" : TypeName(value);
        values.floats.emplace(key, f);
        return nullptr;
    });
    each("strings", [&](const std::string& key, const json& value) -> const char* {
        if (!value.is_string()) return TypeName(value);
        values.strings.emplace(key, value.get<std::string>());
        return nullptr;
    });

    if (!skipped.empty()) {
        constexpr size_t kListed = 10;
        if (!notes.empty()) notes += "; ";
        notes += "skipped " + std::to_string(skipped.size()) + " entr" + (skipped.size() == 1 ? "y" : "ies") +
                 " of the wrong type: ";
        for (size_t i = 0; i < skipped.size() && i < kListed; ++i) notes += (i ? ", " : "") + skipped[i];
        if (skipped.size() > kListed) notes += ", ...";
    }
    PrefsDocument d;
    d.values = std::move(values);
    d.notes = std::move(notes);
    return d;
}

// ---- PrefStore -----------------------------------------------------------------------------

PrefStore::PrefStore(std::unique_ptr<PrefPersistence> persistence) : persistence_(std::move(persistence)) {
    if (!persistence_) return;
    // Load() promises not to throw; a persistence that breaks that promise still must not take
    // the game down.
    try {
        values_ = persistence_->Load();
    } catch (const std::exception& e) {
        LogLine(std::string("prefs: loading failed: ") + e.what() + "; starting with defaults");
        values_ = {};
    } catch (...) {
        LogLine("prefs: loading failed; starting with defaults");
        values_ = {};
    }
}

PrefStore::~PrefStore() { Save(); }

PrefStore::PrefStore(PrefStore&& other) noexcept
    : persistence_(std::move(other.persistence_)), values_(std::move(other.values_)), dirty_(other.dirty_) {
    other.dirty_ = false;
}

PrefStore& PrefStore::operator=(PrefStore&& other) noexcept {
    if (this != &other) {
        Save();
        persistence_ = std::move(other.persistence_);
        values_ = std::move(other.values_);
        dirty_ = other.dirty_;
        other.dirty_ = false;
    }
    return *this;
}

int PrefStore::GetInt(std::string_view key, int def) const {
    const auto it = values_.ints.find(key);
    return it != values_.ints.end() ? it->second : def;
}

float PrefStore::GetFloat(std::string_view key, float def) const {
    const auto it = values_.floats.find(key);
    return it != values_.floats.end() ? it->second : def;
}

std::string PrefStore::GetString(std::string_view key, std::string_view def) const {
    const auto it = values_.strings.find(key);
    return it != values_.strings.end() ? it->second : std::string(def);
}

void PrefStore::SetInt(std::string_view key, int v) {
    if (auto it = values_.ints.find(key); it != values_.ints.end()) {
        if (it->second != v) {
            it->second = v;
            dirty_ = true;
        }
        return;
    }
    if (!IsValidUtf8(key)) {
        LogLine("prefs: ignoring SetInt for key " + Quoted(key) + ": key is not valid UTF-8");
        return;
    }
    if (!EraseKey(values_.floats, key)) EraseKey(values_.strings, key);
    values_.ints.emplace(key, v);
    dirty_ = true;
}

void PrefStore::SetFloat(std::string_view key, float v) {
    if (auto it = values_.floats.find(key); it != values_.floats.end()) {
        // Bitwise, so NaN does not count as a change on every frame and -0 vs 0 still does.
        if (!SameBits(it->second, v)) {
            it->second = v;
            dirty_ = true;
        }
        return;
    }
    if (!IsValidUtf8(key)) {
        LogLine("prefs: ignoring SetFloat for key " + Quoted(key) + ": key is not valid UTF-8");
        return;
    }
    if (!EraseKey(values_.ints, key)) EraseKey(values_.strings, key);
    values_.floats.emplace(key, v);
    dirty_ = true;
}

void PrefStore::SetString(std::string_view key, std::string_view v) {
    if (!IsValidUtf8(v)) {
        LogLine("prefs: ignoring SetString for key " + Quoted(key) + ": value is not valid UTF-8");
        return;
    }
    if (auto it = values_.strings.find(key); it != values_.strings.end()) {
        if (it->second != v) {
            it->second.assign(v);
            dirty_ = true;
        }
        return;
    }
    if (!IsValidUtf8(key)) {
        LogLine("prefs: ignoring SetString for key " + Quoted(key) + ": key is not valid UTF-8");
        return;
    }
    if (!EraseKey(values_.ints, key)) EraseKey(values_.floats, key);
    values_.strings.emplace(key, v);
    dirty_ = true;
}

bool PrefStore::HasKey(std::string_view key) const {
    return values_.ints.find(key) != values_.ints.end() || values_.floats.find(key) != values_.floats.end() ||
           values_.strings.find(key) != values_.strings.end();
}

void PrefStore::DeleteKey(std::string_view key) {
    if (EraseKey(values_.ints, key) || EraseKey(values_.floats, key) || EraseKey(values_.strings, key)) dirty_ = true;
}

void PrefStore::DeleteAll() {
    if (values_.ints.empty() && values_.floats.empty() && values_.strings.empty()) return;
    values_ = {};
    dirty_ = true;
}

void PrefStore::Save() {
    if (!dirty_) return;
    if (!persistence_) {
        dirty_ = false;  // nowhere to write; memory is the whole store
        return;
    }
    try {
        if (persistence_->Store(values_)) dirty_ = false;
    } catch (const std::exception& e) {
        LogLine(std::string("prefs: saving failed: ") + e.what() + "; will retry");
    } catch (...) {
        LogLine("prefs: saving failed; will retry");
    }
}

std::unique_ptr<PrefPersistence> MakeFilePrefs(std::filesystem::path file) {
    return std::make_unique<FilePrefs>(std::move(file));
}

}  // namespace engine
