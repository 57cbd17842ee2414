// The JSON file behind the preference store: round trips, damaged files, failing disks and
// a process killed mid-save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/prefs.h"
#include "platform/desktop/file_prefs.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::PrefStore;
using engine::PrefValues;
using heptad::testing::ReadWhole;
using heptad::testing::WriteWhole;
using platform::desktop::MakeFilePrefs;

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Like ==, but NaN equals NaN and -0 differs from 0: what a reload must reproduce.
void ExpectSameValues(const PrefValues& got, const PrefValues& want) {
    EXPECT_EQ(got.ints, want.ints);
    EXPECT_EQ(got.strings, want.strings);
    // Equal sizes plus a successful lookup of each wanted key mean the key sets match. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(got.floats.size(), want.floats.size());
    for (const auto& [key, value] : want.floats) {
        const auto it = got.floats.find(key);
        ASSERT_NE(it, got.floats.end()) << key;
        EXPECT_TRUE(SameBits(it->second, value)) << key << ": got " << it->second << ", want " << value;
    }
}

class PrefsFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "heptad-prefs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "prefs.json";
    }
    void TearDown() override {
        // A failed test may leave a read-only folder behind; make it removable again.
        std::error_code ec;
        // Permissions are widened on each folder before the iterator steps into it on the next
        // increment, so a locked folder can still be entered.
        for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        // The walk does not visit the root folder itself, so it needs its own call.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    // Builds a new store from whatever file_ names at that moment; tests reassign file_ to aim
    // later opens elsewhere.
    PrefStore Open() const { return PrefStore(MakeFilePrefs(file_)); }

    fs::path dir_;
    fs::path file_;
};

TEST_F(PrefsFileTest, ValuesOfEveryTypeSurviveAReopen) {
    PrefValues want;
    want.ints = {{"best", 123456},
                 {"max", std::numeric_limits<int>::max()},
                 {"min", std::numeric_limits<int>::min()},
                 {"zero", 0},
                 {"minus", -1}};
    want.floats = {{"volume", 0.1f},
                   {"third", 1.f / 3.f},
                   {"neg-zero", -0.f},
                   {"tiny", std::numeric_limits<float>::denorm_min()},
                   {"smallest-normal", std::numeric_limits<float>::min()},
                   {"float-max", std::numeric_limits<float>::max()},
                   {"float-lowest", std::numeric_limits<float>::lowest()},
                   {"nan", std::numeric_limits<float>::quiet_NaN()},
                   {"inf", std::numeric_limits<float>::infinity()},
                   {"-inf", -std::numeric_limits<float>::infinity()}};
    want.strings = {{"empty", ""},
                    {"name", "Zoë 😀"},
                    {"quotes", "say \"hi\" \\ back\nslash\ttab"},
                    {std::string("nul\0key", 7), std::string("a\0b", 3)},
                    {"", "empty key"}};
    {
        LogCapture log;
        PrefStore s = Open();
        for (const auto& [k, v] : want.ints) s.SetInt(k, v);
        for (const auto& [k, v] : want.floats) s.SetFloat(k, v);
        for (const auto& [k, v] : want.strings) s.SetString(k, v);
        s.Flush();
        EXPECT_FALSE(s.Dirty());
        EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    }
    EXPECT_FALSE(nlohmann::json::parse(ReadWhole(file_), nullptr, false).is_discarded());

    LogCapture log;
    PrefStore reopened = Open();
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    ExpectSameValues(reopened.Values(), want);
    EXPECT_FALSE(reopened.Dirty());
}

