/*
 * Keeps preferences as one encoded document in a key-value store. Load answers each failure it
 * handles with default values, and copies damaged or repaired text to BadKey() before a later
 * Store can overwrite the entry. Store reports a refused write through its result.
 */
#include "platform/web/shared/storage_prefs.h"

#include <exception>
#include <utility>

#include "engine/log.h"

namespace platform::web {

StoragePrefs::StoragePrefs(std::unique_ptr<KeyValueStorage> storage, std::string key)
    : storage_(std::move(storage)), key_(std::move(key)) {}

engine::PrefValues StoragePrefs::Load() {
    const std::string where = "prefs: localStorage \"" + key_ + "\"";
    if (!storage_) return {};
    std::optional<std::string> text;
    try {
        text = storage_->Get(key_);
    } catch (const std::exception& e) {
        // There is no text to copy to BadKey() here, because Get threw before returning any.
        engine::LogLine(where + " cannot be read (" + e.what() + "); starting with defaults");
        return {};
    }
    if (!text) return {};  // first visit
    engine::PrefsDocument doc = engine::DecodePrefsDocument(*text);
    if (!doc.problem.empty()) {
        const bool kept = storage_->Set(BadKey(), *text);
        engine::LogLine(where + " " + doc.problem +
                        (kept ? "; kept it under \"" + BadKey() + "\"" : "; could not keep a copy") +
                        "; starting with defaults");
        return {};
    }
    if (!doc.notes.empty()) {
        // The next save writes the repaired text; the original is kept beside it.
        std::string kept;
        // Notes without a repair are only logged; no copy is made.
        if (doc.repaired)
            kept = storage_->Set(BadKey(), *text) ? "; kept the original under \"" + BadKey() + "\""
                                                  : "; could not keep a copy of the original";
        engine::LogLine(where + ": " + doc.notes + kept);
    }
    // A member of a local is not moved implicitly on return, so std::move spares a copy.
    return std::move(doc.values);
}

bool StoragePrefs::Store(const engine::PrefValues& v) {
    if (!storage_) return false;
    if (storage_->Set(key_, engine::EncodePrefsDocument(v))) {
        // Tested before the flag is cleared: two refusals and then a success log two lines, one
        // refusal and one recovery.
        if (failureLogged_) engine::LogLine("prefs: localStorage \"" + key_ + "\" saved again");
        failureLogged_ = false;
        return true;
    }
    if (!failureLogged_) {
        engine::LogLine("prefs: localStorage refused to save \"" + key_ +
                        "\" (full or switched off); the values are kept in memory and the save will be retried");
        failureLogged_ = true;
    }
    return false;
}

}  // namespace platform::web
