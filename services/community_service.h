#pragma once
// What the bridge needs from the community controller: the store review flow and the
// outside pages. Pages are opened by the controller through the platform's link opener,
// never by building a command line.
#include "ports/service_locator.h"

namespace KorvanMobileAds {

class CommunityService {
public:
    virtual ~CommunityService() = default;

    // Starts the store's in-app review flow.
    virtual void RateGame() = 0;
    virtual void OpenFacebook() = 0;
    virtual void OpenInstagram() = 0;
    // The developer's page in the store.
    virtual void OpenMoreGames() = 0;
};

using CommunityServices = Locator<CommunityService>;

}  // namespace KorvanMobileAds
