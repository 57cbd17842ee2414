#pragma once
// The advertising network the simulator plays against: every ad loads with a set fill rate,
// stays on screen for a few frames and, for a rewarded ad, is always watched to the end. It
// answers as the ad controller does: an interstitial's close list runs exactly once; a
// rewarded request runs its reward list when shown, its close list when not.
#include <cstdint>
#include <random>

#include "engine/callback_list.h"
#include "engine/component.h"
#include "engine/engine.h"
#include "services/ad_service.h"

namespace sim {

struct SimAdSettings {
    double interstitialFill = 0.9;
    double rewardedFill = 0.9;
    int framesOnScreen = 3;
    float minGapSeconds = 30.f;  // between two interstitials, in game time
    std::uint64_t seed = 1;
};

class SimAdService final : public engine::Component, public KorvanMobileAds::AdService {
public:
    SimAdSettings settings;
    std::uint64_t interstitialRequests = 0;
    std::uint64_t interstitialsShown = 0;
    std::uint64_t rewardedRequests = 0;
    std::uint64_t rewardedShown = 0;

    void Seed(std::uint64_t seed) { rng_.seed(seed); }

    bool ShowBanner() override { return true; }
    void HideBanner() override {}
    bool IsInterstitialAvailable() override { return true; }
    bool isCheckTimeShowInter() override { return Now() - lastInterstitial_ >= settings.minGapSeconds; }
    bool ShowIntersitial(engine::CallbackListPtr onCloseEvent) override {
        ++interstitialRequests;
        if (showing_ || !isCheckTimeShowInter() || !Fill(settings.interstitialFill)) {
            engine::InvokeIfAny(onCloseEvent);
            return false;
        }
        ++interstitialsShown;
        lastInterstitial_ = Now();
        Begin(std::move(onCloseEvent));
        return true;
    }
    bool ShowRewarded(engine::CallbackListPtr onCompletedEvent, engine::CallbackListPtr onCloseEvent) override {
        ++rewardedRequests;
        if (showing_ || !Fill(settings.rewardedFill)) {
            engine::InvokeIfAny(onCloseEvent);
            return false;
        }
        ++rewardedShown;
        Begin(std::move(onCompletedEvent));
        return true;
    }
    bool Showing() const { return showing_; }

protected:
    void Update() override {
        if (!showing_ || --framesLeft_ > 0) return;
        showing_ = false;
        engine::CallbackListPtr list = std::move(pending_);
        pending_.reset();
        engine::InvokeIfAny(list);
    }

private:
    bool Fill(double rate) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < rate; }
    void Begin(engine::CallbackListPtr list) {
        pending_ = std::move(list);
        showing_ = true;
        framesLeft_ = settings.framesOnScreen;
    }

    double Now() const { return GetEngine().Time().time; }

    std::mt19937_64 rng_{1};
    double lastInterstitial_ = -1e9;
    engine::CallbackListPtr pending_;
    bool showing_ = false;
    int framesLeft_ = 0;
};

}  // namespace sim
