#include "shell/save_load_system.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <cereal/types/map.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include "engine/log.h"
#include "platform/headless/harness.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/temp_folder.h"

// A save file is outside input: whatever lengths it claims, loading must never ask for more
// memory than the file could fill. Load's allocations are watched through the allocation
// counter's hook.
namespace {
// Largest single request seen while watching. A request past kRefuseAbove is recorded and
// refused rather than served, so a faulty load shows up here instead of taking gigabytes.
std::size_t g_largest = 0;
constexpr std::size_t kRefuseAbove = 256u << 20;
void Watch(std::size_t size) { g_largest = std::max(g_largest, size); }
}  // namespace

// The record saved below. It sits at global scope because the hostile sample was written
// for it: its type tag reads "8Progress".
struct Progress {
    int level = 0;
    std::string name;
    std::vector<float> scores;
    std::map<std::string, int> unlocked;

    bool operator==(const Progress&) const = default;
    template <class Archive>
    void serialize(Archive& ar) {
        ar(level, name, scores, unlocked);
    }
};

namespace {

namespace fs = std::filesystem;
using heptad::testing::ReadWhole;
using heptad::testing::WriteWhole;

Progress Sample() { return {12, "Ada", {1.5f, -2.f, 1e6f}, {{"rocket", 3}, {"swap", 1}}}; }

// The hostile sample, as checked in with the save files' fuzz corpus.
const fs::path kHostileSample =
    fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "corpus" / "save" / "save-claims-3gb.super";

void PutLE(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xffu);
}

// A save file around `body` whose header is in order, so the body reaches the deserializer.
std::string SaveFileAround(const std::string& body) {
    return SaveLoadSystem::FrameBody(SaveLoadSystem::TypeTag<Progress>(), body);
}

// A Progress body: the portable archive's endianness byte, then the fields.
std::string Body(std::uint64_t nameLength, const std::string& name, std::uint64_t scoreCount = 0,
                 std::uint64_t unlockedCount = 0) {
    std::string b(1, '\x01');
    PutLE(b, 7, 4);
    PutLE(b, nameLength, 8);
    b += name;
    PutLE(b, scoreCount, 8);
    PutLE(b, unlockedCount, 8);
    return b;
}

// A record whose last field is a string, so the string's length must match the rest exactly.
struct NameOnly {
    int level = 0;
    std::string name;
    template <class Archive>
    void serialize(Archive& ar) {
        ar(level, name);
    }
};

// Saves go to a fresh temporary data folder, itself inside a sandbox, so a name that
// escaped the data folder would show up as a stray file in the sandbox.
class SaveLoadSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SetLogToStderr(false);  // the cases below log on purpose; the capture reads them
        std::string pattern = (fs::temp_directory_path() / "heptad-saves-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        sandbox = pattern;
        data = sandbox / "data";
        fs::create_directories(data);
        SaveLoadSystem::SetDataFolder(data);
    }
    void TearDown() override {
        SaveLoadSystem::ResetDataFolder();
        std::error_code ec;
        fs::remove_all(sandbox, ec);
        engine::SetLogToStderr(true);
    }
    std::vector<std::string> Entries(const fs::path& dir) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Loads `key` while watching allocations; answers the largest single request.
    std::size_t LoadWatched(const std::string& key, Progress& out) {
        g_largest = 0;
        bench_alloc::t_hook = Watch;
        bench_alloc::t_refuseAbove = kRefuseAbove;
        out = SaveLoadSystem::Load<Progress>(key);
        bench_alloc::t_refuseAbove = 0;
        bench_alloc::t_hook = nullptr;
        return g_largest;
    }

    fs::path sandbox, data;
    engine::LogCapture log;
};

TEST_F(SaveLoadSystemTest, RoundTripDirectlyInTheDataFolderAndInASubfolder) {
    const Progress saved = Sample();
    ASSERT_TRUE(SaveLoadSystem::Save(saved, "progress"));
    // No folder name: the file sits in the data folder itself and no folder is made.
    EXPECT_EQ(Entries(data), std::vector<std::string>{"progress.super"});
    EXPECT_TRUE(SaveLoadSystem::HasKey("progress"));
    EXPECT_TRUE(SaveLoadSystem::HasKey("progress", ""));
    EXPECT_FALSE(SaveLoadSystem::HasKey("progress", "slots"));
    EXPECT_EQ(SaveLoadSystem::Load<Progress>("progress"), saved);

    Progress other = saved;
    other.level = 99;
    ASSERT_TRUE(SaveLoadSystem::Save(other, "progress", "slots"));  // the subfolder is made
    EXPECT_TRUE(fs::is_regular_file(data / "slots" / "progress.super"));
    EXPECT_EQ(SaveLoadSystem::Load<Progress>("progress", "slots").level, 99);
    EXPECT_EQ(SaveLoadSystem::Load<Progress>("progress").level, 12);  // the two keys are apart

    // Overwriting replaces the whole record and leaves no temporary file behind.
    ASSERT_TRUE(SaveLoadSystem::Save(Progress{1, "B", {}, {}}, "progress"));
    EXPECT_EQ(SaveLoadSystem::Load<Progress>("progress"), (Progress{1, "B", {}, {}}));
    EXPECT_EQ(Entries(data), (std::vector<std::string>{"progress.super", "slots"}));
    EXPECT_EQ(Entries(data / "slots"), std::vector<std::string>{"progress.super"});

    // Plain values work as well as records.
    ASSERT_TRUE(SaveLoadSystem::Save(std::string("hello"), "greeting"));
    EXPECT_EQ(SaveLoadSystem::Load<std::string>("greeting"), "hello");
}

