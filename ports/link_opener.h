#pragma once
// Opens an outside page (store, social network) with the platform's link opener. Addresses
// are handed over as data (an argument vector on desktop, window.open on the web), never
// pasted into a command line.
#include <string>
#include <string_view>

#include "ports/service_locator.h"

namespace KorvanMobileAds {

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // False when the address was refused or could not be handed over.
    virtual bool Open(const std::string& address) = 0;
};

using LinkOpeners = Locator<LinkOpener>;

// What every platform's opener agrees to open: http and https addresses with a host and no
// control characters, so a bad remote configuration cannot open script, local-file or
// app-scheme pages ("javascript:", "file:", "intent:", "https:///etc/passwd"). With
// `storeLinks` (only where the phone's store app answers them: the Android package) "market://"
// addresses with a target ("market://details?id=...") are openable too, and no other scheme.
bool IsOpenableAddress(std::string_view address, bool storeLinks = false);

}  // namespace KorvanMobileAds
