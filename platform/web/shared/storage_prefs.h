#pragma once
// Preferences kept in a string key-value store (the browser's localStorage): one entry holding
// the same document the desktop's prefs file holds (engine::EncodePrefsDocument). Every save
// rewrites the entry, and the engine saves at the end of any frame that changed a value, so a
// closed tab loses nothing: the page cannot close in the middle of a frame.
//
// An entry that cannot be read gives one log line and defaults; its text is kept under the
// key with ".bad" added, for whoever wants to look at it.
#include <memory>
#include <optional>
#include <string>

#include "engine/prefs.h"

namespace platform::web {

class KeyValueStorage {
public:
    virtual ~KeyValueStorage() = default;
    virtual std::optional<std::string> Get(const std::string& key) = 0;
    // False when the store refuses (quota exceeded, storage switched off by the user).
    virtual bool Set(const std::string& key, const std::string& value) = 0;
};

inline constexpr const char* kPrefsStorageKey = "heptad.prefs";

class StoragePrefs final : public engine::PrefPersistence {
public:
    explicit StoragePrefs(std::unique_ptr<KeyValueStorage> storage, std::string key = kPrefsStorageKey);

    engine::PrefValues Load() override;
    bool Store(const engine::PrefValues& v) override;

    std::string BadKey() const { return key_ + ".bad"; }

private:
    std::unique_ptr<KeyValueStorage> storage_;
    std::string key_;
    bool failureLogged_ = false;  // a refusing store is reported once until a write works again
};

}  // namespace platform::web