// The fixed seed repeats the same bit patterns on each run. NaN and infinity are skipped here, so
// the loop counts stored values rather than attempts.
TEST_F(PrefsFileTest, FloatsComeBackBitForBit) {
    std::mt19937 rng(20240611);
    PrefValues want;
    for (int i = 0; want.floats.size() < 20000; ++i) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (std::isfinite(f)) want.floats.emplace("f" + std::to_string(i), f);
    }
    // Short decimals are where reading "0.3" back through a double could pick a neighbour.
    for (int i = 0; i < 2000; ++i) want.floats.emplace("d" + std::to_string(i), static_cast<float>(i) / 1000.f);
    {
        // There is no Flush here: destroying the store at the end of the scope has to write the
        // values.
        PrefStore s = Open();
        for (const auto& [k, v] : want.floats) s.SetFloat(k, v);
    }
    ExpectSameValues(Open().Values(), want);
}

// Each block is a separate store, so every change has to pass through the file before it is
// checked.
TEST_F(PrefsFileTest, TypeChangesAndDeletesPersist) {
    {
        PrefStore s = Open();
        s.SetInt("a", 1);
        s.SetFloat("b", 2.f);
        s.SetString("c", "three");
        s.Flush();
    }
    {
        PrefStore s = Open();
        s.SetString("a", "one");
        s.DeleteKey("b");
        s.Flush();
    }
    {
        PrefStore s = Open();
        // A key holds one type at a time: once \"a\" became a string, the integer lookup gives the
        // caller's fallback.
        EXPECT_EQ(s.GetInt("a", -1), -1);
        EXPECT_EQ(s.GetString("a"), "one");
        EXPECT_FALSE(s.HasKey("b"));
        EXPECT_EQ(s.GetString("c"), "three");
        s.DeleteAll();
        s.Flush();
    }
    EXPECT_EQ(Open().Values(), PrefValues{});
    // Deleting everything leaves a file with no values in it, not a missing file.
    EXPECT_TRUE(fs::exists(file_));
}

TEST_F(PrefsFileTest, MissingFileIsAFreshInstall) {
    file_ = dir_ / "not" / "yet" / "prefs.json";
    // One capture spans the first open, the save and the reopen, so none of them may log anything
    // for a missing file.
    LogCapture log;
    {
        PrefStore s = Open();
        EXPECT_EQ(s.Values(), PrefValues{});
        EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
        s.SetInt("best", 7);
        s.Flush();  // creates the missing folders
        EXPECT_FALSE(s.Dirty());
    }
    EXPECT_EQ(Open().GetInt("best"), 7);
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

TEST_F(PrefsFileTest, CorruptFileIsMovedAsideAndTheGameStartsFresh) {
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"garbage bytes", std::string("\x89PNG\0\xff\xfe garbage", 16)},
        {"empty file", ""},
        {"JSON array", "[1, 2, 3]"},
        {"JSON string", "\"best=12\""},
        {"truncated JSON", "{\"version\": 1, \"ints\": {\"best\": 12, \"pla"},
        {"ints is an array", R"({"version": 1, "ints": [1, 2]})"},
        {"floats is a string", R"({"version": 1, "floats": "loud"})"},
        {"strings is a number", R"({"version": 1, "strings": 5})"},
        {"version is text", R"({"version": "one", "ints": {"best": 3}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / c.name;
        fs::create_directory(folder);
        file_ = folder / "prefs.json";
        WriteWhole(file_, c.contents);

        LogCapture log;
        {
            PrefStore s = Open();
            ASSERT_EQ(log.Lines().size(), 1u);
            EXPECT_TRUE(log.Contains(file_.string()));
            EXPECT_EQ(s.Values(), PrefValues{});
            s.SetInt("best", 99);
            s.Flush();
        }
        const std::vector<std::string> names = Names(folder);
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0], "prefs.json");
        EXPECT_EQ(names[1].rfind("prefs.json.corrupt-", 0), 0u) << names[1];
        EXPECT_EQ(ReadWhole(folder / names[1]), c.contents);

        log.Clear();
        EXPECT_EQ(Open().GetInt("best"), 99);
        EXPECT_TRUE(log.Lines().empty());
    }
}

