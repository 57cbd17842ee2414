/*
 * Writes a RunRecord as one line of JSON and reads it back, checking on the way in. EncodeInto
 * appends the members straight into the caller's buffer, while Decode parses the text and goes
 * from size, syntax and version to the type and range of single members, then to rules that tie
 * members together. The later rules rely on the earlier ones: the group search, for example, needs
 * the width and the cell count already checked. The first failure ends the read with its reason in
 * `why`. A member's name must be the same in the writer and the reader, or written records are
 * refused.
 */
#include "board/run_record.h"
#include "progression/dice_values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// A record is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxRecordBytes = 16 * 1024;

// A whole number of the JSON (signed or, past the signed range, unsigned) within [low, high].
bool InRange(const json& j, int low, int high) {
    // The signed read below would wrap a larger unsigned number: 18446744073709551526 would come
    // out as -90 and pass as a turn. The caller must already know that `j` is a whole number,
    // since reading another JSON type as one can throw.
    constexpr auto kMaxSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (j.is_number_unsigned() && j.get<std::uint64_t>() > kMaxSigned) return false;
    const std::int64_t v = j.get<std::int64_t>();
    return v >= low && v <= high;
}

// Reads the members of one JSON object, remembering the first thing that is wrong.
class Fields {
public:
    // Only a reference is kept, so the parsed document has to outlive this reader.
    explicit Fields(const json& object) : object_(object) {}

    // `out` is written only after the type and range have passed. The final read as int cannot
    // lose digits, because both bounds are ints themselves.
    bool Int(const char* name, int low, int high, int& out) {
        const json* j = Find(name);
        if (!j) return false;
        if (!j->is_number_integer()) return Wrong(name, "is not a whole number");
        if (!InRange(*j, low, high)) return Wrong(name, "is out of range (" + j->dump() + ")");
        out = j->get<int>();
        return true;
    }
    bool Float(const char* name, float low, float high, float& out) {
        const json* j = Find(name);
        if (!j) return false;
        if (!j->is_number()) return Wrong(name, "is not a number");
        const double d = j->get<double>();
        // Written as a negated "inside" test so that a NaN, which fails every comparison, would be
        // refused too.
        if (!(d >= low && d <= high)) return Wrong(name, "is out of range (" + j->dump() + ")");
        out = static_cast<float>(d);
        return true;
    }
    bool Bool(const char* name, bool& out) {
        const json* j = Find(name);
        if (!j) return false;
        if (!j->is_boolean()) return Wrong(name, "is not true or false");
        out = j->get<bool>();
        return true;
    }
    // The count is tested before any entry is read, and it is an upper bound only: a shorter or
    // empty list passes here. When a bad entry is met, `out` already holds the entries before it,
    // so a caller must drop the result on false.
    bool Ints(const char* name, std::size_t maxCount, int low, int high, std::vector<int>& out) {
        const json* j = Find(name);
        if (!j) return false;
        if (!j->is_array()) return Wrong(name, "is not a list");
        if (j->size() > maxCount) return Wrong(name, "has " + std::to_string(j->size()) + " entries");
        out.clear();
        for (const json& v : *j) {
            // The type test has to come first, as InRange reads the entry as a number.
            if (!v.is_number_integer() || !InRange(v, low, high)) {
                return Wrong(name, "holds " + v.dump() + ", not a dice id");
            }
            out.push_back(v.get<int>());
        }
        return true;
    }
    // Returns false so that a caller can record the reason and fail in one statement. A later
    // reason never replaces an earlier one.
    bool Wrong(const std::string& name, const std::string& what) {
        if (why_.empty()) why_ = "\"" + name + "\" " + what;
        return false;
    }
    const std::string& why() const { return why_; }

private:
    // The pointer leads into the parsed document, and null means the reason has already been
    // recorded.
    const json* Find(const char* name) {
        const auto it = object_.find(name);
        if (it == object_.end()) {
            Wrong(name, "is missing");
            return nullptr;
        }
        return &*it;
    }

    const json& object_;
    std::string why_;
};