TEST_F(SaveLoadSystemTest, MissingFileLogsItsPathAndGivesTheDefault) {
    EXPECT_FALSE(SaveLoadSystem::HasKey("nothing"));
    EXPECT_EQ(SaveLoadSystem::Load<Progress>("nothing"), Progress{});
    EXPECT_TRUE(log.Contains("save file not found in " + (data / "nothing.super").string()));
    EXPECT_EQ(SaveLoadSystem::Load<int>("nothing", "slots"), 0);
    EXPECT_TRUE(log.Contains("save file not found in " + (data / "slots" / "nothing.super").string()));
}

// What stands at a save's path but is no regular file is never read: a FIFO would hang the
// game waiting for a writer, a link would read a file from anywhere.
TEST_F(SaveLoadSystemTest, AFifoOrALinkIsNoSaveFile) {
    ASSERT_TRUE(SaveLoadSystem::Save(Sample(), "elsewhere"));
    const std::filesystem::path link = data / "linked.super";
    std::filesystem::create_symlink(data / "elsewhere.super", link);
    const std::filesystem::path fifo = data / "fifo.super";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const char* key : {"linked", "fifo"}) {
        SCOPED_TRACE(key);
        log.Clear();
        EXPECT_EQ(SaveLoadSystem::Load<Progress>(key), Progress{});
        EXPECT_TRUE(log.Contains(std::string(key) + ".super is unusable (is not a regular file)"));
    }
}