TEST_F(PrefsFileTest, SecondCorruptionDoesNotOverwriteTheFirstCopy) {
    WriteWhole(file_, "first broken file");
    (void)Open();
    WriteWhole(file_, "second broken file");
    (void)Open();
    std::vector<std::string> kept;
    for (const std::string& name : Names(dir_)) kept.push_back(ReadWhole(dir_ / name));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first broken file", "second broken file"}));
}

TEST_F(PrefsFileTest, FolderWhereTheFileShouldBeIsMovedAside) {
    fs::create_directory(file_);
    WriteWhole(file_ / "inside", "keep me");
    LogCapture log;
    PrefStore s = Open();
    EXPECT_EQ(log.Lines().size(), 1u);
    s.SetInt("best", 1);
    s.Flush();
    EXPECT_FALSE(s.Dirty());
    const std::vector<std::string> names = Names(dir_);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(ReadWhole(dir_ / names[1] / "inside"), "keep me");
}

// Files this version can still use: odd parts are skipped (and said so), the rest is kept,
// and the file stays where it is.
TEST_F(PrefsFileTest, UsableFilesKeepWhatTheyCan) {
    struct Case {
        const char* name;
        std::string contents;
        PrefValues want;
        std::vector<std::string> logged;  // fragments of the single expected line; empty: no line
    };
    const Case cases[] = {
        {"no version, missing sections", R"({"ints": {"best": 4}})", {{{"best", 4}}, {}, {}}, {}},
        {"newer format with extra fields",
         R"({"version": 2, "cloud": {"id": 7}, "ints": {"best": 4}, "strings": {"name": "ada"}})",
         {{{"best", 4}}, {}, {{"name", "ada"}}},
         {"newer version"}},
        {"entries of the wrong type",
         R"({"version": 1,
             "ints": {"best": 4, "huge": 10000000000, "half": 1.5, "word": "x", "flag": true},
             "floats": {"volume": 0.5, "whole": 2, "flag": false, "big": 1e300, "none": null, "word": "loud"},
             "strings": {"name": "ada", "best": "dup", "count": 5, "list": ["a"]}})",
         {{{"best", 4}}, {{"volume", 0.5f}, {"whole", 2.f}}, {{"name", "ada"}}},
         {"'huge'", "'half'", "ints.'word'", "ints.'flag'", "floats.'flag'", "'big'", "'none'", "floats.'word'",
          "strings.'best'", "'count'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWhole(file_, c.contents);
        LogCapture log;
        PrefStore s = Open();
        ExpectSameValues(s.Values(), c.want);
        EXPECT_FALSE(s.Dirty());
        if (c.logged.empty()) {
            EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
        } else {
            ASSERT_EQ(log.Lines().size(), 1u);
            for (const std::string& fragment : c.logged) EXPECT_TRUE(log.Contains(fragment)) << fragment;
        }
        EXPECT_EQ(Names(dir_), std::vector<std::string>{"prefs.json"});
        EXPECT_EQ(ReadWhole(file_), c.contents);
    }
}

// One lone surrogate used to cost the whole file, the high score with it. Now only that
// character is lost, and the file as it was is kept beside the one written next.
TEST_F(PrefsFileTest, ALoneSurrogateCostsOnlyItsCharacterAndTheOriginalIsKept) {
    const std::string text = R"({"version":1,"ints":{"high_score":777},"strings":{"name":"ab\ud800"}})";
    WriteWhole(file_, text);
    LogCapture log;
    {
        PrefStore s = Open();
        EXPECT_EQ(s.GetInt("high_score"), 777);
        EXPECT_EQ(s.GetString("name"), "ab\xEF\xBF\xBD");
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains("kept the original as " + file_.string() + ".corrupt-")) << log.Lines()[0];
        s.SetInt("high_score", 154176);
    }
    const std::vector<std::string> names = Names(dir_);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(ReadWhole(dir_ / names[1]), text);
    EXPECT_EQ(Open().GetInt("high_score"), 154176);
}

