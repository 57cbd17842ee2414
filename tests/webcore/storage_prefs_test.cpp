// The browser's preference persistence, run natively over an in-memory key-value store: the
// document it keeps is the desktop file's, unreadable entries are kept aside, refused writes
// are retried without flooding the log.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include "engine/log.h"
#include "engine/prefs.h"
#include "platform/desktop/file_prefs.h"
#include "platform/web/shared/storage_prefs.h"

namespace {

using engine::LogCapture;
using engine::PrefStore;
using platform::web::StoragePrefs;

// localStorage as the tests need it: shared contents, writes that can be refused.
struct FakeStorage {
    std::map<std::string, std::string> entries;
    // While set, Set returns false before it touches the entries, so a refused write leaves the
    // earlier document as it was.
    bool refuse = false;
    int writes = 0;
};

// Holds a reference instead of a copy, so stores opened one after another see the same entries, as
// reloads of one page do. The FakeStorage has to outlive every view on it.
class FakeStorageView final : public platform::web::KeyValueStorage {
public:
    explicit FakeStorageView(FakeStorage& s) : s_(s) {}
    std::optional<std::string> Get(const std::string& key) override {
        const auto it = s_.entries.find(key);
        if (it == s_.entries.end()) return std::nullopt;
        return it->second;
    }
    bool Set(const std::string& key, const std::string& value) override {
        if (s_.refuse) return false;
        ++s_.writes;
        s_.entries[key] = value;
        return true;
    }

private:
    FakeStorage& s_;
};

// Each call builds a new store with no memory of an earlier one; opening a second store on the
// same storage is how the tests stand in for a page reload.
PrefStore OpenStore(FakeStorage& s) {
    return PrefStore(std::make_unique<StoragePrefs>(std::make_unique<FakeStorageView>(s)));
}

TEST(StoragePrefs, ValuesSurviveAReloadBitForBit) {
    // Declared outside the block, so the entries survive the first store's destruction and the
    // second store can read them.
    FakeStorage storage;
    {
        PrefStore store = OpenStore(storage);
        store.SetInt("high_score", 1234);
        store.SetInt("lowest", std::numeric_limits<int>::min());
        store.SetFloat("volume", 0.1f);
        // Negative zero, NaN and the infinities are the hard floats: JSON's number grammar has no
        // NaN or infinity, and a zero that loses its sign still compares equal.
        store.SetFloat("negative zero", -0.f);
        store.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
        store.SetFloat("inf", -std::numeric_limits<float>::infinity());
        // The four bytes are one character above U+FFFF, which JSON escapes can spell only as a
        // surrogate pair; the quotes and the line break need escaping.
        store.SetString("name", "Dé \xF0\x9F\x8E\xB2 \"quoted\"\n");
        store.SetString("", "empty key");
        store.Save();
    }
    PrefStore again = OpenStore(storage);
    EXPECT_EQ(again.GetInt("high_score"), 1234);
    EXPECT_EQ(again.GetInt("lowest"), std::numeric_limits<int>::min());
    EXPECT_EQ(again.GetFloat("volume"), 0.1f);
    // -0.f == 0.f holds, so only the sign bit shows whether the sign came back; NaN in turn is
    // unequal to itself and needs isnan.
    EXPECT_TRUE(std::signbit(again.GetFloat("negative zero")));
    EXPECT_TRUE(std::isnan(again.GetFloat("nan")));
    EXPECT_EQ(again.GetFloat("inf"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(again.GetString("name"), "Dé \xF0\x9F\x8E\xB2 \"quoted\"\n");
    EXPECT_EQ(again.GetString(""), "empty key");
    // Loading must not count as a change, or a store would have something to save right after
    // opening.
    EXPECT_FALSE(again.Dirty());
}

// The page's tests seed localStorage by hand, and a player may carry values between the
// desktop and the browser: both read the one document.
TEST(StoragePrefs, ReadsTheDesktopFileAndHandWrittenDocuments) {
    // The process id keeps test processes running at the same time from sharing one file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("heptad-webcore-prefs-" + std::to_string(::getpid()) + ".json");
    {
        PrefStore desktop(platform::desktop::MakeFilePrefs(file));
        desktop.SetInt("high_score", 77);
        desktop.SetFloat("music", 0.5f);
        desktop.SetString("last_check_cross", "20000");
        desktop.Save();
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(file);

    FakeStorage fromDesktop;
    // The file's whole text goes in unchanged under the browser's key, so the browser's reader has
    // to cope with exactly what the desktop store wrote.
    fromDesktop.entries["heptad.prefs"] = text.str();
    PrefStore web = OpenStore(fromDesktop);
    EXPECT_EQ(web.GetInt("high_score"), 77);
    EXPECT_EQ(web.GetFloat("music"), 0.5f);
    EXPECT_EQ(web.GetString("last_check_cross"), "20000");

    FakeStorage seeded;
    seeded.entries["heptad.prefs"] = R"({"version":1,"ints":{"high_score":1234}})";
    LogCapture log;
    EXPECT_EQ(OpenStore(seeded).GetInt("high_score"), 1234);
    EXPECT_TRUE(log.Lines().empty()) << "missing sections are not a problem";
}

TEST(StoragePrefs, AnUnreadableEntryIsKeptAsideAndTheGameStartsFromDefaults) {
    // The why field is a piece of the expected log line, so each case checks that the right reason
    // is reported and not just that something failed.
    const struct {
        const char* name;
        std::string text;
        const char* why;
    } cases[] = {
        {"not JSON", "not json{", "is not valid JSON"},
        {"empty", "", "is empty"},
        {"an array", "[1,2]", "not an object"},
        {"a section of the wrong kind", R"({"version":1,"ints":[]})", "\"ints\""},
        {"a bad version", R"({"version":0,"ints":{"high_score":5}})", "\"version\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStorage storage;
        storage.entries["heptad.prefs"] = c.text;
        LogCapture log;
        PrefStore store = OpenStore(storage);
        // The bad-version case holds a well-formed high_score of 5, so this also shows that it is
        // not taken from a rejected document.
        EXPECT_FALSE(store.HasKey("high_score"));
        // ASSERT, not EXPECT: the message below indexes the first line, which must exist.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains(c.why)) << log.Lines()[0];
        EXPECT_TRUE(log.Contains("heptad.prefs.bad"));
        EXPECT_EQ(storage.entries["heptad.prefs.bad"], c.text);
        // The first save replaces the bad entry; the copy stays.
        store.SetInt("high_score", 9);
        store.Save();
        EXPECT_EQ(OpenStore(storage).GetInt("high_score"), 9);
        EXPECT_EQ(storage.entries["heptad.prefs.bad"], c.text);
    }
}

TEST(StoragePrefs, WrongTypedEntriesAreSkippedWithOneLine) {
    FakeStorage storage;
    // Three entries are skipped: a is text, b is not a whole number, and the string ok repeats a
    // key already taken by the int 3, which stays.
    storage.entries["heptad.prefs"] = R"({"version":1,"ints":{"a":"x","b":2.5,"ok":3},"strings":{"ok":"taken"}})";
    LogCapture log;
    PrefStore store = OpenStore(storage);
    EXPECT_EQ(store.GetInt("ok"), 3);
    EXPECT_FALSE(store.HasKey("a"));
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("skipped 3 entries"));
    EXPECT_FALSE(storage.entries.count("heptad.prefs.bad")) << "a readable document is not set aside";
}

// A character JSON cannot hold costs only the entry it is in: the browser's storage can hold
// a lone surrogate, and the reader must not refuse the whole document (the high score with it).
TEST(StoragePrefs, AnUnreadableCharacterCostsOnlyItsOwnEntry) {
    const struct {
        const char* name;
        std::string name_value;  // as the document spells the "name" entry's text
        // EF BF BD is U+FFFD, the replacement character, in UTF-8. Where an a or A follows it the
        // literal is split, because a hex escape would otherwise take that letter as one more
        // digit.
        std::string want;        // what it reads as
        // True also for the raw tab: the value reads unchanged, but JSON demands that control
        // characters be escaped.
        bool repaired;
    } cases[] = {
        {"lone high surrogate", R"(\ud800)", "\xEF\xBF\xBD", true},
        {"lone low surrogate before text", R"(\uDC00ab)",
         "\xEF\xBF\xBD"
         "ab",
         true},
        {"high surrogate without its pair", R"(\ud800\u0041)",
         "\xEF\xBF\xBD"
         "A",
         true},
        {"high surrogate at the end of the text", R"(x\ud83d)", "x\xEF\xBF\xBD", true},
        {"bytes that are not UTF-8", "a\xff\xc3", "a\xEF\xBF\xBD\xEF\xBF\xBD", true},
        {"a raw control character", "tab\there", "tab\there", true},
        {"a whole pair stays", R"(\ud83d\ude00)", "\xF0\x9F\x98\x80", false},
        {"an escaped backslash is no escape", R"(\\ud800)", R"(\ud800)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = R"({"version":1,"ints":{"high_score":777},"strings":{"name":")" + c.name_value +
                                 R"(","last_check_rate":"19000"}})";
        FakeStorage storage;
        storage.entries["heptad.prefs"] = text;
        LogCapture log;
        PrefStore store = OpenStore(storage);
        EXPECT_EQ(store.GetInt("high_score"), 777);
        EXPECT_EQ(store.GetString("last_check_rate"), "19000");
        EXPECT_EQ(store.GetString("name"), c.want);
        if (c.repaired) {
            ASSERT_EQ(log.Lines().size(), 1u);
            EXPECT_TRUE(log.Contains("repaired ")) << log.Lines()[0];
            EXPECT_EQ(storage.entries["heptad.prefs.bad"], text) << "the original is kept";
        } else {
            // The message is evaluated only when the check fails, so Lines()[0] is not reached on
            // an empty log.
            EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0];
            EXPECT_FALSE(storage.entries.count("heptad.prefs.bad"));
        }
        // What is written back reads the same again.
        store.SetInt("high_score", 778);
        store.Save();
        PrefStore again = OpenStore(storage);
        EXPECT_EQ(again.GetString("name"), c.want);
        EXPECT_EQ(again.GetInt("high_score"), 778);
    }
    // In a key too, and however many there are: each is counted and nothing else is lost.
    FakeStorage storage;
    // One lone surrogate in the key and two in the value make 3: a high surrogate followed by
    // another high one is no pair. There is no version here, and the document is still read.
    storage.entries["heptad.prefs"] = R"({"ints":{"high_score":154176,"k\udfff":1},"strings":{"a":"\ud800\ud800"}})";
    LogCapture log;
    PrefStore store = OpenStore(storage);
    EXPECT_EQ(store.GetInt("high_score"), 154176);
    EXPECT_EQ(store.GetInt("k\xEF\xBF\xBD"), 1);
    EXPECT_TRUE(log.Contains("repaired 3 characters"));
}

TEST(StoragePrefs, ARefusedWriteKeepsTheValuesAndIsRetried) {
    FakeStorage storage;
    PrefStore store = OpenStore(storage);
    LogCapture log;
    storage.refuse = true;
    store.SetInt("high_score", 50);
    for (int i = 0; i < 3; ++i) store.Save();
    EXPECT_TRUE(store.Dirty());
    EXPECT_EQ(store.GetInt("high_score"), 50);
    EXPECT_EQ(log.Count("refused to save"), 1) << "one line however often the retry fails";

    storage.refuse = false;
    // Nothing was set since the refusals; the store writes because it stayed dirty.
    store.Save();
    EXPECT_FALSE(store.Dirty());
    EXPECT_TRUE(log.Contains("saved again"));
    EXPECT_EQ(OpenStore(storage).GetInt("high_score"), 50);
}

}  // namespace
