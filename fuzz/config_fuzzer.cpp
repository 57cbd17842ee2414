// The remote advertising configuration from the wire to the services it sets up. Each input
// is the body of the configuration server's answer: the remote-configuration client reads it
// into values, the hub's document under "mobile_ads_android" is parsed into a FileData, and
// the hub applies it to the ad controller, the bridge and cross promotion, whose promotion
// addresses are then used as the game uses them (video of the day, its cache file name, the
// store link opened on a tap). The service layer is built once, as the first scene builds
// it, on the headless engine; every input is one frame.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "platform/headless/harness.h"
#include "ports/link_opener.h"
#include "ports/web_client.h"
#include "services/admob_controller.h"
#include "services/bridge_controller.h"
#include "services/community_controller.h"
#include "services/cross_promotion_controller.h"
#include "services/file_data.h"
#include "services/remote_config_client.h"
#include "services/service_controller.h"

namespace {

using KorvanMobileAds::FileData;
using KorvanMobileAds::WebRequest;
using KorvanMobileAds::WebResponse;

// The configuration server: answers every request with the input.
class InputServer final : public KorvanMobileAds::WebClient {
public:
    std::string body;
    WebResponse Get(const WebRequest&) override {
        WebResponse r;
        r.transportOk = true;
        r.status = 200;
        r.body = body;
        return r;
    }
};

struct Services {
    engine::headless::Harness h;
    InputServer server;
    std::unique_ptr<KorvanMobileAds::RemoteConfigClient> client;
    KorvanMobileAds::ServiceController* hub = nullptr;
    Korvan::Bridge::BridgeController* bridge = nullptr;
    Korvan::CrossPromotion::CrossPromotionController* cross = nullptr;

    Services() {
        engine::Engine& e = h.GetEngine();
        bridge = &e.CreateObject("BridgeController").AddComponent<Korvan::Bridge::BridgeController>();
        cross = &e.CreateObject("CrossPromotionController")
                     .AddComponent<Korvan::CrossPromotion::CrossPromotionController>();
        engine::Object& o = e.CreateObject("ServiceController");
        o.SetActive(false);
        hub = &o.AddComponent<KorvanMobileAds::ServiceController>();
        hub->settings = KorvanMobileAds::RemoteConfigSettings{};  // no address: the hub fetches nothing itself
        auto& admob = e.CreateObject("AdmobController", &o).AddComponent<KorvanMobileAds::AdmobController>();
        admob.bannerId.clear();
        admob.interstitialId.clear();
        admob.rewardedVideoId.clear();
        e.CreateObject("CommunityController", &o).AddComponent<KorvanMobileAds::CommunityController>();
        o.SetActive(true);
        h.Step(2);

        KorvanMobileAds::RemoteConfigSettings settings;
        settings.url = "http://config.invalid/config";
        client = std::make_unique<KorvanMobileAds::RemoteConfigClient>(settings, &server);
    }

    // The value stored under the hub's key, as the client reads it from the answer.
    std::optional<std::string> Fetch(const std::string& answer) {
        server.body = answer;
        std::promise<bool> fetched;
        client->Fetch(std::chrono::seconds(0),
                      [&](const KorvanMobileAds::FetchTask& task) { fetched.set_value(task.IsCompleted()); });
        if (!fetched.get_future().get()) return std::nullopt;
        std::promise<void> activated;
        client->Activate([&](bool) { activated.set_value(); });
        activated.get_future().get();
        return client->GetValue(hub->remoteConfigString);
    }
};

Services* g_services = nullptr;

// What a cache file name may never be: empty, a folder step, or a path.
void CheckCacheName(const std::string& url) {
    const std::string name = Korvan::CrossPromotion::CachedVideoFileName(url);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos || name.front() == '.')
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::SetLogToStderr(false);
    g_services = new Services();  // lives as long as the fuzzing process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Services& s = *g_services;
    // The stored rotation index may point anywhere, past the end of a shorter list included;
    // it is set from the input so that each input runs the same way every time.
    s.cross->SetindexVideoOnList(static_cast<int>(size % 5) - 1);
    const std::optional<std::string> value = s.Fetch(std::string(reinterpret_cast<const char*>(data), size));
    if (value && !value->empty()) {
        std::string error;
        if (std::optional<FileData> parsed = FileData::Parse(*value, error)) {
            s.hub->s3Data = *parsed;
            s.hub->SetUpAds(s.hub->s3Data);
            const FileData& d = s.hub->s3Data;
            // What the hub promised to hand on.
            if (s.hub->levelAllowADS != d.levelAllowAds) std::abort();
            if (s.bridge->IsCheckInternetEnable() != (d.checkInternet == 1)) std::abort();
            if (s.cross->EnableCrossPromotion != (d.enableCrossPromotion == 1)) std::abort();
            if (s.cross->EnableVideoOnEndgame() != d.endgameShowVideo) std::abort();

            // The promotion addresses as the game uses them, on two days.
            for (int day = 0; day < 2; ++day) {
                const std::string video = s.cross->GetVideoURL();
                CheckCacheName(video);
                (void)KorvanMobileAds::IsOpenableAddress(s.cross->AndroidAppPackage);
                s.cross->SetIndexVideoOnList();  // a tap may step past the end of the list
                s.cross->SetlastCheck(s.cross->lastCheck() - 1);
            }
            CheckCacheName(d.iconUrl);
        } else if (error.empty()) {
            std::abort();  // a refused document always says why
        }
    }
    // The lists only ever grow within a run; each input starts a fresh one.
    s.cross->videoURLList.clear();
    s.cross->AndroidAppPackageList.clear();
    s.cross->videoURL.clear();
    s.cross->AndroidAppPackage.clear();
    s.h.Step();
    s.h.Log().Clear();
    return 0;
}