// What stands at the file's path but is no regular file is never followed or waited on: a
// FIFO would hang the start for good, a link would be read from anywhere. It is moved aside
// like a damaged file.
TEST_F(PrefsFileTest, AFifoOrALinkWhereTheFileShouldBeIsMovedAside) {
    const fs::path elsewhere = dir_ / "elsewhere.json";
    WriteWhole(elsewhere, R"({"ints":{"high_score":5}})");
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"symbolic link", [&](const fs::path& p) { fs::create_symlink(elsewhere, p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(file_);
        LogCapture log;
        {
            // Would block for ever on the FIFO before; the test's time limit ends it then.
            PrefStore s = Open();
            EXPECT_FALSE(s.HasKey("high_score"));
            ASSERT_EQ(log.Lines().size(), 1u);
            EXPECT_TRUE(log.Contains("is not a regular file; moved it to")) << log.Lines()[0];
            s.SetInt("high_score", 9);
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file_)));
        EXPECT_EQ(Open().GetInt("high_score"), 9);
        EXPECT_EQ(ReadWhole(elsewhere), R"({"ints":{"high_score":5}})") << "the link's target is left alone";
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0) fs::remove(e.path());
        fs::remove(file_);
    }
}

TEST_F(PrefsFileTest, LeftoverTemporaryFilesAreNeverRead) {
    {
        PrefStore s = Open();
        s.SetInt("best", 1);
    }
    // One from a game that crashed mid-save, one from a copy of the game still running.
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    const std::string deadTemp = "prefs.json.tmp-" + std::to_string(dead) + "-0";
    const std::string liveTemp = "prefs.json.tmp-" + std::to_string(getppid()) + "-0";
    WriteWhole(dir_ / deadTemp, R"({"ints": {"best": 2}})");
    WriteWhole(dir_ / liveTemp, R"({"ints": {"best": 3}})");

    EXPECT_EQ(Open().GetInt("best"), 1);
    EXPECT_FALSE(fs::exists(dir_ / deadTemp));  // the crashed game's junk is cleared away
    EXPECT_TRUE(fs::exists(dir_ / liveTemp));   // the running game may still rename it
}

// ---- Writes off the frame thread ---------------------------------------------------------

// Save() hands the values to the writer thread and returns; whatever was handed over last is
// what the file holds once the store is gone (the game's exit) or flushed (the app paused).
TEST_F(PrefsFileTest, TheLastSaveBeforeShutdownOrAPauseIsOnDisk) {
    // A record that grows and shrinks, so consecutive documents differ in length.
    const auto record = [](int k) { return std::string(static_cast<size_t>(k % 97), 'x') + std::to_string(k); };
    struct Case {
        const char* name;
        int saves;       // handed over back to back, no wait in between
        bool destroyed;  // the store goes away (exit) rather than being flushed (pause)
    };
    const Case cases[] = {
        {"one save right before exit", 1, true},
        {"a burst before exit", 500, true},
        {"a burst before a pause", 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file_);
        std::optional<PrefStore> s(Open());
        for (int k = 1; k <= c.saves; ++k) {
            s->SetInt("n", k);
            s->SetString("run", record(k));
            s->Save();
        }
        if (c.destroyed) {
            s.reset();
        } else {
            s->Flush();
            EXPECT_FALSE(s->Dirty());
        }

        const std::string text = ReadWhole(file_);
        ASSERT_FALSE(text.empty());
        PrefStore reopened = Open();
        EXPECT_EQ(reopened.GetInt("n"), c.saves) << text;
        EXPECT_EQ(reopened.GetString("run"), record(c.saves));
        EXPECT_EQ(Names(dir_), std::vector<std::string>{"prefs.json"});  // no temporary file left
    }
}

// ---- A disk that refuses writes ----------------------------------------------------------

