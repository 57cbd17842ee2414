// Opening the sound output where there is none: one line of the game's says so, and whatever
// the sound library prints while it looks goes to the log instead of the terminal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/log.h"
#include "platform/audio/openal_backend.h"
#include "tests/app/run_program.h"

namespace {

using platform::audio::AudioOutput;

// OpenAL Soft reads its drivers once, on first use: in this program it only tries ALSA, which
// finds no sound card on a machine without one and says so in lines of its own.
const bool kAlsaOnly = [] {
    setenv("ALSOFT_DRIVERS", "alsa", 1);
    return true;
}();

struct Case {
    const char* audio;     // HEPTAD_AUDIO, or nullptr for none
    std::string terminal;  // what the terminal shows (warnings and up)
};

TEST(AudioWithoutDevice, OneLineOnTheTerminalAndTheLibrarysOwnInTheLog) {
    ASSERT_TRUE(kAlsaOnly);
    const apptest::TempFolder folder("heptad-audio-none");
    const std::string noDevice = "Audio: no output device; the game runs silent\n";
    for (const Case& c : {
             Case{nullptr, noDevice},
             Case{"off", "Audio: output switched off (HEPTAD_AUDIO); the game runs silent\n"},
             Case{"loud",
                  "Audio: HEPTAD_AUDIO=\"loud\" is not a known value (off, 0, none, false to play silent; on, 1, "
                  "true, auto); sound stays on\n" +
                      noDevice},
         }) {
        SCOPED_TRACE(c.audio ? c.audio : "HEPTAD_AUDIO unset");
        if (c.audio)
            setenv("HEPTAD_AUDIO", c.audio, 1);
        else
            unsetenv("HEPTAD_AUDIO");
        engine::LogCapture log;
        engine::SetStderrLevel(engine::LogLevel::kWarning);
        const std::filesystem::path errPath = folder.path() / "stderr";
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        std::FILE* f = std::fopen(errPath.c_str(), "wb");
        ::dup2(::fileno(f), STDERR_FILENO);
        std::fclose(f);
        bool hasDevice = false;
        {
            AudioOutput output;
            hasDevice = output.HasDevice();
        }
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        engine::SetStderrLevel(engine::LogLevel::kDebug);
        unsetenv("HEPTAD_AUDIO");
        if (hasDevice) GTEST_SKIP() << "this machine has a sound card";
        EXPECT_EQ(apptest::ReadWhole(errPath), c.terminal);
        // Nothing the library said is lost: it is in the log, marked as the library's.
        for (const std::string& line : log.Lines()) EXPECT_TRUE(line.rfind("Audio: ", 0) == 0) << line;
        if (c.terminal.find(noDevice) != std::string::npos) {
            EXPECT_TRUE(log.Contains("Audio: the sound library says: ")) << "the library's lines are kept";
        }
    }
}

}  // namespace
