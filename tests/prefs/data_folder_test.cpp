// Where the game keeps its data, and creating that folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

#include "engine/data_folder.h"
#include "engine/log.h"

namespace {

namespace fs = std::filesystem;
using engine::DefaultDataFolder;
using engine::EnsureFolder;
using engine::LogCapture;

// Sets (or, with nullopt, unsets) an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        // Copied into a string because the pointer from getenv may become stale once the variable
        // is changed below.
        if (const char* old = getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // A variable that was not set before is removed again, since the code under test can be given
    // either an empty or an absent value.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore the old value a second time, possibly over a newer setting.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataFolderTest, FollowsXdgThenHomeThenTheWorkingFolder) {
    struct Case {
        std::optional<std::string> xdg, home;
        fs::path want;
        bool logs;
    };
    const std::optional<std::string> unset;
    // An empty variable counts as unset and is passed over silently. A relative XDG_DATA_HOME is
    // passed over with a log line, and so is falling back to the working folder.
    const Case cases[] = {
        {"/xdg/data", "/home/ada", "/xdg/data/heptad", false},
        {"/xdg/data", unset, "/xdg/data/heptad", false},
        {unset, "/home/ada", "/home/ada/.local/share/heptad", false},
        {"", "/home/ada", "/home/ada/.local/share/heptad", false},
        {"relative/data", "/home/ada", "/home/ada/.local/share/heptad", true},
        {unset, unset, "heptad-data", true},
        {"", "", "heptad-data", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "XDG_DATA_HOME=" << c.xdg.value_or("(unset)")
                                        << " HOME=" << c.home.value_or("(unset)"));
        // Both guards live for one pass of the loop, so each case starts from the real
        // environment.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        LogCapture log;
        EXPECT_EQ(DefaultDataFolder(), c.want);
        EXPECT_EQ(log.Lines().size(), c.logs ? 1u : 0u);
    }
}

class EnsureFolderTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "heptad-folder-XXXXXX";
        // mkdtemp fills in the X characters in place, so the folder name may be read from the
        // pattern only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // With an error code passed in, a failed cleanup is ignored instead of throwing out of the
        // teardown.
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(EnsureFolderTest, CreatesMissingParentsAndAcceptsAnExistingFolder) {
    const fs::path nested = dir_ / "a" / "b" / "heptad";
    LogCapture log;
    EXPECT_TRUE(EnsureFolder(nested));
    EXPECT_TRUE(fs::is_directory(nested));
    // Asking for a folder that already exists succeeds and stays silent.
    EXPECT_TRUE(EnsureFolder(nested));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(EnsureFolderTest, FailsWithALogLineWhenAFileIsInTheWay) {
    const fs::path file = dir_ / "taken";
    std::ofstream(file) << "a file, not a folder";
    // Covers both ways a file can block: it has the folder's own name, or it stands where a parent
    // should be.
    for (const fs::path& target : {file, file / "below"}) {
        SCOPED_TRACE(target.string());
        LogCapture log;
        EXPECT_FALSE(EnsureFolder(target));
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains(target.string()));
    }
}

}  // namespace
