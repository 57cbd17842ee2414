#pragma once
// The desktop's answer to "is the network reachable": some network interface other than
// loopback is up and running with an IPv4 or IPv6 address. Like the phone's own query it says
// whether a network is there, not whether a server answers, and it never blocks the frame.
//
// Forcing offline (to see the connectivity gate without pulling a cable):
//   - the setting `forceOffline`, or
//   - the environment variable HEPTAD_OFFLINE=1 when the probe is created.
#include <functional>

#include "services/reachability.h"

namespace platform::desktop {

struct DesktopReachabilitySettings {
    bool forceOffline = false;
};

class DesktopReachability final : public KorvanMobileAds::Reachability {
public:
    // True when a network is up; tests replace the interface scan.
    using Probe = std::function<bool()>;

    explicit DesktopReachability(DesktopReachabilitySettings settings = {}, Probe probe = {});

    bool IsReachable() override;
    bool ForcedOffline() const { return settings_.forceOffline; }
    void SetForceOffline(bool offline) { settings_.forceOffline = offline; }

    // The default probe: scans the interfaces (getifaddrs).
    static bool AnyInterfaceUp();

private:
    DesktopReachabilitySettings settings_;
    Probe probe_;
};

}  // namespace platform::desktop
