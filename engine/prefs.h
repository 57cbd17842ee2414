#pragma once
// The preference store: a small persistent key-value store for the high score and settings.
//
// Reads and Set* work on memory only, so the game can call them every frame; the frame loop
// calls Save() when something changed and once more at exit. Where the values live is a
// PrefPersistence: a file on the desktop (platform/desktop/file_prefs.h), the browser's
// storage on the web (platform/web/shared/storage_prefs.h), nothing but memory in tests.
//
// Not thread-safe: one store is used from the game thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A whole snapshot of stored values; the persistence reads and writes these.
// A key lives in at most one of the three maps.
struct PrefValues {
    std::map<std::string, int, std::less<>> ints;
    std::map<std::string, float, std::less<>> floats;
    std::map<std::string, std::string, std::less<>> strings;

    bool operator==(const PrefValues&) const = default;
};

class PrefPersistence {
public:
    virtual ~PrefPersistence() = default;
    // Never throws; problems are logged and whatever could be read (or nothing) is returned.
    virtual PrefValues Load() = 0;
    // False on failure (logged); the previously stored data is left intact. A persistence
    // that writes on a thread of its own takes a copy and answers true at once; a write that
    // then fails shows in WriteFailed() and the next Store answers false for it.
    virtual bool Store(const PrefValues& v) = 0;
    // True while the latest values handed to Store could not be written (only a persistence
    // that writes off the calling thread ever says so).
    virtual bool WriteFailed() const { return false; }
    // Returns once every value handed to Store is written (or its write has failed).
    virtual void Flush() {}
};

// Copies `from` into `into` reusing what `into` already holds: when both have the same keys
// (the usual case, a few values changed) no memory is allocated for keys, nodes or strings that
// fit their old capacity.
void CopyPrefValues(PrefValues& into, const PrefValues& from);

class PrefStore {
public:
    // Null persistence: in memory only. Loads at construction.
    explicit PrefStore(std::unique_ptr<PrefPersistence> persistence = nullptr);
    // Writes unsaved changes and waits for them, so a forgotten Save() at exit does not lose them.
    ~PrefStore();
    PrefStore(PrefStore&& other) noexcept;
    PrefStore& operator=(PrefStore&& other) noexcept;  // saves this store's changes first

    // A key holding another type reads as the default.
    int GetInt(std::string_view key, int def = 0) const;
    float GetFloat(std::string_view key, float def = 0.f) const;
    std::string GetString(std::string_view key, std::string_view def = {}) const;

    // A key has one type: setting replaces any value of another type under that key.
    // Keys and string values must be valid UTF-8; anything else is logged and ignored, since
    // it could not be written back faithfully.
    void SetInt(std::string_view key, int v);
    void SetFloat(std::string_view key, float v);
    void SetString(std::string_view key, std::string_view v);

    // Keeps room for a string value of up to `size` bytes under `key`, a value set and deleted
    // in play (the saved run): its entry and buffer are made now, and kept for the key's next
    // value when it is deleted.
    void ReserveString(std::string_view key, std::size_t size);

    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes to the persistence if anything changed since the last successful write. A failed
    // write keeps the values in memory and leaves the store dirty, so the next Save retries.
    void Save();
    // Save() and wait until the write is done: for the app being paused or going away.
    void Flush();
    // Changes not yet handed to the persistence, or the latest write failed.
    bool Dirty() const { return dirty_ || (persistence_ && persistence_->WriteFailed()); }
    const PrefValues& Values() const { return values_; }

private:
    std::unique_ptr<PrefPersistence> persistence_;
    PrefValues values_;
    // The string entry deleted last, kept for the next new string key.
    decltype(PrefValues::strings)::node_type spareString_;
    // The keys given to ReserveString, each with its entry while the key is not set.
    struct Reserved {
        std::string key;
        decltype(PrefValues::strings)::node_type entry;
    };
    std::vector<Reserved> reserved_;
    Reserved* FindReserved(std::string_view key);
    bool dirty_ = false;
};

// The document every persistence keeps (the desktop's file, the browser's storage):
// {"version":1,"ints":{...},"floats":{...},"strings":{...}}, floats that JSON cannot spell as
// "nan", "inf", "-inf".
std::string EncodePrefsDocument(const PrefValues& v);
struct PrefsDocument {
    PrefValues values;
    std::string problem;  // why the document cannot be used at all ("is not valid JSON"); empty when it can
    std::string notes;    // what was skipped or is odd, for one log line; empty when nothing
    // Characters JSON cannot hold were read as U+FFFD (or escaped): the text written back will
    // differ from what was read there, so a persistence may keep a copy of the original.
    bool repaired = false;
};
// Never throws. A document with a problem gives no values.
PrefsDocument DecodePrefsDocument(std::string_view text);

}  // namespace engine
