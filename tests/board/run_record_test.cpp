// The saved run's record on its own: what it writes reads back unchanged, and anything that is
// not exactly a record of this version, in range, is refused with the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "board/run_record.h"

namespace {

// A valid record that the tests below bend one member at a time. Its values depend on each other:
// the turn of -270 is accepted only with a pair in the tray, the pair {4, 2} must fit the dealing
// window set by highestDice, and comboSecondsLeft needs a combo above 0. Changing one of them here
// can make unrelated cases fail for another reason.
RunRecord Sample() {
    RunRecord r;
    r.cells.assign(25, 0);
    r.cells[0] = 3;
    r.cells[7] = 7;
    r.cells[24] = 1;
    // Two different plain dice. Equal dice, or a rocket such as 8 in a pair, would be refused.
    r.piece = {4, 2};
    r.turn = -270;
    r.score = 123456;
    r.combo = 3;
    r.comboSecondsLeft = 1.75f;
    r.showAdOffset = 42;
    r.showInterAdId = 7;
    r.interstitialDue = true;
    // Accepted under the default limits, where 101 is refused, but above the 40 that the last test
    // sets as the booster limit.
    r.boosterPoint = 99;
    r.changeDicePoint = 40;
    r.highestDice = 6;
    // The test of older records searches the encoded text for exactly this number.
    r.merges = 12;
    return r;
}

// Decodes under the default limits. On a refusal the result is empty and why holds the reason,
// which the tests match in part.
std::optional<RunRecord> Read(const std::string& text, std::string& why) {
    return RunRecord::Decode(text, RunRecord::Limits{}, why);
}

std::string Hostile(const std::string& name) {
    // Binary mode keeps the fixture's bytes as they are on every platform. A file that does not
    // open fails the expectation, and the empty text returned would then be refused as empty
    // instead of as invalid JSON.
    std::ifstream in(std::string(HEPTAD_SOURCE_DIR) + "/tests/fixtures/hostile/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample's text with one member's value replaced (the member must be there).
std::string With(const std::string& member, const std::string& value) {
    // The value goes in as raw JSON text, so a string must bring its own quotes: With("version",
    // "\"1\"") stores text where With("version", "2") stores a number.
    std::string text = Sample().Encode();
    // The quotes and the colon make the match a whole member name, not a part of a longer one.
    const std::string key = "\"" + member + "\":";
    const std::size_t at = text.find(key);
    EXPECT_NE(at, std::string::npos) << member;
    const std::size_t from = at + key.size();
    std::size_t to = from;
    int depth = 0;
    // The value ends at the first comma or closing brace outside brackets. For "piece":[4,2], the
    // comma inside the list is passed at depth 1 and the scan stops after the bracket. This is
    // enough for the numbers, flags and flat lists of a record; a string holding a comma or a
    // brace would be cut early.
    while (to < text.size() && (depth > 0 || (text[to] != ',' && text[to] != '}'))) {
        if (text[to] == '[') ++depth;
        if (text[to] == ']') --depth;
        ++to;
    }
    return text.replace(from, to - from, value);
}

// A list of `count` cells, the first holding `first` (JSON text), the rest empty.
std::string Cells(const std::string& first, int count = 25) {
    // The given first entry counts as one, so the loop starts at 1: a count of 26 gives that entry
    // and 25 zeros, one cell too many for the board.
    std::string list = "[" + first;
    for (int i = 1; i < count; ++i) list += ",0";
    return list + "]";
}

// A 5 x 5 board's cells as JSON text, empty but for the given (index, id) pairs.
std::string BoardOf(std::initializer_list<std::pair<int, int>> dice) {
    // Cells are numbered row by row, five to a row, so indices 5, 6 and 7 lie side by side while
    // 4, 9 and 14 form a column.
    std::vector<int> cells(25, 0);
    for (auto [index, id] : dice) cells[static_cast<std::size_t>(index)] = id;
    return nlohmann::json(cells).dump();
}

}  // namespace

TEST(RunRecord, ReadsBackWhatItWrites) {
    // Each record is taken by value because the elements of a braced list are const and the next
    // line may have to fill in the cells.
    for (RunRecord r : {Sample(), RunRecord{}}) {
        // A default record has no cells, and the decoder accepts only the full 25.
        if (r.cells.empty()) r.cells.assign(25, 0);
        std::string why;
        const std::optional<RunRecord> back = Read(r.Encode(), why);
        ASSERT_TRUE(back) << why;
        EXPECT_EQ(*back, r);
    }
    // A full board comes back only with its continue offer and an empty tray.
    RunRecord full = Sample();
    // The ids run 1 to 7 and start over. Neighbours in a row differ by one step of that cycle and
    // neighbours in a column by five, so no two touching dice are equal and the board counts as
    // settled.
    for (std::size_t i = 0; i < full.cells.size(); ++i) full.cells[i] = static_cast<int>(i % 7) + 1;
    full.piece.clear();
    // The turn has to go with the pair, since a turn without a pair is refused.
    full.turn = 0;
    full.offerPending = true;
    std::string why;
    const std::optional<RunRecord> back = Read(full.Encode(), why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(*back, full);
    // A record written before the merges were kept reads with none counted.
    std::string older = Sample().Encode();
    // The trailing comma is removed with the member so that the rest stays valid JSON.
    const std::string merges = "\"merges\":12,";
    ASSERT_NE(older.find(merges), std::string::npos);
    older.erase(older.find(merges), merges.size());
    const std::optional<RunRecord> kept = Read(older, why);
    ASSERT_TRUE(kept) << why;
    EXPECT_EQ(kept->merges, 0);
    // The missing member falls back to zero without disturbing the others.
    EXPECT_EQ(kept->score, Sample().score);
}

// The line is written by hand into a kept buffer; it must stay what the JSON library writes
// for the same record, byte for byte, whatever the buffer held before.
TEST(RunRecord, WritesWhatTheJsonLibraryWrites) {
    // The library keeps an object's keys sorted, so the order of these assignments does not
    // matter, but the handwritten line must put its members in alphabetical order.
    const auto Library = [](const RunRecord& r) {
        nlohmann::json j = nlohmann::json::object();
        j["version"] = RunRecord::kVersion;
        j["cells"] = r.cells;
        j["piece"] = r.piece;
        j["width"] = r.width;
        j["height"] = r.height;
        j["turn"] = r.turn;
        j["score"] = r.score;
        j["combo"] = r.combo;
        j["showAdOffset"] = r.showAdOffset;
        j["showInterAdId"] = r.showInterAdId;
        j["boosterPoint"] = r.boosterPoint;
        j["changeDicePoint"] = r.changeDicePoint;
        j["highestDice"] = r.highestDice;
        j["merges"] = r.merges;
        // JSON has no NaN or infinity and the library would write null for them, so the encoder is
        // held to writing zero instead.
        j["comboSecondsLeft"] = std::isfinite(r.comboSecondsLeft) ? r.comboSecondsLeft : 0.f;
        j["interstitialDue"] = r.interstitialDue;
        j["offerPending"] = r.offerPending;
        return j.dump();
    };
    std::vector<RunRecord> records{Sample(), RunRecord{}};
    // Covers a plain zero, fractions that are not exact in binary, the largest float below 3, a
    // value small enough for an exponent, and the two kinds that are not finite. The library
    // stores a float as a double, so 0.1f has to come out with the digits of the widened value,
    // not as 0.1.
    for (float left : {0.f, 0.1f, 1.f / 3.f, 2.9999998f, 1e-7f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
        RunRecord r = Sample();
        r.comboSecondsLeft = left;
        records.push_back(r);
    }
    // These records are only written, never read back, so they may hold values the decoder
    // refuses. The lowest int matters because its magnitude does not fit in an int, which breaks a
    // writer that simply negates it.
    RunRecord extremes = Sample();
    extremes.score = std::numeric_limits<int>::max();
    extremes.turn = std::numeric_limits<int>::min();
    extremes.piece = {9};
    records.push_back(extremes);

    std::string kept(600, '?');  // leftovers of a longer line
    for (const RunRecord& r : records) {
        // The same buffer serves every record, so each line must fully replace the one before,
        // longer or shorter.
        r.EncodeInto(kept);
        EXPECT_EQ(kept, Library(r));
        EXPECT_EQ(r.Encode(), kept);
    }
}

TEST(RunRecord, RefusesWhatIsNotARecordOfThisVersion) {
    const std::string sample = Sample().Encode();
    struct Case {
        const char* what;
        std::string text;
        const char* reason;  // a part of the refusal
    };
    // Most cases change one member of the valid sample, and some rely on what stays behind: a
    // combo of 0 fails because 1.75 seconds remain, the single dice [5] because the turn is still
    // -270, and the pair [7,2] because highestDice 6 ends the window at 6. For touching dice the
    // reason names the lowest cell of the group, 0 for the L over cells 0, 5 and 6.
    const Case cases[] = {
        {"empty", "", "is empty"},
        {"garbage", "\x01\xff\xfe garbage", "is not valid JSON"},
        {"cut short", sample.substr(0, sample.size() / 2), "is not valid JSON"},
        {"a list", "[1,2,3]", "not an object"},
        {"no version", "{\"cells\":[]}", "has no version"},
        {"a newer version", With("version", "2"), "of version 2; this game reads version 1"},
        {"an older version", With("version", "0"), "of version 0"},
        {"a version as text", With("version", "\"1\""), "of version \"1\""},
        {"a member missing", "{\"version\":1,\"width\":5,\"height\":5}", "\"cells\" is missing"},
        {"another board size", With("width", "6"), "\"width\" is out of range"},
        {"too few cells", With("cells", "[0,0,0]"), "has 3 cells, not 25"},
        {"too many cells", With("cells", Cells("0", 26)), "\"cells\" has 26 entries"},
        {"a rocket left on the board", With("cells", Cells("8")), "holds 8, not a dice id"},
        {"a negative dice", With("cells", Cells("-1")), "holds -1"},
        {"a huge dice", With("cells", Cells("18446744073709551615")), "not a dice id"},
        {"a cell as text", With("cells", Cells("\"1\"")), "not a dice id"},
        {"three dice in the tray", With("piece", "[1,2,3]"), "\"piece\" has 3 entries"},
        {"an empty dice in the tray", With("piece", "[0]"), "\"piece\" holds 0"},
        {"a pair of equal dice", With("piece", "[2,2]"), "pair that is not two different plain dice"},
        {"a pair with a rocket", With("piece", "[8,2]"), "pair that is not two different plain dice"},
        {"half a turn of a quarter", With("turn", "-45"), "not a quarter"},
        {"a turn the other way", With("turn", "90"), "\"turn\" is out of range"},
        {"a turned single dice", With("piece", "[5]"), "turns a piece that is not a pair"},
        {"a negative score", With("score", "-5"), "\"score\" is out of range"},
        {"a score past the int range", With("score", "4294967296"), "\"score\" is out of range"},
        {"a fractional score", With("score", "1.5"), "\"score\" is not a whole number"},
        {"combo time past the combo's length", With("comboSecondsLeft", "3.5"), "\"comboSecondsLeft\" is out of range"},
        {"combo time past any float", With("comboSecondsLeft", "1e300"), "\"comboSecondsLeft\" is out of range"},
        {"combo time without a combo", With("combo", "0"), "combo time left without a combo"},
        {"an ad offset past 99", With("showAdOffset", "100"), "\"showAdOffset\" is out of range"},
        {"an overfull booster meter", With("boosterPoint", "101"), "\"boosterPoint\" is out of range"},
        {"an overfull change-dice meter", With("changeDicePoint", "41"), "\"changeDicePoint\" is out of range"},
        {"a highest dice past 7", With("highestDice", "8"), "\"highestDice\" is out of range"},
        {"negative merges", With("merges", "-1"), "\"merges\" is out of range"},
        {"merges as text", With("merges", "\"3\""), "\"merges\" is not a whole number"},
        {"three equal dice in a row", With("cells", BoardOf({{5, 2}, {6, 2}, {7, 2}})),
         "touching dice of value 2 from cell 5, which would have merged"},
        {"three equal dice in an L", With("cells", BoardOf({{0, 4}, {5, 4}, {6, 4}})),
         "touching dice of value 4 from cell 0"},
        {"three equal dice in a column", With("cells", BoardOf({{4, 6}, {9, 6}, {14, 6}})),
         "touching dice of value 6 from cell 4"},
        {"a pair above the window", With("piece", "[7,2]"), "pair above the dealing window of 1 to 6"},
        {"a flag as a number", With("offerPending", "1"), "\"offerPending\" is not true or false"},
        {"an offer on a board with room", With("offerPending", "true"),
         "offers a continue on a board that is not full"},
        {"too large to be a record", "{\"version\":1,\"pad\":\"" + std::string(20000, 'x') + "\"}", "too large"},
        {"a save file claiming 3 GB", Hostile("save-claims-3gb.super"), "is not valid JSON"},
        {"an HDR image", Hostile("hdr-rle-never-ends.hdr"), "is not valid JSON"},
        {"a JPEG", Hostile("jpeg-huffman-counts-over-256.jpg"), "is not valid JSON"},
        {"a PNM image", Hostile("pnm-header-overflow.pnm"), "is not valid JSON"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(Read(c.text, why)) << c.what;
        // Checking the reason as well shows that the intended rule refused the text and not
        // another one that came first.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
}

TEST(RunRecord, DiceThatWouldNotMergeRead) {
    // Two touching dice, three that touch only across a corner or across a row's end, and a
    // line of three broken by another value: none of these merge.
    const std::vector<std::vector<std::pair<int, int>>> boards{
        {{0, 3}, {1, 3}},
        {{0, 5}, {6, 5}, {12, 5}},
        {{4, 2}, {5, 2}, {9, 2}},
        {{10, 1}, {11, 1}, {12, 4}, {13, 1}},
    };
    // In the third board, cells 4 and 5 have consecutive indices but lie at the end of one row and
    // the start of the next. Only 4 and 9 touch, a group of two, so a search that just adds 1 to
    // the index would wrongly refuse it.
    for (const auto& board : boards) {
        RunRecord r = Sample();
        // Clears the sample's own dice so that they cannot join or break a group.
        r.cells.assign(25, 0);
        for (auto [index, id] : board) r.cells[static_cast<std::size_t>(index)] = id;
        std::string why;
        EXPECT_TRUE(Read(r.Encode(), why)) << why;
    }
    // A pair at the top of the window, and at 2 while nothing above 1 was made.
    RunRecord top = Sample();
    top.piece = {6, 5};
    std::string why;
    EXPECT_TRUE(Read(top.Encode(), why)) << why;
    RunRecord first = Sample();
    // The window never closes below 2, because a pair needs two different dice: with a highest
    // dice of 1 it is still 1 to 2.
    first.highestDice = 1;
    first.piece = {2, 1};
    EXPECT_TRUE(Read(first.Encode(), why)) << why;
}

TEST(RunRecord, FullBoardNeedsItsOffer) {
    RunRecord full = Sample();
    // Full, with no two neighbours equal (a settled board).
    for (std::size_t i = 0; i < full.cells.size(); ++i) full.cells[i] = static_cast<int>(i % 7) + 1;
    // With the tray empty and the turn at 0, the missing offer is the only thing left to refuse.
    full.piece.clear();
    full.turn = 0;
    std::string why;
    EXPECT_FALSE(Read(full.Encode(), why));
    EXPECT_NE(why.find("full board with no continue offer"), std::string::npos) << why;
    full.offerPending = true;
    // Now the offer is there but the tray is not empty. A single dice with no turn is valid by
    // itself, so the refusal comes from the combination.
    full.piece = {3};
    EXPECT_FALSE(Read(full.Encode(), why));
    EXPECT_NE(why.find("with a piece in the tray"), std::string::npos) << why;
}

TEST(RunRecord, LimitsComeFromTheScene) {
    // A scene with a 40-point booster meter refuses the 99 points a 100-point one took.
    RunRecord::Limits small;
    // Only this limit changes, so the same text that reads under the defaults is refused for its
    // booster points alone.
    small.boosterMax = 40;
    std::string why;
    EXPECT_FALSE(RunRecord::Decode(Sample().Encode(), small, why));
    EXPECT_NE(why.find("\"boosterPoint\" is out of range"), std::string::npos) << why;
}
