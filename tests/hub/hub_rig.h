#pragma once
// The service layer as the first scene sets it up (bridge, cross promotion, and the hub with
// its ad and community controllers below it), pointed at a configuration server on loopback
// and at a data folder of its own.
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "../support/loopback_http_server.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "platform/desktop/curl_web_client.h"
#include "platform/desktop/file_prefs.h"
#include "platform/headless/harness.h"
#include "ports/service_locator.h"
#include "ports/web_client.h"
#include "services/admob_controller.h"
#include "services/bridge_controller.h"
#include "services/community_controller.h"
#include "services/cross_promotion_controller.h"
#include "services/service_controller.h"
#include "tests/support/temp_folder.h"

namespace heptad::testing {

// Builds the hub like a scene does: its settings are set before it wakes.
inline KorvanMobileAds::ServiceController& AddHub(engine::Engine& e,
                                                  const KorvanMobileAds::RemoteConfigSettings& settings,
                                                  const char* name = "ServiceController") {
    engine::Object& o = e.CreateObject(name);
    o.SetActive(false);
    auto& hub = o.AddComponent<KorvanMobileAds::ServiceController>();
    hub.settings = settings;
    // The ad controller without ad unit ids loads nothing: only its timing is under test here.
    auto& admob = e.CreateObject("AdmobController", &o).AddComponent<KorvanMobileAds::AdmobController>();
    admob.bannerId.clear();
    admob.interstitialId.clear();
    admob.rewardedVideoId.clear();
    e.CreateObject("CommunityController", &o).AddComponent<KorvanMobileAds::CommunityController>();
    o.SetActive(true);
    return hub;
}

struct HubRig {
    LoopbackHttpServer server;  // first: it outlives the hub's worker
    platform::desktop::CurlWebClient curl;
    KorvanMobileAds::ScopedService<KorvanMobileAds::WebClient> web{&curl};
    TempFolder data{"heptad-hub"};
    KorvanMobileAds::RemoteConfigSettings settings;
    std::unique_ptr<engine::headless::Harness> h = std::make_unique<engine::headless::Harness>();
    engine::Ref<KorvanMobileAds::ServiceController> hub;

    HubRig() {
        settings.url = server.Url("/config");
        settings.dataFolder = data.path();
        settings.timeoutSeconds = 2.0;
    }
    // A launch on a device whose preferences live in `prefsFile`, as the desktop keeps them:
    // rigs made one after another on the same file are consecutive runs of the app.
    explicit HubRig(const std::filesystem::path& prefsFile) : HubRig() {
        engine::headless::HarnessOptions options;
        options.prefs = std::make_unique<engine::PrefStore>(platform::desktop::MakeFilePrefs(prefsFile));
        h.reset();  // one engine at a time: the default one goes before this launch's is made
        h = std::make_unique<engine::headless::Harness>(std::move(options));
    }
    ~HubRig() { h.reset(); }  // the hub's worker stops before the server does

    engine::Engine& E() { return h->GetEngine(); }
    engine::LogCapture& Log() { return h->Log(); }

    // The rest of the first scene, then the hub.
    KorvanMobileAds::ServiceController& Start() {
        E().CreateObject("BridgeController").AddComponent<Korvan::Bridge::BridgeController>();
        E().CreateObject("CrossPromotionController").AddComponent<Korvan::CrossPromotion::CrossPromotionController>();
        hub = &AddHub(E(), settings);
        return *hub;
    }

    // Steps frames (with a little real time for the worker) until `done` holds or a few
    // seconds of real time have gone by.
    bool StepUntil(const std::function<bool()>& done, double seconds = 8.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            h->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // The configuration flow of this run has come to its end: the client has nothing left to
    // do, the ad controller has started, and the frame loop has picked up what they handed
    // over. Only then is the log read: other threads write to it until that point.
    bool Settled() {
        const bool quiet = StepUntil([this] {
            auto* h = hub.get();
            if (!h || !h->Service()) return true;
            auto* client = h->Service();
            auto* admob = h->Admob();
            return client->Idle() && (!admob || admob->initialized.load());
        });
        h->Step(3);
        return quiet;
    }
};

}  // namespace heptad::testing
