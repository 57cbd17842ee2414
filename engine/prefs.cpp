#include "engine/prefs.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/log.h"

namespace engine {
using nlohmann::json;

namespace {

constexpr int kFormatVersion = 1;

// The length of the valid UTF-8 sequence at s[i], or 0 when none starts there. Same rules the
// JSON writer applies (no overlongs, no surrogates, nothing past U+10FFFF), so whatever passes
// here can be written and read back unchanged.
size_t Utf8SequenceAt(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    size_t len = 0;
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
        return 0;
    }
    if (s.size() - i < len) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if (b1 < lo || b1 > hi) return 0;
    for (size_t k = 2; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < 0x80 || b > 0xBF) return 0;
    }
    return len;
}

bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t len = Utf8SequenceAt(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// The value of the four hex digits at s[i], or -1.
int Hex4At(std::string_view s, size_t i) {
    if (i > s.size() || s.size() - i < 4) return -1;
    int v = 0;
    for (size_t k = 0; k < 4; ++k) {
        const char c = s[i + k];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// What inside a string would make the JSON reader refuse the whole document, though only one
// value holds it: an escaped surrogate without its other half ("\ud800", which a browser's
// storage can hold), bytes that are not UTF-8, a raw control character. Each becomes what it
// can stand for in text (U+FFFD, or the control character's escape), so the entry keeps what
// is readable of it and every other entry reads as written. `repaired` counts the changes.
std::string RepairStrings(std::string_view text, size_t& repaired) {
    static constexpr char kReplacement[] = "\\ufffd";
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (!inString) {
            if (c == '"') inString = true;
            out += c;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = false;
            out += c;
            ++i;
        } else if (c == '\\') {
            if (i + 1 < text.size() && text[i + 1] == 'u') {
                const int unit = Hex4At(text, i + 2);
                if (unit >= 0xD800 && unit <= 0xDBFF && i + 7 < text.size() && text[i + 6] == '\\' &&
                    text[i + 7] == 'u' && Hex4At(text, i + 8) >= 0xDC00 && Hex4At(text, i + 8) <= 0xDFFF) {
                    out.append(text, i, 12);  // a whole pair
                    i += 12;
                } else if (unit >= 0xD800 && unit <= 0xDFFF) {
                    out += kReplacement;
                    ++repaired;
                    i += 6;
                } else {
                    // Anything else (a bad escape included) is left for the reader to judge.
                    out.append(text, i, 2);
                    i += 2;
                }
            } else {
                out.append(text, i, i + 1 < text.size() ? 2 : 1);
                i += 2;
            }
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
            ++repaired;
            ++i;
        } else if (const size_t len = Utf8SequenceAt(text, i); len > 0) {
            out.append(text, i, len);
            i += len;
        } else {
            out += kReplacement;
            ++repaired;
            ++i;
        }
    }
    return out;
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

template <typename Map>
bool EraseKey(Map& map, std::string_view key) {
    // std::map::erase has no heterogeneous overload before C++23.
    auto it = map.find(key);
    if (it == map.end()) return false;
    map.erase(it);
    return true;
}

// A value rewritten in play (the saved run, a few bytes longer or shorter each time) grows
// with room to spare, so that it is not reallocated for every extra character.
void GrowWithHeadroom(std::string& s, std::size_t size) {
    if (size > s.capacity()) s.reserve(size + size / 2);
}

// A copy of a value takes the room the source keeps as well (a named string key reserved in
// the store): the two buffers a file store alternates between then reach their final size the
// first time each holds the value, whichever of them the writer thread happened to take.
void CopyWithRoom(std::string& into, const std::string& from) {
    if (from.size() > into.capacity() || from.capacity() > into.capacity())
        into.reserve(std::max(from.size() + from.size() / 2, from.capacity()));
    into = from;
}

bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// ---- Values in the document ---------------------------------------------------------------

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
        if (s == "nan")
            out = std::numeric_limits<float>::quiet_NaN();
        else if (s == "inf")
            out = std::numeric_limits<float>::infinity();
        else if (s == "-inf")
            out = -std::numeric_limits<float>::infinity();
        else
            return false;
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
    if (d > kMax)
        out = std::numeric_limits<float>::max();
    else if (d < -kMax)
        out = std::numeric_limits<float>::lowest();
    else
        out = static_cast<float>(d);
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
    size_t repaired = 0;
    const std::string readable = RepairStrings(text, repaired);
    const json doc = json::parse(readable, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return Unusable(text.empty() ? "is empty" : "is not valid JSON");
    if (!doc.is_object()) return Unusable(std::string("holds a JSON ") + TypeName(doc) + ", not an object");

    std::string notes;  // gathered into one line, however many entries are odd
    if (repaired > 0) {
        notes += "repaired " + std::to_string(repaired) + " character" + (repaired == 1 ? "" : "s") +
                 " JSON cannot hold (a lone surrogate, bytes that are not UTF-8, a raw control character)";
    }
    if (const auto it = doc.find("version"); it != doc.end()) {
        int version = 0;
        if (!IntFromJson(*it, version) || version < 1) {
            return Unusable("has an invalid \"version\" (" + it->dump() + ")");
        }
        if (version > kFormatVersion) {
            if (!notes.empty()) notes += "; ";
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
    d.repaired = repaired > 0;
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

PrefStore::~PrefStore() { Flush(); }

PrefStore::PrefStore(PrefStore&& other) noexcept
    : persistence_(std::move(other.persistence_)), values_(std::move(other.values_)), dirty_(other.dirty_) {
    other.dirty_ = false;
}

PrefStore& PrefStore::operator=(PrefStore&& other) noexcept {
    if (this != &other) {
        Flush();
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
            GrowWithHeadroom(it->second, v.size());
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
    Reserved* reserved = FindReserved(key);
    auto& spare = reserved && reserved->entry ? reserved->entry : spareString_;
    if (spare) {
        // The entry of the string deleted last (or the reserved key's), its buffers kept: a
        // value deleted and set again once per run (the saved run) makes nothing new.
        spare.key().assign(key);
        GrowWithHeadroom(spare.mapped(), v.size());
        spare.mapped().assign(v);
        values_.strings.insert(std::move(spare));
    } else {
        values_.strings.emplace(key, v);
    }
    dirty_ = true;
}

bool PrefStore::HasKey(std::string_view key) const {
    return values_.ints.find(key) != values_.ints.end() || values_.floats.find(key) != values_.floats.end() ||
           values_.strings.find(key) != values_.strings.end();
}

void PrefStore::DeleteKey(std::string_view key) {
    if (EraseKey(values_.ints, key) || EraseKey(values_.floats, key)) {
        dirty_ = true;
        return;
    }
    if (auto it = values_.strings.find(key); it != values_.strings.end()) {
        Reserved* reserved = FindReserved(key);
        (reserved ? reserved->entry : spareString_) = values_.strings.extract(it);
        dirty_ = true;
    }
}

PrefStore::Reserved* PrefStore::FindReserved(std::string_view key) {
    for (Reserved& r : reserved_)
        if (r.key == key) return &r;
    return nullptr;
}

void PrefStore::ReserveString(std::string_view key, std::size_t size) {
    Reserved* reserved = FindReserved(key);
    if (!reserved) reserved = &reserved_.emplace_back(Reserved{std::string(key), {}});
    if (auto it = values_.strings.find(key); it != values_.strings.end()) {
        if (it->second.capacity() < size) it->second.reserve(size);
        return;
    }
    if (!reserved->entry) {
        decltype(values_.strings) made;
        made.emplace(key, std::string{});
        reserved->entry = made.extract(made.begin());
    }
    if (reserved->entry.mapped().capacity() < size) reserved->entry.mapped().reserve(size);
}

void PrefStore::DeleteAll() {
    if (values_.ints.empty() && values_.floats.empty() && values_.strings.empty()) return;
    values_ = {};
    dirty_ = true;
}

void PrefStore::Save() {
    if (!Dirty()) return;
    dirty_ = true;  // a write that failed after Store took it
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

void PrefStore::Flush() {
    // A persistence that writes on its own thread first answers false for a write that failed
    // there; the next attempt hands the values over again.
    int attempts = 0;
    do {
        Save();
        if (persistence_) persistence_->Flush();  // also what an earlier Save() handed over
    } while (Dirty() && ++attempts < 3);
}

namespace {
constexpr std::size_t kSpareEntries = 8;

template <typename Map>
void CopyMap(Map& into, const Map& from) {
    bool sameKeys = into.size() == from.size();
    auto b = from.begin();
    for (auto a = into.begin(); sameKeys && b != from.end(); ++a, ++b) sameKeys = a->first == b->first;
    if (!sameKeys) {
        // A key came or went (the saved run goes at the end of every run and comes back with
        // the next save): the entries of keys gone are kept aside and take the keys that
        // came, so a copy that only trades keys makes nothing new.
        thread_local std::vector<typename Map::node_type> spares = [] {
            std::vector<typename Map::node_type> v;
            v.reserve(kSpareEntries);
            return v;
        }();
        for (auto it = into.begin(); it != into.end();) {
            auto next = std::next(it);
            if (from.find(it->first) == from.end()) {
                if (spares.size() < kSpareEntries)
                    spares.push_back(into.extract(it));
                else
                    into.erase(it);
            }
            it = next;
        }
        for (const auto& [key, value] : from) {
            auto it = into.find(key);
            if (it == into.end()) {
                if (spares.empty()) {
                    into.emplace(key, value);
                    continue;
                }
                typename Map::node_type node = std::move(spares.back());
                spares.pop_back();
                node.key().assign(key);
                it = into.insert(std::move(node)).position;
            }
            if constexpr (std::is_same_v<typename Map::mapped_type, std::string>)
                CopyWithRoom(it->second, value);
            else
                it->second = value;
        }
        return;
    }
    auto a = into.begin();
    for (b = from.begin(); b != from.end(); ++a, ++b) {
        if constexpr (std::is_same_v<typename Map::mapped_type, std::string>)
            CopyWithRoom(a->second, b->second);
        else
            a->second = b->second;
    }
}
}  // namespace

void CopyPrefValues(PrefValues& into, const PrefValues& from) {
    CopyMap(into.ints, from.ints);
    CopyMap(into.floats, from.floats);
    CopyMap(into.strings, from.strings);
}

}  // namespace engine
