/*
 * Maps a dependency status to its enumerator's name as a string literal, which callers need not
 * free.
 */
#include "services/remote_config_service.h"

namespace KorvanMobileAds {

const char* DependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
        case DependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    // Reached only by a value outside the enumerators, such as a cast integer. Without a default
    // label, compilers can warn when a new enumerator has no case.
    return "UnavailableOther";
}

}  // namespace KorvanMobileAds