// Ways to make the next save fail. Each returns false when it cannot take effect here.
struct Fault {
    const char* name;
    const char* osError;  // how the log line must describe it
    // False means the case is skipped, not failed. Heal runs either way, so it must also undo an
    // injection that had no effect.
    std::function<bool(const fs::path& folder)> inject;
    std::function<void(const fs::path& folder)> heal;
};

// Actually tries to create a file, because permission bits alone do not tell whether this user is
// held back by them.
bool CanCreateIn(const fs::path& folder) {
    const fs::path probe = folder / "probe";
    std::ofstream(probe).put('x');
    const bool created = fs::exists(probe);
    std::error_code ec;
    fs::remove(probe, ec);
    return created;
}

// Carries the original limit from the disk full case's inject to its heal, which capture nothing.
rlimit g_savedFileLimit{};

TEST_F(PrefsFileTest, FailedSaveKeepsTheOldFileAndRetriesLater) {
    const Fault faults[] = {
        {"read-only folder", "Permission denied",
         [](const fs::path& folder) {
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
             return !CanCreateIn(folder);  // root writes regardless
         },
         [](const fs::path& folder) { fs::permissions(folder, fs::perms::owner_all); }},
        // A file size limit fails the write part-way, the way a full disk does, even for root.
        {"disk full", "File too large",
         [](const fs::path&) {
             signal(SIGXFSZ, SIG_IGN);
             getrlimit(RLIMIT_FSIZE, &g_savedFileLimit);
             rlimit tiny = g_savedFileLimit;
             tiny.rlim_cur = 16;
             engine::SetLogToStderr(false);  // stderr might be a file too
             return setrlimit(RLIMIT_FSIZE, &tiny) == 0;
         },
         [](const fs::path&) {
             setrlimit(RLIMIT_FSIZE, &g_savedFileLimit);
             signal(SIGXFSZ, SIG_DFL);
             engine::SetLogToStderr(true);
         }},
        // Someone put a file where the game's folder was (the old folder is kept next to it).
        {"folder replaced by a file", "Not a directory",
         [](const fs::path& folder) {
             fs::rename(folder, folder.string() + ".moved");
             WriteWhole(folder, "not a folder");
             return true;
         },
         [](const fs::path& folder) {
             fs::remove(folder);
             fs::rename(folder.string() + ".moved", folder);
         }},
    };
    int exercised = 0;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        const fs::path folder = dir_ / fault.name;
        file_ = folder / "prefs.json";
        PrefStore s = Open();
        s.SetInt("best", 1);
        s.SetString("name", "old");
        s.Flush();
        const std::string oldBytes = ReadWhole(file_);

        s.SetInt("best", 2);
        s.SetFloat("volume", 0.5f);
        LogCapture log;
        // What reaches the terminal: the player hears that saving stopped, once.
        engine::LogCaptureOptions warnings;
        warnings.least = engine::LogLevel::kWarning;
        LogCapture terminal(warnings);
        const bool injected = fault.inject(folder);
        if (injected) {
            s.Flush();
            s.Flush();  // retried while the disk still refuses: that must not flood the log
        }
        fault.heal(folder);
        if (!injected) {
            std::cout << "[ NOTE     ] '" << fault.name << "' cannot be simulated here; covered by the other cases\n";
            continue;
        }
        ++exercised;

        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains(file_.string())) << log.Lines()[0];
        EXPECT_TRUE(log.Contains(fault.osError)) << log.Lines()[0];
        EXPECT_TRUE(s.Dirty());
        EXPECT_EQ(s.GetInt("best"), 2);
        EXPECT_EQ(s.GetFloat("volume"), 0.5f);
        EXPECT_EQ(ReadWhole(file_), oldBytes);
        EXPECT_EQ(Names(folder), std::vector<std::string>{"prefs.json"});  // no temporary file left

        ASSERT_EQ(terminal.Lines().size(), 1u);
        EXPECT_TRUE(terminal.Contains("could not save " + file_.string()));

        s.Flush();
        EXPECT_FALSE(s.Dirty());
        // ... and once more when it works again.
        ASSERT_EQ(terminal.Lines().size(), 2u);
        EXPECT_TRUE(terminal.Contains("saved " + file_.string() + " again"));
        s.SetInt("best", 3);
        s.Flush();
        EXPECT_EQ(terminal.Lines().size(), 2u);
        PrefStore reopened = Open();
        EXPECT_EQ(reopened.GetInt("best"), 3);
        EXPECT_EQ(reopened.GetFloat("volume"), 0.5f);
        EXPECT_EQ(reopened.GetString("name"), "old");
    }
    EXPECT_GE(exercised, 2);
}