// The first cell of a group of three or more orthogonally touching dice of one value, or -1.
// A settled board never holds one: such a group merges into the dice just placed, and the
// merge chain goes on until nothing merges any more.
int FirstUnmergedGroup(const std::vector<int>& cells, int width) {
    constexpr std::size_t kMergeSize = 3;
    if (width <= 0) return -1;
    const int count = static_cast<int>(cells.size());
    std::vector<bool> seen(cells.size(), false);
    std::vector<int> todo;
    for (int start = 0; start < count; ++start) {
        const int value = cells[static_cast<std::size_t>(start)];
        if (value == 0 || seen[static_cast<std::size_t>(start)]) continue;
        std::size_t size = 0;
        todo.assign(1, start);
        seen[static_cast<std::size_t>(start)] = true;
        while (!todo.empty()) {
            const int at = todo.back();
            todo.pop_back();
            ++size;
            const int x = at % width;
            // The x tests stop a step from wrapping into the next row: at width 5, cells 4 and 5
            // are adjacent in the list but do not touch. Steps off the top or bottom give an index
            // outside the list, which the loop skips.
            const int neighbours[] = {at - width, x > 0 ? at - 1 : -1, at + width, x + 1 < width ? at + 1 : -1};
            for (int n : neighbours) {
                if (n < 0 || n >= count) continue;
                const auto i = static_cast<std::size_t>(n);
                if (seen[i] || cells[i] != value) continue;
                // Marked when queued, not when visited; otherwise a cell reached from two sides
                // would be counted twice and a smaller group could seem to reach three.
                seen[i] = true;
                todo.push_back(n);
            }
        }
        if (size >= kMergeSize) return start;
    }
    return -1;
}

// The record's whole numbers with the range each must keep in a scene of these limits.
struct WholeField {
    const char* name;
    int RunRecord::*member;
    int low;
    int high;
};
// Width and height have equal bounds, so a record fits only a board of exactly the scene's size. A
// negative meter limit counts as 0, which leaves 0 as the one accepted value. "merges" stays out
// because every member listed here is required.
std::array<WholeField, 10> WholeFields(const RunRecord::Limits& limits) {
    constexpr int kMaxInt = std::numeric_limits<int>::max();
    return {{
        {"width", &RunRecord::width, limits.width, limits.width},
        {"height", &RunRecord::height, limits.height, limits.height},
        {"turn", &RunRecord::turn, -270, 0},
        {"score", &RunRecord::score, 0, kMaxInt},
        {"combo", &RunRecord::combo, 0, kMaxInt},
        {"showAdOffset", &RunRecord::showAdOffset, 0, 99},
        {"showInterAdId", &RunRecord::showInterAdId, 0, kMaxInt},
        {"boosterPoint", &RunRecord::boosterPoint, 0, std::max(limits.boosterMax, 0)},
        {"changeDicePoint", &RunRecord::changeDicePoint, 0, std::max(limits.changeDiceMax, 0)},
        {"highestDice", &RunRecord::highestDice, 1, kTopPlainValue},
    }};
}
struct FlagField {
    const char* name;
    bool RunRecord::*member;
};
constexpr FlagField kFlags[] = {
    {"interstitialDue", &RunRecord::interstitialDue},
    {"offerPending", &RunRecord::offerPending},
};

}  // namespace

namespace {
// Pieces of the compact JSON line, appended in place.
void Append(std::string& out, std::string_view text) { out.append(text.data(), text.size()); }
void AppendKey(std::string& out, std::string_view name) {
    // An empty buffer means this is the first member, so the writer must start from a cleared one;
    // leftover text would give a comma in place of the opening brace.
    out += out.empty() ? '{' : ',';
    out += '"';
    Append(out, name);
    Append(out, "\":");
}
void AppendInt(std::string& out, int v) {
    // The longest int, -2147483648, takes 11 characters, so the conversion always has room.
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}
void AppendInts(std::string& out, const std::vector<int>& values) {
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        AppendInt(out, values[i]);
    }
    out += ']';
}
// As the JSON library writes a double: the shortest text that reads back, always with a
// fraction or an exponent.
void AppendNumber(std::string& out, double v) {
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    Append(out, text);
    // 3 is written as "3.0", while 2.5 and 1e-05 stay as they are.
    if (text.find_first_of(".e") == std::string_view::npos) Append(out, ".0");
}
}  // namespace

std::string RunRecord::Encode() const {
    std::string out;
    EncodeInto(out);
    return out;
}

void RunRecord::EncodeInto(std::string& out) const {
    out.clear();
    const auto whole = [&](std::string_view name, int v) {
        AppendKey(out, name);
        AppendInt(out, v);
    };
    const auto flag = [&](std::string_view name, bool v) {
        AppendKey(out, name);
        Append(out, v ? "true" : "false");
    };
    // Name order, as the JSON library's objects list their members.
    whole("boosterPoint", boosterPoint);
    AppendKey(out, "cells");
    AppendInts(out, cells);
    whole("changeDicePoint", changeDicePoint);
    whole("combo", combo);
    AppendKey(out, "comboSecondsLeft");
    // JSON has no infinity or NaN, and to_chars would write them as bare words that make the whole
    // line unparsable.
    AppendNumber(out, static_cast<double>(std::isfinite(comboSecondsLeft) ? comboSecondsLeft : 0.f));
    whole("height", height);
    whole("highestDice", highestDice);
    flag("interstitialDue", interstitialDue);
    whole("merges", merges);
    flag("offerPending", offerPending);
    AppendKey(out, "piece");
    AppendInts(out, piece);
    whole("score", score);
    whole("showAdOffset", showAdOffset);
    whole("showInterAdId", showInterAdId);
    whole("turn", turn);
    whole("version", kVersion);
    whole("width", width);
    out += '}';
}

