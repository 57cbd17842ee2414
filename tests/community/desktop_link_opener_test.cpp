/*
 * Checks which addresses the desktop link opener accepts and how it passes them to another
 * program. Most cases inject a recorder in place of the spawn step, so the exact argument vector
 * can be compared and nothing starts. The last test leaves the spawner empty to run the real path,
 * and looks for a marker file that a shell would have created.
 */
#include "platform/desktop/desktop_link_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/log.h"

namespace {

using platform::desktop::DesktopLinkOpener;

// Records each argument vector instead of starting a program.
struct Recorder {
    std::vector<std::vector<std::string>> spawned;
    bool succeed = true;
    // The lambda holds this recorder by pointer, so the recorder must outlive the opener. It reads
    // succeed when called, not when created.
    DesktopLinkOpener::Spawner spawner() {
        return [this](const std::vector<std::string>& argv) {
            spawned.push_back(argv);
            return succeed;
        };
    }
};

TEST(DesktopLinkOpener, HandsHttpAndHttpsAddressesOverAsOneArgumentAndRefusesTheRest) {
    struct Case {
        std::string address;
        bool opened;
    };
    const std::vector<Case> cases = {
        {"https://play.google.com/store/apps/details?id=com.korvan.heptad", true},
        {"http://example.com/", true},
        {"HTTPS://EXAMPLE.COM/Path", true},
        // What a shell would act on stays part of the one argument.
        {"https://example.com/a;rm -rf ~ $(touch /tmp/x) `id` | cat & echo 'q' \"d\" > /tmp/y", true},
        {"https://example.com/?q=a b", true},
        {"", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"market://details?id=com.korvan.heptad", false},
        {"ftp://example.com/", false},
        {"mailto:a@example.com", false},
        {"-https://example.com", false},
        {" https://example.com", false},
        {"https:example.com", false},
        {"https://example.com/\nrm -rf ~", false},
        {"https://example.com/\x7f", false},
        {"httpsx://example.com", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("address \"" + c.address + "\"");
        // A fresh capture for each case keeps an earlier refusal from satisfying this one.
        engine::LogCapture log;
        Recorder rec;
        DesktopLinkOpener opener(rec.spawner());
        EXPECT_EQ(opener.Open(c.address), c.opened);
        if (c.opened) {
            // Stops the test here on a wrong count, since the next line indexes the first entry.
            ASSERT_EQ(rec.spawned.size(), 1u);
            EXPECT_EQ(rec.spawned[0], (std::vector<std::string>{"xdg-open", c.address}));
        } else {
            EXPECT_TRUE(rec.spawned.empty());
            EXPECT_TRUE(log.Contains("Link opener: refused \"" + c.address + "\""));
        }
    }
}

TEST(DesktopLinkOpener, AnOpenerThatCannotStartIsReportedAndLogged) {
    engine::LogCapture log;
    Recorder rec;
    rec.succeed = false;
    DesktopLinkOpener opener(rec.spawner(), "my-opener");
    EXPECT_FALSE(opener.Open("https://example.com/"));
    // The start is attempted before failure is reported, and the second constructor argument takes
    // the place of "xdg-open".
    EXPECT_EQ(rec.spawned.at(0).at(0), "my-opener");
    EXPECT_TRUE(log.Contains("Link opener: could not start my-opener for \"https://example.com/\""));
}

// The real spawn path, with a harmless program in place of the desktop's opener: an address
// full of shell syntax reaches it as data, so the command inside it never runs.
TEST(DesktopLinkOpener, TheRealSpawnNeverHandsTheAddressToAShell) {
    // The process id keeps test runs going on at the same time from sharing a marker.
    const std::filesystem::path marker =
        std::filesystem::temp_directory_path() / ("heptad_link_marker_" + std::to_string(::getpid()));
    // A marker left by an earlier run with the same process id would fail the test.
    std::filesystem::remove(marker);
    {
        // An empty spawner selects the real one. The program "true" ignores its arguments and
        // exits with success.
        DesktopLinkOpener opener({}, "true");
        const std::string m = marker.string();
        // Tries command substitution, a separator and backticks, each of which would create the
        // marker in a shell.
        EXPECT_TRUE(opener.Open("https://example.com/$(touch " + m + ");touch " + m + ";`touch " + m + "`"));
        // Gives a started process time to act; checking at once could miss a marker created late.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_FALSE(std::filesystem::exists(marker));

    engine::LogCapture log;
    DesktopLinkOpener missing({}, "heptad-no-such-opener-program");
    EXPECT_FALSE(missing.Open("https://example.com/"));
    EXPECT_TRUE(log.Contains("Link opener: heptad-no-such-opener-program was not found"));
}

}  // namespace
