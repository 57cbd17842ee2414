#include "platform/desktop/desktop_reachability.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "engine/log.h"

namespace platform::desktop {
namespace {

// A socket that becomes readable when a link goes up or down or an address comes or goes;
// -1 where the kernel refuses one (a sandbox): the periodic scan still runs.
int OpenNetlinkWatch() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Drain(int fd) {
    char buffer[4096];
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {}
}

}  // namespace

DesktopReachability::DesktopReachability(DesktopReachabilitySettings settings, Probe probe)
    : refreshSeconds_(std::max(settings.refreshSeconds, 0.001f)),
      watchNetlink_(settings.watchNetlink),
      probe_(std::move(probe)),
      forceOffline_(settings.forceOffline) {
    if (const char* env = std::getenv("HEPTAD_OFFLINE")) {
        if (std::strcmp(env, "1") == 0) {
            forceOffline_ = true;
            engine::LogLine("Reachability: HEPTAD_OFFLINE=1, the network counts as unreachable");
        } else if (*env != '\0' && std::strcmp(env, "0") != 0) {
            engine::LogLine(std::string("Reachability: HEPTAD_OFFLINE=\"") + env + "\" is neither 0 nor 1; ignored");
        }
    }
    // The first answer is there before the first frame asks.
    Scan();
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        engine::LogLine("Reachability: no eventfd; the network state is read once and not refreshed");
        return;
    }
    thread_ = std::thread([this] { Run(); });
}

DesktopReachability::~DesktopReachability() {
    stopping_.store(true, std::memory_order_release);
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool DesktopReachability::IsReachable() {
    return !forceOffline_.load(std::memory_order_relaxed) && up_.load(std::memory_order_relaxed);
}

void DesktopReachability::Scan() {
    up_.store(probe_ ? probe_() : AnyInterfaceUp(), std::memory_order_relaxed);
    scans_.fetch_add(1, std::memory_order_release);
}

void DesktopReachability::Run() {
    const int netlink = watchNetlink_ ? OpenNetlinkWatch() : -1;
    const int timeoutMs = std::max(1, static_cast<int>(refreshSeconds_ * 1000.f));
    while (!stopping_.load(std::memory_order_acquire)) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {netlink, POLLIN, 0}};
        const int ready = ::poll(fds, netlink >= 0 ? 2 : 1, timeoutMs);
        if (stopping_.load(std::memory_order_acquire)) break;
        // Reading also clears a pending socket error (a burst that overflowed the buffer),
        // which would otherwise keep poll answering at once.
        if (ready > 0 && netlink >= 0 && (fds[1].revents & (POLLIN | POLLERR))) Drain(netlink);
        Scan();
    }
    if (netlink >= 0) ::close(netlink);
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