TEST_F(SaveLoadSystemTest, DamagedOrForeignFilesAreLoggedAndGiveTheDefault) {
    ASSERT_TRUE(SaveLoadSystem::Save(Sample(), "good"));
    const std::string good = ReadWhole(data / "good.super");
    ASSERT_GT(good.size(), 40u);

    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string flipped = good;
    flipped[flipped.size() - 3] ^= 0x5a;
    std::string hugeLength = good;
    // The body length field: mark (4) + tag length (4) + tag + checksum (8).
    const std::size_t tagLength = static_cast<unsigned char>(good[4]);
    for (std::size_t i = 0; i < 8; ++i) hugeLength[4 + 4 + tagLength + 8 + i] = '\xff';
    const Case cases[] = {
        {"empty", ""},
        {"text", "this is not a save file at all"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"header only", good.substr(0, 6)},
        {"flipped body byte", flipped},
        {"absurd body length", hugeLength},
        {"padded", good + "tail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        WriteWhole(data / "broken.super", c.bytes);
        EXPECT_TRUE(SaveLoadSystem::HasKey("broken"));
        EXPECT_EQ(SaveLoadSystem::Load<Progress>("broken"), Progress{});
        EXPECT_TRUE(log.Contains("broken.super is unusable"));
    }

    // A record of one type read back as another.
    log.Clear();
    ASSERT_TRUE(SaveLoadSystem::Save(42, "number"));
    EXPECT_EQ(SaveLoadSystem::Load<Progress>("number"), Progress{});
    EXPECT_TRUE(log.Contains("another type"));
    EXPECT_EQ(SaveLoadSystem::Load<int>("number"), 42);
}

TEST_F(SaveLoadSystemTest, NamesThatWouldLeaveTheDataFolderAreRefused) {
    struct Case {
        const char* key;
        const char* folder;
    };
    const Case cases[] = {
        {"..", ""},   {"../escape", ""}, {"a/b", ""},        {"/tmp/abs", ""}, {"", ""},      {".", ""},
        {"a\\b", ""}, {"ok", ".."},      {"ok", "../data2"}, {"ok", "/tmp"},   {"ok", "a/b"}, {"ok", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("key '") + c.key + "' folder '" + c.folder + "'");
        log.Clear();
        EXPECT_FALSE(SaveLoadSystem::Save(Sample(), c.key, c.folder));
        EXPECT_TRUE(log.Contains("SaveLoadSystem: refusing save"));
        EXPECT_FALSE(SaveLoadSystem::HasKey(c.key, c.folder));
        EXPECT_EQ(SaveLoadSystem::Load<Progress>(c.key, c.folder), Progress{});
    }
    EXPECT_TRUE(Entries(data).empty());
    EXPECT_EQ(Entries(sandbox), std::vector<std::string>{"data"});
}

TEST_F(SaveLoadSystemTest, AFailedWriteKeepsTheEarlierSave) {
    ASSERT_TRUE(SaveLoadSystem::Save(Sample(), "progress", "slots"));
    // A file where the folder should be: the subfolder cannot be used.
    ASSERT_TRUE(SaveLoadSystem::Save(Sample(), "blocked"));
    fs::rename(data / "blocked.super", data / "inbox");
    log.Clear();
    EXPECT_FALSE(SaveLoadSystem::Save(Sample(), "progress", "inbox"));
    EXPECT_FALSE(log.Lines().empty());

    // The destination is a folder: the rename fails and the old entry stays.
    fs::create_directories(data / "slots" / "taken.super");
    log.Clear();
    EXPECT_FALSE(SaveLoadSystem::Save(Sample(), "taken", "slots"));
    EXPECT_TRUE(log.Contains("could not save"));
    EXPECT_EQ(Entries(data / "slots"), (std::vector<std::string>{"progress.super", "taken.super"}));
    EXPECT_EQ(SaveLoadSystem::Load<Progress>("progress", "slots"), Sample());
}

TEST_F(SaveLoadSystemTest, ClearEmptiesTheDataFolderAndThePreferences) {
    engine::headless::Harness h;
    h.Prefs().SetInt("high_score", 5120);
    h.Prefs().SetString("last_check_rate", "1000");
    ASSERT_TRUE(SaveLoadSystem::Save(Sample(), "a"));
    ASSERT_TRUE(SaveLoadSystem::Save(Sample(), "b", "slots"));
    fs::create_directories(data / "deep" / "er");
    WriteWhole(data / "deep" / "er" / "x.txt", "x");
    WriteWhole(data / "notes.txt", "kept by someone else");

    SaveLoadSystem::Clear();
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_TRUE(Entries(data).empty());
    EXPECT_FALSE(SaveLoadSystem::HasKey("a"));
    EXPECT_TRUE(h.Prefs().Values().ints.empty());
    EXPECT_TRUE(h.Prefs().Values().strings.empty());
    EXPECT_EQ(Entries(sandbox), std::vector<std::string>{"data"});  // nothing outside touched

    // Clearing an empty or missing data folder is harmless.
    SaveLoadSystem::Clear();
    fs::remove_all(data);
    SaveLoadSystem::Clear();
    EXPECT_FALSE(fs::exists(data));
}

TEST_F(SaveLoadSystemTest, ClearWithAGivenStore) {
    engine::PrefStore prefs;
    prefs.SetFloat("volume", 0.5f);
    ASSERT_TRUE(SaveLoadSystem::Save(1, "one"));
    SaveLoadSystem::Clear(prefs);
    EXPECT_FALSE(prefs.HasKey("volume"));
    EXPECT_TRUE(Entries(data).empty());
}

TEST_F(SaveLoadSystemTest, LengthsPastTheEndOfTheFileAreRefusedBeforeAnythingIsAllocated) {
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        // 49 bytes whose name claims 3 GB.
        {"hostile sample", ReadWhole(kHostileSample)},
        {"name one byte longer than the rest", SaveFileAround(Body(4, "Ada", 0, 0))},
        {"scores claim 2^40 floats", SaveFileAround(Body(3, "Ada", 1ull << 40, 0))},
        {"unlocked claims 2^40 entries", SaveFileAround(Body(3, "Ada", 0, 1ull << 40))},
        {"name claims the largest length", SaveFileAround(Body(~0ull, "Ada"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.file.size(), 30u);
        { std::ofstream(data / "claims.super", std::ios::binary) << c.file; }
        log.Clear();
        Progress loaded{1, "stale", {1.f}, {}};
        const std::size_t largest = LoadWatched("claims", loaded);
        EXPECT_EQ(loaded, Progress{});
        EXPECT_TRUE(log.Contains("claims.super could not be read"));
        // Paths, log lines and the file's read buffer take a few kilobytes; nothing near
        // what the file claims.
        EXPECT_LT(largest, 64u << 10);
    }
}

TEST_F(SaveLoadSystemTest, LengthsThatFitAreReadToTheLastByte) {
    // The name ends exactly at the end of the file.
    ASSERT_TRUE(SaveLoadSystem::Save(NameOnly{7, "Ada"}, "exact"));
    EXPECT_EQ(SaveLoadSystem::Load<NameOnly>("exact").name, "Ada");

    const Progress full{12, std::string(3000, 'x'), std::vector<float>(500, 2.5f), {{"rocket", 3}, {"", 0}}};
    ASSERT_TRUE(SaveLoadSystem::Save(full, "full"));
    Progress loaded;
    LoadWatched("full", loaded);
    EXPECT_EQ(loaded, full);
    EXPECT_EQ(SaveFileAround(Body(3, "Ada")).size(), ReadWhole(kHostileSample).size() + 16)
        << "the hand-made files follow the layout the sample was written in";
}

}  // namespace
