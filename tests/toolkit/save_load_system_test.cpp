#include "shell/save_load_system.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <cereal/types/map.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include "engine/log.h"
#include "platform/headless/harness.h"

namespace {

namespace fs = std::filesystem;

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

Progress Sample() { return {12, "Ada", {1.5f, -2.f, 1e6f}, {{"rocket", 3}, {"swap", 1}}}; }

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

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

TEST_F(SaveLoadSystemTest, DamagedOrForeignFilesAreLoggedAndGiveTheDefault) {
    ASSERT_TRUE(SaveLoadSystem::Save(Sample(), "good"));
    const std::string good = ReadBytes(data / "good.super");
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
        WriteBytes(data / "broken.super", c.bytes);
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
        {"..", ""},       {"../escape", ""}, {"a/b", ""},       {"/tmp/abs", ""},   {"", ""},
        {".", ""},        {"a\\b", ""},      {"ok", ".."},      {"ok", "../data2"}, {"ok", "/tmp"},
        {"ok", "a/b"},    {"ok", "."},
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
    WriteBytes(data / "deep" / "er" / "x.txt", "x");
    WriteBytes(data / "notes.txt", "kept by someone else");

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

}  // namespace
