#include "platform/desktop/desktop_reachability.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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
        SCOPED_TRACE(std::string("HEPTAD_OFFLINE=") + (c.env ? c.env : "(unset)") +
                     (c.forceSetting ? ", forced" : "") + (c.probe ? ", probe up" : ", probe down"));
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

}  // namespace
