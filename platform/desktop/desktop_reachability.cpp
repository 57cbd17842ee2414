#include "platform/desktop/desktop_reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "engine/log.h"

namespace platform::desktop {

DesktopReachability::DesktopReachability(DesktopReachabilitySettings settings, Probe probe)
    : settings_(settings), probe_(std::move(probe)) {
    if (const char* env = std::getenv("HEPTAD_OFFLINE")) {
        if (std::strcmp(env, "1") == 0) {
            settings_.forceOffline = true;
            engine::LogLine("Reachability: HEPTAD_OFFLINE=1, the network counts as unreachable");
        } else if (*env != '\0' && std::strcmp(env, "0") != 0) {
            engine::LogLine(std::string("Reachability: HEPTAD_OFFLINE=\"") + env + "\" is neither 0 nor 1; ignored");
        }
    }
}

bool DesktopReachability::IsReachable() {
    if (settings_.forceOffline) return false;
    return probe_ ? probe_() : AnyInterfaceUp();
}

bool DesktopReachability::AnyInterfaceUp() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        // Better to let the player in than to lock the game on a probe that failed.
        return true;
    }
    bool up = false;
    for (const ifaddrs* i = list; i && !up; i = i->ifa_next) {
        if (!i->ifa_addr) continue;
        const int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        const unsigned flags = i->ifa_flags;
        up = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return up;
}

}  // namespace platform::desktop
