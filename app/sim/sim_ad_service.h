#pragma once
// The simulator's window on advertising: it sits in front of the real ad controller (which
// drives the demo ad network) and counts what the game asks for and what is shown.
#include <cstdint>

#include "engine/callback_list.h"
#include "services/ad_service.h"
#include "services/admob_controller.h"
#include "services/demo_ad_network.h"

namespace sim {

// The demo ad network as the simulator plays against it: it answers at once, the bot closes
// every card itself, and its draws follow the run's seed.
inline KorvanMobileAds::DemoAdSettings SimulatorAdSettings(KorvanMobileAds::DemoAdSettings ads, std::uint64_t seed) {
    ads.initSeconds = 0.f;
    ads.loadSeconds = 0.f;
    ads.skippableAfterSeconds = 0.f;
    ads.autoClose = false;
    ads.seed = static_cast<std::uint32_t>(seed * 2654435761ULL);
    return ads;
}

class CountingAdService final : public KorvanMobileAds::AdService {
public:
    std::uint64_t interstitialRequests = 0;
    std::uint64_t interstitialsShown = 0;
    std::uint64_t rewardedRequests = 0;
    std::uint64_t rewardedShown = 0;

    bool ShowBanner() override { return Target() && Target()->ShowBanner(); }
    void HideBanner() override {
        if (Target()) Target()->HideBanner();
    }
    bool IsInterstitialAvailable() override { return Target() && Target()->IsInterstitialAvailable(); }
    bool InterstitialGapPassed() override { return Target() && Target()->InterstitialGapPassed(); }
    bool ShowInterstitial(engine::CallbackListPtr onCloseEvent) override {
        ++interstitialRequests;
        if (!Target()) {
            engine::InvokeIfAny(onCloseEvent);
            return false;
        }
        const bool shown = Target()->ShowInterstitial(std::move(onCloseEvent));
        interstitialsShown += shown;
        return shown;
    }
    bool ShowRewarded(engine::CallbackListPtr onCompletedEvent, engine::CallbackListPtr onCloseEvent) override {
        ++rewardedRequests;
        if (!Target()) {
            engine::InvokeIfAny(onCloseEvent);
            return false;
        }
        const bool shown = Target()->ShowRewarded(std::move(onCompletedEvent), std::move(onCloseEvent));
        rewardedShown += shown;
        return shown;
    }

private:
    static KorvanMobileAds::AdmobController* Target() { return KorvanMobileAds::AdmobController::instance(); }
};

}  // namespace sim
