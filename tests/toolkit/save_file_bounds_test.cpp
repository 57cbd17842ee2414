// A save file is outside input: whatever lengths it claims, loading never asks for more
// memory than the file could fill, and a file that claims too much gives the default with a
// log line. The allocations of the load are watched through a replaced operator new.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <cereal/types/map.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include "engine/log.h"
#include "shell/save_load_system.h"

namespace {
// Largest single request seen while watching. A request past kRefuseAbove is recorded and
// refused rather than served, so a faulty load shows up here instead of taking gigabytes.
bool g_watching = false;
std::size_t g_largest = 0;
constexpr std::size_t kRefuseAbove = 256u << 20;
}  // namespace

// The replacements pair malloc with free themselves; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (g_watching) {
        g_largest = std::max(g_largest, size);
        if (size > kRefuseAbove) throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// The record the hostile sample was written for: a type named Progress at global scope
// (its type tag reads "8Progress").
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

// The hostile sample, as checked in with the save files' fuzz corpus.
const fs::path kHostileSample =
    fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "corpus" / "save" / "save-claims-3gb.super";

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void PutLE(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xffu);
}

// A save file around `body` whose header is in order (mark, type tag, checksum, length), so
// the body reaches the deserializer.
std::string SaveFileAround(const std::string& body) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char ch : body) hash = (hash ^ ch) * 1099511628211ull;
    const std::string tag = typeid(Progress).name();
    std::string out = "HSV1";
    PutLE(out, tag.size(), 4);
    out += tag;
    PutLE(out, hash, 8);
    PutLE(out, body.size(), 8);
    return out + body;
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

class SaveFileBoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SetLogToStderr(false);
        std::string pattern = (fs::temp_directory_path() / "heptad-bounds-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        data = pattern;
        SaveLoadSystem::SetDataFolder(data);
    }
    void TearDown() override {
        SaveLoadSystem::ResetDataFolder();
        std::error_code ec;
        fs::remove_all(data, ec);
        engine::SetLogToStderr(true);
    }
    // Loads `key` while watching allocations; answers the largest single request.
    std::size_t LoadWatched(const std::string& key, Progress& out) {
        g_largest = 0;
        g_watching = true;
        out = SaveLoadSystem::Load<Progress>(key);
        g_watching = false;
        return g_largest;
    }

    fs::path data;
    engine::LogCapture log;
};

TEST_F(SaveFileBoundsTest, LengthsPastTheEndOfTheFileAreRefusedBeforeAnythingIsAllocated) {
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        // 49 bytes whose name claims 3 GB.
        {"hostile sample", ReadBytes(kHostileSample)},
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

TEST_F(SaveFileBoundsTest, LengthsThatFitAreReadToTheLastByte) {
    // The name ends exactly at the end of the file.
    ASSERT_TRUE(SaveLoadSystem::Save(NameOnly{7, "Ada"}, "exact"));
    EXPECT_EQ(SaveLoadSystem::Load<NameOnly>("exact").name, "Ada");

    const Progress full{12, std::string(3000, 'x'), std::vector<float>(500, 2.5f), {{"rocket", 3}, {"", 0}}};
    ASSERT_TRUE(SaveLoadSystem::Save(full, "full"));
    Progress loaded;
    LoadWatched("full", loaded);
    EXPECT_EQ(loaded, full);
    EXPECT_EQ(SaveFileAround(Body(3, "Ada")).size(), ReadBytes(kHostileSample).size() + 16)
        << "the hand-made files follow the layout the sample was written in";
}

}  // namespace