// ---- Killed mid-save ---------------------------------------------------------------------

// Snapshot k: "n" = k and a k-dependent number of entries of each type, all derived from k,
// so any mix of two snapshots is detectable. The size rises and falls as k grows.
PrefValues Snapshot(int k) {
    PrefValues v;
    v.ints["n"] = k;
    // Runs from 1 to 37: k = 36 gives 37 entries and k = 37 only one, so a long document is
    // regularly followed by a short one and leftover bytes would be noticed.
    const int entries = 1 + k % 37;
    for (int i = 0; i < entries; ++i) {
        v.ints["i" + std::to_string(i)] = k;
        v.floats["f" + std::to_string(i)] = static_cast<float>(k) + 0.25f;
        v.strings["s" + std::to_string(i)] = std::string(static_cast<size_t>(k % 11), '#') + std::to_string(k);
    }
    return v;
}

void WriteSnapshot(PrefStore& s, int k) {
    // Without this, entries from a larger earlier snapshot would survive in a smaller one and look
    // like a mix of the two.
    s.DeleteAll();
    const PrefValues v = Snapshot(k);
    for (const auto& [key, value] : v.ints) s.SetInt(key, value);
    for (const auto& [key, value] : v.floats) s.SetFloat(key, value);
    for (const auto& [key, value] : v.strings) s.SetString(key, value);
}

TEST_F(PrefsFileTest, KillingTheGameMidSaveNeverLeavesAHalfWrittenStore) {
    {
        PrefStore s = Open();
        WriteSnapshot(s, 0);
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 6000);

    int last = 0;
    int killsLeavingTemp = 0;
    for (int round = 0; round < 200; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            engine::SetLogToStderr(false);
            PrefStore s(MakeFilePrefs(file_));
            for (int k = s.GetInt("n") + 1; k < 100000000; ++k) {
                WriteSnapshot(s, k);
                s.Save();
            }
            _exit(0);
        }
        usleep(static_cast<useconds_t>(delayUs(rng)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        for (const std::string& name : Names(dir_)) {
            if (name.rfind("prefs.json.tmp-", 0) == 0) ++killsLeavingTemp;
        }
        const std::string text = ReadWhole(file_);
        ASSERT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << "round " << round << ":\n" << text;
        LogCapture log;
        PrefStore check = Open();
        ASSERT_TRUE(log.Lines().empty()) << "round " << round << ": " << log.Lines().front();
        const int k = check.GetInt("n", -1);
        ASSERT_GE(k, last) << "round " << round << ": the store went back to an older snapshot";
        ExpectSameValues(check.Values(), Snapshot(k));
        if (testing::Test::HasFailure()) FAIL() << "round " << round << ":\n" << text;
        last = k;
    }
    std::cout << "[ NOTE     ] " << last << " snapshots written, " << killsLeavingTemp
              << " kills left a temporary file\n";
    EXPECT_GT(last, 0) << "the child never got to save; the test proved nothing";
    for (const std::string& name : Names(dir_)) EXPECT_EQ(name.find("corrupt"), std::string::npos) << name;
}

}  // namespace
