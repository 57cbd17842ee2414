#pragma once
// Draws the demo ad network's advertisements: the banner strip at the bottom of the screen and
// the full-screen cards (interstitial, rewarded, rewarded interstitial) with their countdown
// and close control. It is ordinary UI on a canvas of its own above everything else (a real
// network's ad covers the whole app, offline gate included), so every front end that draws
// engine UI shows it.
//
// The network's state is read afresh every frame; the overlay keeps nothing of its own beyond
// what it shows. The player's choice goes straight back to the network, which answers the ad
// controller on its thread as usual.
#include <string>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "services/demo_ad_network.h"

namespace KorvanMobileAds {

class AdmobController;

class DemoAdOverlay final : public engine::Component {
public:
    // Scene settings (BuildDemoAdOverlay fills them).
    // The controller whose network it shows; both live for the whole run.
    engine::Ref<AdmobController> ads;
    engine::Object* banner = nullptr;  // the strip; shown while the banner is on screen
    engine::Object* card = nullptr;    // the full-screen card with its backdrop
    engine::TextLabel* title = nullptr;
    engine::TextLabel* countdown = nullptr;
    engine::Object* rewardNote = nullptr;  // rewarded kinds only
    engine::TextLabel* rewardNoteLabel = nullptr;
    engine::Object* closeControl = nullptr;  // shown once the card may be closed
    engine::TextLabel* closeLabel = nullptr;

    // The close control's action: closes an interstitial; skips a rewarded card before its end
    // (no reward) and closes it once it has ended with the reward.
    void _Close();

    // The text the countdown shows for a number of seconds left (whole seconds, rounded up).
    static std::string CountdownText(float secondsLeft);

protected:
    void Awake() override;
    void Update() override;

private:
    DemoAdNetwork* Network() const;
    void Mirror(DemoAdNetwork* network);

    // Read every frame into the same card, and the countdown's text rebuilt only when its
    // whole seconds change: a card on screen costs no allocation per frame.
    DemoAdCard shown_;
    long long countdownShown_ = -1;
};

// Builds the overlay, everything hidden, on a root object of its own. The caller decides
// whether it survives scene loads.
DemoAdOverlay& BuildDemoAdOverlay(engine::Engine& engine, AdmobController* ads);

}  // namespace KorvanMobileAds
