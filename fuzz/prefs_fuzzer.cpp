// The preference document, as the desktop's file and the browser's storage hold it. Reading
// never throws; a document that reads writes back into one that reads the same values; and
// the browser persistence keeps an unreadable entry aside instead of losing it.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/log.h"
#include "engine/prefs.h"
#include "platform/web/shared/storage_prefs.h"

namespace {

// Floats compared by their bits: NaN stays NaN, -0 stays -0.
bool SameValues(const engine::PrefValues& a, const engine::PrefValues& b) {
    if (a.ints != b.ints || a.strings != b.strings || a.floats.size() != b.floats.size()) return false;
    for (auto x = a.floats.begin(), y = b.floats.begin(); x != a.floats.end(); ++x, ++y)
        if (x->first != y->first || std::bit_cast<std::uint32_t>(x->second) != std::bit_cast<std::uint32_t>(y->second))
            return false;
    return true;
}

class MemoryStorage final : public platform::web::KeyValueStorage {
public:
    explicit MemoryStorage(std::map<std::string, std::string>& entries) : entries_(entries) {}
    std::optional<std::string> Get(const std::string& key) override {
        const auto it = entries_.find(key);
        if (it == entries_.end()) return std::nullopt;
        return it->second;
    }
    bool Set(const std::string& key, const std::string& value) override {
        entries_[key] = value;
        return true;
    }

private:
    std::map<std::string, std::string>& entries_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::SetLogToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const engine::PrefsDocument doc = engine::DecodePrefsDocument(text);
    if (doc.problem.empty()) {
        const std::string written = engine::EncodePrefsDocument(doc.values);
        const engine::PrefsDocument back = engine::DecodePrefsDocument(written);
        if (!back.problem.empty() || !back.notes.empty() || !SameValues(doc.values, back.values)) std::abort();
    } else if (!doc.values.ints.empty() || !doc.values.floats.empty() || !doc.values.strings.empty()) {
        std::abort();  // an unusable document gives no values
    }

    // The browser's storage holding the same text: the store starts from what reads, a change
    // is written back as a document, and unreadable text is kept under the ".bad" key.
    std::map<std::string, std::string> entries{{platform::web::kPrefsStorageKey, text}};
    {
        engine::PrefStore store(
            std::make_unique<platform::web::StoragePrefs>(std::make_unique<MemoryStorage>(entries)));
        if (!SameValues(store.Values(), doc.values)) std::abort();
        store.SetInt("fuzz.touched", 1);
        store.Save();
    }
    if (!doc.problem.empty() && entries[std::string(platform::web::kPrefsStorageKey) + ".bad"] != text) std::abort();
    const engine::PrefsDocument saved = engine::DecodePrefsDocument(entries[platform::web::kPrefsStorageKey]);
    if (!saved.problem.empty() || saved.values.ints.count("fuzz.touched") != 1) std::abort();
    return 0;
}
