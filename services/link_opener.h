#pragma once
// Opens an outside page (store, social network) with the platform's link opener. Addresses
// are handed over as data (an argument vector on desktop, window.open on the web), never
// pasted into a command line.
#include <string>

#include "services/service_locator.h"

namespace KorvanMobileAds {

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // False when the address was refused or could not be handed over.
    virtual bool Open(const std::string& address) = 0;
};

using LinkOpeners = Locator<LinkOpener>;

}  // namespace KorvanMobileAds
