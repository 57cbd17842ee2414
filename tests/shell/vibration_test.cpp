/*
 * Checks which vibration requests reach the platform and which stop on the way, by swapping the
 * platform's vibrator for one that turns calls into lines of text. The fixture owns that recorder
 * and the list it writes to, so tests can compare whole call sequences as strings. Dropped
 * requests leave no line there, so those tests also read the captured log. The last test enters
 * higher up, through a SoundManager in a headless engine whose setting comes from stored
 * preferences.
 */
#include "shell/vibration.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "platform/headless/harness.h"
#include "ports/vibrator.h"
#include "shell/sound_manager.h"

namespace {

// Writes down every call instead of shaking anything.
class RecordingVibrator final : public KorvanMobileAds::Vibrator {
public:
    // The list is held by reference and must outlive the recorder. It belongs to the fixture, so
    // lines survive a second Install.
    explicit RecordingVibrator(std::vector<std::string>& calls, bool has = true) : calls_(calls), has_(has) {}
    void Vibrate(std::int64_t milliseconds) override { calls_.push_back("vibrate " + std::to_string(milliseconds)); }
    void Vibrate(const std::vector<std::int64_t>& pattern, int repeat) override {
        std::string line = "pattern";
        for (std::int64_t t : pattern) line += " " + std::to_string(t);
        calls_.push_back(line + " repeat " + std::to_string(repeat));
    }
    void Cancel() override { calls_.push_back("cancel"); }
    bool HasVibrator() const override { return has_; }

private:
    std::vector<std::string>& calls_;
    bool has_;
};

// Installs a recording vibrator for one test and puts the previous provider back after it.
class VibrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SetLogToStderr(false);
        // Must come before Install, or TearDown would put back the recorder's own provider.
        saved_ = KorvanMobileAds::Vibrators::Current();
        Install(true);
    }
    void TearDown() override {
        // Swapped back while motor_ still exists, since the installed lambda holds a bare pointer
        // to it.
        KorvanMobileAds::Vibrators::Provide(std::move(saved_));
        engine::SetLogToStderr(true);
    }
    void Install(bool has) {
        // This frees the previous recorder while the old provider still points at it, so nothing
        // may ask for a vibrator until the next line has run.
        motor_ = std::make_unique<RecordingVibrator>(calls, has);
        KorvanMobileAds::Vibrators::Provide([m = motor_.get()]() -> KorvanMobileAds::Vibrator* { return m; });
    }
    std::vector<std::string> calls;
    engine::LogCapture log;

private:
    std::unique_ptr<RecordingVibrator> motor_;
    KorvanMobileAds::Vibrators::Provider saved_;
};

TEST_F(VibrationTest, ForwardsToThePlatformVibrator) {
    Vibration::Vibrate(40LL);
    Vibration::Vibrate(std::vector<long long>{0, 100, 50, 100}, 1);
    Vibration::Vibrate(std::vector<long long>{30}, -1);
    Vibration::Cancel();
    Vibration::Vibrate(5000000000LL);  // beyond 32 bits
    EXPECT_EQ(calls, (std::vector<std::string>{"vibrate 40", "pattern 0 100 50 100 repeat 1", "pattern 30 repeat -1",
                                               "cancel", "vibrate 5000000000"}));
    EXPECT_TRUE(Vibration::HasVibrator());
    Install(false);
    EXPECT_FALSE(Vibration::HasVibrator()) << "answers what the platform says, not a fixed true";
}

TEST_F(VibrationTest, RequestsThePhoneWouldRefuseAreLoggedAndDropped) {
    Vibration::Vibrate(0LL);
    Vibration::Vibrate(-20LL);
    Vibration::Vibrate(std::vector<long long>{}, -1);
    // Two entries allow repeat indexes 0 and 1, plus -1 for no repeat, so 2 and -2 each fall just
    // outside.
    Vibration::Vibrate(std::vector<long long>{10, 20}, 2);
    Vibration::Vibrate(std::vector<long long>{10, 20}, -2);
    Vibration::Vibrate(std::vector<long long>{10, -20}, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(log.Count("Vibration: ignored"), 6);
}

TEST_F(VibrationTest, NoServiceInstalledIsSafe) {
    // A provider is installed but yields null, unlike Clear below, which leaves no provider at
    // all.
    KorvanMobileAds::Vibrators::Provide([]() -> KorvanMobileAds::Vibrator* { return nullptr; });
    Vibration::Vibrate(40LL);
    Vibration::Cancel();
    EXPECT_FALSE(Vibration::HasVibrator());
    EXPECT_TRUE(log.Contains("no vibrator service"));
}

TEST_F(VibrationTest, NothingInstalledFallsBackToTheLoggingVibrator) {
    KorvanMobileAds::Vibrators::Clear();
    Vibration::Vibrate(40LL);
    Vibration::Vibrate(std::vector<long long>{10, 20}, 0);
    Vibration::Cancel();
    EXPECT_TRUE(Vibration::HasVibrator());
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.Contains("Vibrate 40 ms"));
    EXPECT_TRUE(log.Contains("Vibrate pattern 10 20 repeat 0"));
    EXPECT_TRUE(log.Contains("Vibrate cancel"));
    EXPECT_FALSE(log.Contains("no vibrator service"));
}

TEST_F(VibrationTest, ManagerVibratesOnlyWhenTheSettingIsOn) {
    struct Case {
        const char* stored;  // what "vibration" holds
        int value;           // -1: no key
        bool reaches;
    };
    // The stored number is inverted: 0 or a missing key lets vibration through, 1 blocks it.
    for (const Case& c : {Case{"absent", -1, true}, Case{"0", 0, true}, Case{"1", 1, false}}) {
        SCOPED_TRACE(c.stored);
        calls.clear();
        engine::headless::Harness h;
        // Written before the scene creates the manager, so the value is already there when it
        // starts.
        if (c.value >= 0) h.Prefs().SetInt("vibration", c.value);
        SoundManager* manager = nullptr;
        h.GetEngine().RegisterScene(
            0, "sound", [&](engine::Engine& e) { manager = &e.CreateObject("Sound").AddComponent<SoundManager>(); });
        h.GetEngine().LoadScene(0);
        manager->Vibrate(50);
        EXPECT_EQ(calls, c.reaches ? std::vector<std::string>{"vibrate 50"} : std::vector<std::string>{});
        manager->SetVibration(!c.reaches);
        manager->Vibrate(INT_MAX);
        // One call either way: if the first went through, the flipped setting blocks the second;
        // if it was blocked, only the second arrives.
        EXPECT_EQ(calls.size(), 1u);
        if (!c.reaches) {
            EXPECT_EQ(calls.back(), "vibrate 2147483647");
        }
    }
}

}  // namespace
