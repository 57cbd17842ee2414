#pragma once
// Whether the phone's screen may dim and sleep: the game keeps it on while a run is played
// and lets it sleep again on the result panel, reached through the one locator like every
// other platform service. With nothing installed the answer is the logging one, which works
// everywhere (a desktop screen is the player's own business); the Android package's page
// installs one that asks the activity, tests install recording ones.
#include "ports/service_locator.h"

namespace KorvanMobileAds {

class ScreenAwake {
public:
    virtual ~ScreenAwake() = default;
    virtual void KeepScreenOn(bool on) = 0;
};

// Writes the request to the log.
class LoggingScreenAwake final : public ScreenAwake {
public:
    void KeepScreenOn(bool on) override;
};

using ScreenAwakes = Locator<ScreenAwake>;

// Asks the installed provider, the logging one when nothing is installed; nothing when the
// installed provider answers none.
void KeepScreenOn(bool on);

}  // namespace KorvanMobileAds
