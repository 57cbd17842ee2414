// Log captures: unbounded by default (tests read every line), or a bounded history of the
// latest lines whose slots are reused, or only the lines that matter to the reader; and the
// log file, written line by line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "platform/files/log_file.h"
#include "tests/support/alloc_counter.h"

namespace {

std::vector<std::string> Numbered(int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i <= to; ++i) lines.push_back("history line " + std::to_string(i));
    return lines;
}

// The lines written here are the test's own: kept off the terminal.
class LogHistory : public ::testing::Test {
protected:
    void SetUp() override { engine::SetLogToStderr(false); }
    void TearDown() override { engine::SetLogToStderr(true); }
};

TEST_F(LogHistory, KeepsEveryLineOrTheLatestOnesInOrder) {
    struct Case {
        std::size_t history;
        int written;
        int firstKept;
    };
    const Case cases[] = {
        {0, 50, 1},   // no bound: all
        {10, 5, 1},   // under the bound
        {10, 10, 1},  // exactly full
        {10, 11, 2},  // one over: the oldest goes
        {10, 37, 28}, {1, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("history " + std::to_string(c.history) + ", " + std::to_string(c.written) + " lines");
        engine::LogCapture unbounded;
        engine::LogCapture capture(engine::LogCaptureOptions{c.history, {}});
        for (const std::string& line : Numbered(1, c.written)) engine::LogLine(line);
        EXPECT_EQ(capture.Lines(), Numbered(c.firstKept, c.written));
        EXPECT_EQ(capture.Count("history line"), c.written - c.firstKept + 1);
        EXPECT_EQ(unbounded.Lines(), Numbered(1, c.written)) << "a bounded capture beside it changes nothing";
        capture.Clear();
        EXPECT_TRUE(capture.Lines().empty());
        engine::LogLine("after the clear");
        EXPECT_EQ(capture.Lines(), std::vector<std::string>{"after the clear"});
    }
}

TEST_F(LogHistory, AFilteredCaptureKeepsOnlyMatchingLines) {
    engine::LogCapture only(engine::LogCaptureOptions{0, {"configuration", "thanh cong"}});
    engine::LogLine("Applying the local configuration \"jsonData\"");
    for (int i = 0; i < 100; ++i) engine::LogLine("timeShowAdsFinal   45");
    engine::LogLine("thanh cong roi");
    EXPECT_EQ(only.Lines(),
              (std::vector<std::string>{"Applying the local configuration \"jsonData\"", "thanh cong roi"}));
}

TEST_F(LogHistory, ABoundedHistoryTakesUsualLinesWithoutAllocatingFromItsFirstLine) {
    engine::LogCapture capture(engine::LogCaptureOptions{8, {}});
    const std::string line = "a line long enough to live outside the string's own buffer";
    // Filling the slots and going round them: the slots were made with the capture.
    const std::size_t before = bench_alloc::Count();
    for (int i = 0; i < 1000; ++i) engine::LogLine(line);
    EXPECT_EQ(bench_alloc::Count() - before, 0u);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>(8, line));
}

TEST_F(LogHistory, TheLogFileTakesALineWithoutAllocatingEvenWhenItTurnsOver) {
    const std::filesystem::path file =
        std::filesystem::path(testing::TempDir()) / ("heptad-log-alloc-" + std::to_string(::getpid()) + ".log");
    std::filesystem::path old = file;
    old += ".1";
    ASSERT_TRUE(platform::files::SetLogFile(file, 2048));  // small: the file turns over meanwhile
    engine::LogLine("the first line reads the time zone");
    const std::string line = "a line long enough to live outside the string's own buffer";
    const std::size_t before = bench_alloc::Count();
    for (int i = 0; i < 200; ++i) engine::LogLine(line);
    EXPECT_EQ(bench_alloc::Count() - before, 0u);
    platform::files::SetLogFile({});

    std::ifstream in(file);
    std::string last, text;
    while (std::getline(in, text)) last = text;
    EXPECT_TRUE(last.ends_with(" " + line)) << last;
    EXPECT_TRUE(std::filesystem::exists(old)) << "the file did not turn over";
    EXPECT_LE(std::filesystem::file_size(file), 2048u);
    std::error_code ec;
    std::filesystem::remove(file, ec);
    std::filesystem::remove(old, ec);
}

}  // namespace
