#include "platform/desktop/desktop_reachability.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "engine/log.h"

namespace {

using platform::desktop::DesktopReachability;
using platform::desktop::DesktopReachabilitySettings;

// Sets HEPTAD_OFFLINE for one scope and puts back what was there.
class ScopedOfflineEnv {
public:
    explicit ScopedOfflineEnv(const char* value) {
        if (const char* old = std::getenv("HEPTAD_OFFLINE")) previous_ = old;
        if (value)
            ::setenv("HEPTAD_OFFLINE", value, 1);
        else
            ::unsetenv("HEPTAD_OFFLINE");
    }
    ~ScopedOfflineEnv() {
        if (previous_)
            ::setenv("HEPTAD_OFFLINE", previous_->c_str(), 1);
        else
            ::unsetenv("HEPTAD_OFFLINE");
    }

private:
    std::optional<std::string> previous_;
};

TEST(DesktopReachability, FollowsTheProbeUnlessForcedOfflineBySettingOrEnvironment) {
    struct Case {
        const char* env;
        bool forceSetting;
        bool probe;
        bool reachable;
    };
    const Case cases[] = {
        {nullptr, false, true, true}, {nullptr, false, false, false}, {nullptr, true, true, false},
        {"1", false, true, false},    {"0", false, true, true},       {"", false, true, true},
        {"yes", false, true, true},  // not a switch value: ignored, with a log line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("HEPTAD_OFFLINE=") + (c.env ? c.env : "(unset)") + (c.forceSetting ? ", forced" : "") +
                     (c.probe ? ", probe up" : ", probe down"));
        ScopedOfflineEnv env(c.env);
        engine::LogCapture log;
        DesktopReachability r(DesktopReachabilitySettings{c.forceSetting}, [&c] { return c.probe; });
        EXPECT_EQ(r.IsReachable(), c.reachable);
        if (c.env && std::string(c.env) == "yes") {
            EXPECT_TRUE(log.Contains("HEPTAD_OFFLINE=\"yes\""));
        }
    }
}

TEST(DesktopReachability, TheOfflineSwitchCanBeFlippedWhileRunning) {
    ScopedOfflineEnv env(nullptr);
    DesktopReachability r({}, [] { return true; });
    r.SetForceOffline(true);
    EXPECT_FALSE(r.IsReachable());
    r.SetForceOffline(false);
    EXPECT_TRUE(r.IsReachable());
}

TEST(DesktopReachability, TheInterfaceScanAnswersWithoutBlocking) {
    ScopedOfflineEnv env(nullptr);
    DesktopReachability r;
    // Either answer is right on some machine; the scan must simply come back.
    const bool up = r.IsReachable();
    EXPECT_EQ(up, DesktopReachability::AnyInterfaceUp());
}

// Waits (without a fixed sleep) until the probe's thread has finished `scans` more scans
// than `since`; false only if it never gets there within a generous bound.
bool WaitForScans(const DesktopReachability& r, unsigned since, unsigned scans) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (r.Scans() < since + scans) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(DesktopReachability, TheBackgroundScanReachesTheFrameAndTheSwitchStillWins) {
    ScopedOfflineEnv env(nullptr);
    std::atomic<bool> network{true};
    DesktopReachabilitySettings settings;
    settings.refreshSeconds = 0.005f;
    settings.watchNetlink = false;
    DesktopReachability r(settings, [&] { return network.load(); });
    EXPECT_TRUE(r.IsReachable());
    for (bool up : {false, true, false}) {
        network = up;
        // Two more scans: the second one began after the change.
        ASSERT_TRUE(WaitForScans(r, r.Scans(), 2));
        EXPECT_EQ(r.IsReachable(), up);
    }
    // The offline switch holds over whatever the scans find.
    r.SetForceOffline(true);
    network = true;
    ASSERT_TRUE(WaitForScans(r, r.Scans(), 2));
    EXPECT_FALSE(r.IsReachable());
    r.SetForceOffline(false);
    EXPECT_TRUE(r.IsReachable());
}

TEST(DesktopReachability, ShutdownDoesNotWaitOutTheRefreshPeriod) {
    ScopedOfflineEnv env(nullptr);
    // With an hour between scans, a destructor that waited for the period would hold this
    // test until the suite's timeout.
    for (bool netlink : {false, true}) {
        DesktopReachabilitySettings settings;
        settings.refreshSeconds = 3600.f;
        settings.watchNetlink = netlink;
        DesktopReachability r(settings, [] { return true; });
        EXPECT_TRUE(r.IsReachable());
        EXPECT_GE(r.Scans(), 1u);
    }
}

}  // namespace
