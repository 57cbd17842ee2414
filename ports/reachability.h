#pragma once
// Whether the device can reach the network (the engine's reachability query). The desktop
// answers with a probe that a setting can force offline; tests switch it by hand. With
// nothing installed the device counts as online.
#include "ports/service_locator.h"

namespace KorvanMobileAds {

class Reachability {
public:
    virtual ~Reachability() = default;
    virtual bool IsReachable() = 0;
};

using Reachabilities = Locator<Reachability>;

// The answer of the installed query, online when none is installed.
inline bool NetworkReachable() {
    Reachability* r = Reachabilities::Get();
    return r == nullptr || r->IsReachable();
}

}  // namespace KorvanMobileAds
