// Where the log goes: every line to the captures and the log file, which turns over at its
// bound and keeps one older file; the terminal from a level up. Then the same seen from the
// outside: both programs keep the terminal to warnings and errors unless --log is given.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "platform/files/log_file.h"
#include "tests/app/run_program.h"

namespace {

using apptest::LinesOf;
using apptest::ReadWhole;
using apptest::RunProgram;
using apptest::TempFolder;

// What this process writes on stderr while it exists.
class StderrToFile {
public:
    explicit StderrToFile(std::filesystem::path path) : path_(std::move(path)) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        ::dup2(::fileno(f), STDERR_FILENO);
        std::fclose(f);
    }
    std::string Finish() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        return ReadWhole(path_);
    }

private:
    std::filesystem::path path_;
    int saved_ = -1;
};

std::string Numbered(int i) {
    return "Board: line " + std::to_string(i) + " of the test, padded to some length ......";
}

// The number a line of Numbered() carries, or -1.
int NumberIn(const std::string& line) {
    const std::size_t at = line.find("Board: line ");
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + 12));
}

TEST(LogFile, TurnsOverAtItsBoundAndKeepsTheNewestLines) {
    const TempFolder folder("heptad-log-rotate");
    const std::filesystem::path file = folder.path() / "heptad.log";
    const std::filesystem::path old = folder.path() / "heptad.log.1";
    constexpr std::uintmax_t kBound = 4096;
    constexpr int kLines = 300;  // about 30 KB: the file turns over several times
    engine::SetLogToStderr(false);
    engine::LogCapture capture;
    ASSERT_TRUE(platform::files::SetLogFile(file, kBound));
    for (int i = 0; i < kLines / 2; ++i) engine::LogLine(Numbered(i));
    // An app started again on the same folder goes on from the file's size, not from nothing.
    ASSERT_TRUE(platform::files::SetLogFile(file, kBound));
    for (int i = kLines / 2; i < kLines; ++i) engine::LogLine(Numbered(i));
    engine::LogWarning("Audio: no output device; the game runs silent");
    platform::files::SetLogFile({});
    engine::SetLogToStderr(true);

    EXPECT_EQ(capture.Count("Board: line "), kLines) << "the captures see every line";
    ASSERT_TRUE(std::filesystem::exists(old));
    EXPECT_LE(std::filesystem::file_size(file), kBound);
    EXPECT_LE(std::filesystem::file_size(old), kBound);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "heptad.log.2"));

    // The older file and the current one hold consecutive lines ending with the last written.
    std::vector<std::string> lines = LinesOf(ReadWhole(old));
    const std::vector<std::string> current = LinesOf(ReadWhole(file));
    lines.insert(lines.end(), current.begin(), current.end());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines.back().find(" warning: Audio: no output device"), std::string::npos) << lines.back();
    lines.pop_back();
    const int first = NumberIn(lines.front());
    ASSERT_GT(first, 0) << "the oldest lines are gone";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(NumberIn(lines[i]), first + static_cast<int>(i)) << lines[i];
        // Each line carries its date and time: "2026-12-24 17:40:01.123 Board: ..."
        ASSERT_GE(lines[i].size(), 24u);
        EXPECT_EQ(lines[i][4], '-');
        EXPECT_EQ(lines[i][10], ' ');
        EXPECT_EQ(lines[i][19], '.');
    }
    EXPECT_EQ(first + static_cast<int>(lines.size()), kLines);
}

TEST(LogFile, AFileThatCannotBeWrittenLeavesTheRestOfTheLog) {
    engine::LogCapture capture;
    StderrToFile err(std::filesystem::temp_directory_path() / ("heptad-log-err-" + std::to_string(::getpid())));
    EXPECT_FALSE(platform::files::SetLogFile("/proc/heptad-no-such-folder/heptad.log", 1024));
    engine::LogWarning("Prefs: still logging");
    const std::string said = err.Finish();
    platform::files::SetLogFile({});
    EXPECT_TRUE(capture.Contains("Prefs: still logging"));
    EXPECT_NE(said.find("Log: cannot write the log file '/proc/heptad-no-such-folder/heptad.log'"), std::string::npos)
        << said;
    EXPECT_NE(said.find("Prefs: still logging"), std::string::npos) << said;
}

// The log is appended to only as a regular file of its own: a link is not written through
// (to wherever it points), a FIFO does not hang the start; either is moved aside, with a line.
TEST(LogFile, WhatIsNoRegularFileIsMovedAsideNotFollowedOrWaitedOn) {
    const TempFolder folder("heptad-log-not-regular");
    const std::filesystem::path file = folder.path() / "heptad.log";
    const std::filesystem::path target = folder.path() / "elsewhere.txt";
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"symbolic link", [&] { std::filesystem::create_symlink(target, file); }},
        // Opening it to write would wait for a reader for ever.
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : std::filesystem::directory_iterator(folder.path())) std::filesystem::remove(e.path());
        { std::ofstream(target) << "kept\n"; }
        c.make();
        engine::LogCapture capture;
        engine::SetLogToStderr(false);
        EXPECT_TRUE(platform::files::SetLogFile(file, 4096));
        engine::LogLine("Board: into the log file");
        platform::files::SetLogFile({});
        engine::SetLogToStderr(true);
        EXPECT_TRUE(capture.Contains("Log: " + file.string() + " was not a regular file; moved it to " + file.string() +
                                     ".corrupt-"));
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
        EXPECT_NE(ReadWhole(file).find("Board: into the log file"), std::string::npos);
        EXPECT_EQ(ReadWhole(target), "kept\n");
    }
}

