// The one writer every kept file goes through: the target holds the old bytes or the new ones,
// a failed write says which step failed and leaves the target and the folder as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/atomic_file.h"

namespace {

namespace fs = std::filesystem;
using platform::files::AtomicWrite;
using platform::files::WriteFileAtomically;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("heptad-atomic-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Every name in the folder but `keep`: temporary files left behind.
    int Others(const fs::path& keep) const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir_)) n += entry.path() != keep;
        return n;
    }

    fs::path dir_;
};

TEST_F(AtomicFileTest, WritesAndReplacesLeavingNoTemporaryFile) {
    const fs::path file = dir_ / "run.json";
    const std::string contents[] = {"first", "second, longer", "", std::string(200000, 'x')};
    for (const std::string& bytes : contents) {
        const AtomicWrite w = WriteFileAtomically(file, bytes);
        ASSERT_TRUE(w.ok()) << w.ErrorText();
        EXPECT_EQ(Read(file), bytes);
        EXPECT_EQ(Others(file), 0);
        EXPECT_EQ(w.temp.parent_path(), dir_);
        EXPECT_EQ(w.temp.filename().string().rfind(platform::files::TempPrefix(file), 0), 0u);
    }
}

TEST_F(AtomicFileTest, AFailedStepIsNamedAndLeavesEverythingAsItWas) {
    struct Case {
        const char* what;
        fs::path target;
        AtomicWrite::Step step;
        int error;
    };
    // A folder where the file should be: the rename over it fails after the data was written.
    fs::create_directories(dir_ / "occupied" / "inside");
    const Case cases[] = {
        {"no such folder", dir_ / "missing" / "prefs.json", AtomicWrite::Step::CreatingTemp, ENOENT},
        {"a folder in the way", dir_ / "occupied", AtomicWrite::Step::Replacing, EISDIR},
    };
    for (const Case& c : cases) {
        const AtomicWrite w = WriteFileAtomically(c.target, "new bytes");
        EXPECT_FALSE(w.ok()) << c.what;
        EXPECT_EQ(w.failed, c.step) << c.what;
        EXPECT_EQ(w.error, c.error) << c.what << ": " << w.ErrorText();
        EXPECT_FALSE(w.ErrorText().empty()) << c.what;
        EXPECT_FALSE(fs::exists(w.temp)) << c.what << ": the temporary file is removed";
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "occupied" / "inside"));
    EXPECT_EQ(Others(dir_ / "occupied"), 0);
}

}  // namespace
