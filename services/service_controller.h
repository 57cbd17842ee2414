#pragma once
// The root of the service layer. One hub lives for the whole run on an object that survives
// scene loads, with the ad controller and the community controllers on it or below it. At
// start it checks the remote-configuration service, records the app-open event, fetches the
// advertising configuration once and applies it (or the local document "jsonData", when the
// served value cannot be read) to the ad controller, the bridge and cross promotion. A fetch
// that fails applies nothing: the values earlier runs stored stay in force, and only a device
// that never had a configuration takes the local document then. Without an address the local
// document applies at the hub's first frame, before the game scene starts. A second hub brought
// by a later scene destroys itself when it is created.
//
// Threads: the service's completions run on its worker thread (in the browser, on the page's
// event loop between frames: the same hand-over, so the hub cannot tell). There the hub only
// stores the dependency status, records the app-open event, starts the fetch, reads and parses
// the document and raises atomic hand-over flags (release); the frame step picks them up
// (acquire) and does everything that touches components or preferences.
#include <atomic>
#include <memory>
#include <string>

#include "engine/component.h"
#include "engine/handle.h"
#include "services/file_data.h"
#include "services/remote_config_client.h"
#include "services/remote_config_service.h"
#include "shell/singleton.h"

namespace KorvanMobileAds {

class AdmobController;
class CommunityController;
class FacebookController;

class ServiceController final : public engine::Component {
public:
    static ServiceController* instance();

    // Written by the worker before isloadDataComplete is raised; read by the frame loop after.
    FileData s3Data;
    std::string remoteConfigString = "mobile_ads_android";
    std::atomic<bool> isloadDataComplete{false};
    std::atomic<DependencyStatus> dependencyStatus{DependencyStatus::UnavailableOther};
    int levelAllowADS = 0;

    // Where the configuration comes from and where analytics go. Defaults to the address in
    // HEPTAD_CONFIG_URL and the engine's data folder; a scene (or a test) may set it after
    // adding the hub and before the hub wakes (scene build, or an inactive object).
    RemoteConfigSettings settings = RemoteConfigSettings::FromEnvironment();

    // Each searches the hub's object and everything below it, anew on every call.
    AdmobController* Admob() const;
    CommunityController* Community() const;
    FacebookController* Facebook() const;

    // The service this hub talks to; none before the hub has woken.
    RemoteConfigClient* Service() const { return service_.get(); }

    std::shared_ptr<FetchTask> FetchDataAsync();
    void FetchComplete(const FetchTask& fetchTask);
    void GetData();
    void LoadJsonLocal(const std::string& fileName);
    void SetUpAds(const FileData& model);

    ServiceController() = default;
    ~ServiceController() override;
    ServiceController(const ServiceController&) = delete;
    ServiceController& operator=(const ServiceController&) = delete;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    // The configuration's VAST tags to the VAST network, when that is what the ads run on.
    void ApplyVastTags(const FileData& model);
    void InstallProviders();
    void StopService();

    static inline FirstOneWins<ServiceController> instance_;
    std::unique_ptr<RemoteConfigClient> service_;
    AnalyticsService* analytics_ = nullptr;  // resolved on the frame loop at wake-up
    std::atomic<bool> fetchStarted_{false};
    // Hand-overs from the worker besides isloadDataComplete.
    std::atomic<bool> fetchFailed_{false};
    std::atomic<bool> fallbackRequested_{false};
    std::atomic<bool> remoteValueRead_{false};
    bool bridgeTold_ = false;
    bool localApplied_ = false;  // "jsonData" is in force for this run
};

}  // namespace KorvanMobileAds