TEST(LogTerminal, ShowsLinesFromItsLevelUpWhileCapturesTakeAll) {
    const TempFolder folder("heptad-log-levels");
    engine::LogCapture capture;
    engine::SetStderrLevel(engine::LogLevel::kWarning);
    StderrToFile err(folder.path() / "stderr");
    engine::LogLine("Hub: fetching data...");
    engine::LogWarning("Audio: no output device; the game runs silent");
    engine::LogError("Save: the run could not be written");
    const std::string said = err.Finish();
    engine::SetStderrLevel(engine::LogLevel::kDebug);
    EXPECT_EQ(said, "Audio: no output device; the game runs silent\nSave: the run could not be written\n");
    EXPECT_EQ(capture.Lines().size(), 3u);
}

// A platform's own terminal (the browser console) gets each shown line with its level, to
// sort the chatter from what the game is doing; below the terminal's level nothing reaches it.
std::vector<std::pair<engine::LogLevel, std::string>> terminalLines;

TEST(LogTerminal, APlatformTerminalGetsEachShownLineWithItsLevel) {
    using engine::LogLevel;
    engine::LogCapture capture;
    terminalLines.clear();
    engine::SetLogTerminal([](LogLevel level, std::string_view line) { terminalLines.emplace_back(level, line); });
    engine::SetStderrLevel(LogLevel::kInfo);
    engine::LogDebug("=====Banner Show success!=====");
    engine::SetStderrLevel(LogLevel::kDebug);
    engine::LogDebug("Admob Show banner");
    engine::LogLine("Hub: fetching data...");
    engine::LogWarning("Audio: no output device; the game runs silent");
    engine::SetLogTerminal(nullptr);
    const std::vector<std::pair<LogLevel, std::string>> want = {
        {LogLevel::kDebug, "Admob Show banner"},
        {LogLevel::kInfo, "Hub: fetching data..."},
        {LogLevel::kWarning, "Audio: no output device; the game runs silent"}};
    EXPECT_EQ(terminalLines, want);
    EXPECT_EQ(capture.Lines().size(), 4u);
}

// The programs themselves: the terminal is quiet by default, --log shows the game's chatter,
// and the log file in the data folder has it either way.
struct ProgramCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::string chattyLine;  // a line the game always writes on these runs
};

class ProgramLogTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramLogTest, TerminalQuietUnlessAskedAndTheFileHasEveryLine) {
    const ProgramCase& c = GetParam();
    for (const bool echo : {false, true}) {
        SCOPED_TRACE(echo ? "with --log" : "without --log");
        const TempFolder data("heptad-log-program");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--data-dir", data.path().string()});
        if (echo) args.push_back("--log");
        const apptest::ProgramResult r = RunProgram(c.program, args, {"HEPTAD_CONFIG_URL="});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string file = ReadWhole(data.path() / "heptad.log");
        EXPECT_NE(file.find(c.chattyLine), std::string::npos) << file;
        if (echo) {
            EXPECT_NE(r.err.find(c.chattyLine + "\n"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

// A file size limit below the log's bound (ulimit -f) used to kill the game with SIGXFSZ the
// moment the log reached it. The lines past the limit are lost; the game plays on.
TEST(ProgramLog, AFileSizeLimitLosesLogLinesNotTheGame) {
    const TempFolder data("heptad-log-fsize");
    constexpr rlim_t kLimit = 16 << 10;  // the simulator's log passes this within a few runs
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < kLimit) GTEST_SKIP() << "a lower limit is set already";
    rlimit tight = saved;
    tight.rlim_cur = kLimit;
    // Only the program started here inherits the limit; this process sets it back at once.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    const apptest::ProgramResult r = RunProgram(
        HEPTAD_SIM_PATH, {"--runs", "3", "--seed", "3", "--lesson-played", "--data-dir", data.path().string()},
        {"HEPTAD_CONFIG_URL="});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"runs\":3,"), std::string::npos) << r.out;
    EXPECT_EQ(std::filesystem::file_size(data.path() / "heptad.log"), kLimit) << "the log did reach the limit";
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramLogTest,
                         ::testing::Values(ProgramCase{"game",
                                                       HEPTAD_GAME_PATH,
                                                       {"--headless-smoke", "--seed", "3"},
                                                       "Applying the local configuration \"jsonData\""},
                                           ProgramCase{"simulator",
                                                       HEPTAD_SIM_PATH,
                                                       {"--runs", "1", "--seed", "3", "--lesson-played"},
                                                       "Applying the local configuration \"jsonData\""}),
                         [](const ::testing::TestParamInfo<ProgramCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
