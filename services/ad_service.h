#pragma once
// What the game side needs from the ad controller. The ad controller implements it; the
// bridge reaches the current one through AdServices (see ports/service_locator.h). The results of
// a show reach the caller through its callback lists: each request runs its lists as the
// ad controller decides (the interstitial's close list exactly once; of a rewarded request's
// two lists at most one).
#include "engine/callback_list.h"
#include "ports/service_locator.h"

namespace KorvanMobileAds {

class AdService {
public:
    virtual ~AdService() = default;

    // Shows the banner if one has loaded; true when shown.
    virtual bool ShowBanner() = 0;
    virtual void HideBanner() = 0;
    // An interstitial exists and reports loaded.
    virtual bool IsInterstitialAvailable() = 0;
    // The minimum gap between interstitials has passed (logs the elapsed time when not).
    virtual bool InterstitialGapPassed() = 0;
    // True when an interstitial is shown; onCloseEvent runs once, after it or at once.
    virtual bool ShowInterstitial(engine::CallbackListPtr onCloseEvent) = 0;
    // True when a rewarded ad is shown; onCompletedEvent runs for an earned reward,
    // onCloseEvent for a close without reward or when no ad is ready.
    virtual bool ShowRewarded(engine::CallbackListPtr onCompletedEvent, engine::CallbackListPtr onCloseEvent) = 0;
};

using AdServices = Locator<AdService>;

}  // namespace KorvanMobileAds
