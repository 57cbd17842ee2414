#pragma once
// An ad controller for the progression tests: its rewarded ad pays out at once or is not ready,
// and its interstitial closes at once or stays on screen until the test closes it.
#include "engine/callback_list.h"
#include "services/ad_service.h"

class FakeAds final : public KorvanMobileAds::AdService {
public:
    bool rewardReady = true;
    bool holdInterstitial = false;
    int rewardedRequests = 0;
    int interstitialRequests = 0;
    engine::CallbackListPtr openInterstitial;  // the close list of a held interstitial

    bool ShowBanner() override { return false; }
    void HideBanner() override {}
    bool IsInterstitialAvailable() override { return true; }
    bool InterstitialGapPassed() override { return true; }
    bool ShowInterstitial(engine::CallbackListPtr onClose) override {
        ++interstitialRequests;
        if (holdInterstitial) {
            openInterstitial = std::move(onClose);
            return true;
        }
        engine::InvokeIfAny(onClose);
        return false;
    }
    bool ShowRewarded(engine::CallbackListPtr onCompleted, engine::CallbackListPtr onClose) override {
        ++rewardedRequests;
        if (!rewardReady) {
            engine::InvokeIfAny(onClose);
            return false;
        }
        engine::InvokeIfAny(onCompleted);
        return true;
    }
    void CloseInterstitial() {
        auto list = std::move(openInterstitial);
        engine::InvokeIfAny(list);
    }
};