std::optional<RunRecord> RunRecord::Decode(std::string_view text, const Limits& limits, std::string& why) {
    auto refuse = [&why](std::string reason) -> std::optional<RunRecord> {
        why = std::move(reason);
        return std::nullopt;
    };
    // Tested before parsing, so an oversized text costs no parse.
    if (text.size() > kMaxRecordBytes) return refuse("is " + std::to_string(text.size()) + " bytes, too large");
    // With exceptions off, a syntax error comes back as a discarded value, which the next line
    // turns into a refusal.
    const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return refuse(text.empty() ? "is empty" : "is not valid JSON");
    if (!doc.is_object()) return refuse(std::string("holds a JSON ") + doc.type_name() + ", not an object");
    const auto version = doc.find("version");
    if (version == doc.end()) return refuse("has no version");
    // The version is settled before any other member is read, so a record of another layout is
    // refused for its version and not for some missing member. A version written as 1.0 is refused
    // as well, being no whole number.
    if (!version->is_number_integer() || *version != kVersion) {
        return refuse("is of version " + version->dump() + "; this game reads version " + std::to_string(kVersion));
    }

    RunRecord r;
    Fields f(doc);
    const std::size_t cellCount = static_cast<std::size_t>(std::max(limits.width, 0) * std::max(limits.height, 0));
    // On a 5x5 board 26 cells fail here, while 24 pass until the exact count is compared below.
    // The piece may have 0, 1 or 2 dice, and an empty cell's 0 is not allowed in it.
    if (!f.Ints("cells", cellCount, 0, kTopPlainValue, r.cells) || !f.Ints("piece", 2, 1, kHighestDiceId, r.piece))
        return refuse(f.why());
    for (const WholeField& field : WholeFields(limits))
        if (!f.Int(field.name, field.low, field.high, r.*field.member)) return refuse(f.why());
    if (!f.Float("comboSecondsLeft", 0.f, std::max(limits.comboTime, 0.f), r.comboSecondsLeft)) return refuse(f.why());
    for (const FlagField& field : kFlags)
        if (!f.Bool(field.name, r.*field.member)) return refuse(f.why());
    // Added after the first records were written: a record without it counts no merges, and
    // an older game reading a newer record passes over it.
    if (doc.contains("merges") && !f.Int("merges", 0, std::numeric_limits<int>::max(), r.merges))
        return refuse(f.why());

    // What a settled board of this game can look like.
    if (r.cells.size() != cellCount)
        return refuse("has " + std::to_string(r.cells.size()) + " cells, not " + std::to_string(cellCount));
    // The range alone would let -45 through; with this test only 0, -90, -180 and -270 remain.
    if (r.turn % 90 != 0) return refuse("has the turn " + std::to_string(r.turn) + ", not a quarter");
    // A single die may have any id up to kHighestDiceId; the plain-value rule binds pairs only.
    if (r.piece.size() == 2 && (!IsPlainValue(r.piece[0]) || !IsPlainValue(r.piece[1]) || r.piece[0] == r.piece[1]))
        return refuse("has a pair that is not two different plain dice");
    if (r.piece.size() < 2 && r.turn != 0) return refuse("turns a piece that is not a pair");
    // RunKeeper::CaptureInto sets the time only together with a running combo, so time on its own
    // cannot come from a captured run.
    if (r.combo == 0 && r.comboSecondsLeft > 0.f) return refuse("has combo time left without a combo");
    if (const int at = FirstUnmergedGroup(r.cells, r.width); at >= 0) {
        return refuse("has three or more touching dice of value " +
                      std::to_string(r.cells[static_cast<std::size_t>(at)]) + " from cell " + std::to_string(at) +
                      ", which would have merged");
    }
    // Pairs are only ever dealt from the window of values made so far (1 and 2 at first).
    const int window = std::max(2, r.highestDice);
    if (r.piece.size() == 2 && (r.piece[0] > window || r.piece[1] > window))
        return refuse("has a pair above the dealing window of 1 to " + std::to_string(window));
    // CaptureInto derives offerPending from this same test, so the flag and the board must agree
    // in both directions. A full board without the offer would otherwise come back with no empty
    // cell to drop on.
    const bool full = std::all_of(r.cells.begin(), r.cells.end(), [](int id) { return id != 0; });
    if (r.offerPending && !full) return refuse("offers a continue on a board that is not full");
    if (r.offerPending && !r.piece.empty()) return refuse("offers a continue with a piece in the tray");
    if (!r.offerPending && full) return refuse("has a full board with no continue offer");
    return r;
}
