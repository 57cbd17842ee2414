#pragma once
// An ad controller on a harness, driving a scripted network (or the demo one), with a switch
// for the network's reachability.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/callback_list.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "platform/headless/harness.h"
#include "ports/reachability.h"
#include "services/admob_controller.h"
#include "tests/support/scripted_ad_sdk.h"

namespace ads_test {

using engine::headless::Harness;
using heptad::testing::ScriptedAdSdk;
using KorvanMobileAds::AdmobController;

class OnlineSwitch final : public KorvanMobileAds::Reachability {
public:
    std::atomic<bool> online{true};
    bool IsReachable() override { return online.load(); }
};

// A callback list that counts its runs.
struct Probe {
    int runs = 0;
    engine::CallbackListPtr list = engine::MakeCallbacks([this] { ++runs; });
};

class AdsTest : public ::testing::Test {
protected:
    Harness h;
    OnlineSwitch net;
    KorvanMobileAds::ScopedService<KorvanMobileAds::Reachability> reach{&net};
    std::shared_ptr<ScriptedAdSdk> sdk = std::make_shared<ScriptedAdSdk>();
    AdmobController* ads = nullptr;

    // The controller, started (its first frame has run InitializeAds).
    void Create(const std::function<void(AdmobController&)>& configure = {}) {
        sdk->clock = [this] { return h.Time().time; };
        engine::Object& o = h.GetEngine().CreateObject("Ads");
        ads = &o.AddComponent<AdmobController>();
        ads->sdk = sdk;
        if (configure) configure(*ads);
        h.Step();
    }
    // Initialization reported, and the frame that follows it up.
    void Ready(const std::function<void(AdmobController&)>& configure = {}) {
        Create(configure);
        sdk->CompleteInit();
        h.Step();
    }
    void LoadedInterstitial() {
        sdk->Interstitial()->DeliverLoaded();
        h.Step();
    }
    void LoadedRewarded() {
        sdk->Rewarded()->DeliverLoaded();
        h.Step();
    }
    // Steps frames (sleeping a little between them, for a network on its own clock) until pred
    // holds or the real-time limit passes.
    bool StepUntil(const std::function<bool()>& pred, double realSeconds = 5.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            h.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

}  // namespace ads_test
