#pragma once
// The desktop's answer to "is the network reachable": some network interface other than
// loopback is up and running with an IPv4 or IPv6 address. Like the phone's own query it says
// whether a network is there, not whether a server answers, and it never blocks the frame.
//
// The interfaces are scanned on a thread of the probe's own, once a second and whenever the
// kernel reports a change of links or addresses (netlink), so the frame's read is a single
// atomic load: the ad controller asks on every frame.
//
// Forcing offline (to see the connectivity gate without pulling a cable):
//   - the setting `forceOffline`, or
//   - the environment variable HEPTAD_OFFLINE=1 when the probe is created.
#include <atomic>
#include <functional>
#include <thread>

#include "ports/reachability.h"

namespace platform::desktop {

struct DesktopReachabilitySettings {
    bool forceOffline = false;
    float refreshSeconds = 1.f;  // the scan's period when the kernel reports nothing
    bool watchNetlink = true;    // scan at once on link and address changes too
};

class DesktopReachability final : public KorvanMobileAds::Reachability {
public:
    // True when a network is up; tests replace the interface scan. Called on the probe's
    // thread (and once in the constructor), never on the frame.
    using Probe = std::function<bool()>;

    explicit DesktopReachability(DesktopReachabilitySettings settings = {}, Probe probe = {});
    // Wakes the probe's thread and joins it; does not wait out the refresh period.
    ~DesktopReachability() override;
    DesktopReachability(const DesktopReachability&) = delete;
    DesktopReachability& operator=(const DesktopReachability&) = delete;

    bool IsReachable() override;
    bool ForcedOffline() const { return forceOffline_.load(std::memory_order_relaxed); }
    void SetForceOffline(bool offline) { forceOffline_.store(offline, std::memory_order_relaxed); }
    // How many scans have finished, the constructor's included (tests wait on it).
    unsigned Scans() const { return scans_.load(std::memory_order_acquire); }

    // The default probe: scans the interfaces (getifaddrs).
    static bool AnyInterfaceUp();

private:
    void Scan();
    void Run();

    float refreshSeconds_;
    bool watchNetlink_;
    Probe probe_;
    std::atomic<bool> forceOffline_;
    std::atomic<bool> up_{true};
    std::atomic<unsigned> scans_{0};
    std::atomic<bool> stopping_{false};
    int wakeFd_ = -1;  // an eventfd the destructor writes to end the thread's wait
    std::thread thread_;
};

}  // namespace platform::desktop
