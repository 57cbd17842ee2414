#include "services/service_controller.h"

#include <chrono>
#include <optional>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/text_resources.h"
#include "ports/web_client.h"
#include "services/ad_service.h"
#include "services/admob_controller.h"
#include "services/bridge_controller.h"
#include "services/community_controller.h"
#include "services/community_service.h"
#include "services/cross_promotion_controller.h"
#include "services/facebook_controller.h"
#include "services/vast_ad_network.h"
#include "vast/vast_resolver.h"

namespace KorvanMobileAds {

namespace {

constexpr const char* kLocalDocument = "jsonData";

// The hub answers for a service only when nothing was installed before it: a provider put in
// place earlier (a test's stand-in, say) keeps answering, and the hub's own answer is the
// fallback. Each answer is searched anew, so a destroyed hub or controller answers none.
template <class Service, class Find>
void ProvideFromHub(engine::Ref<ServiceController> hub, Find find) {
    Locator<Service>::Provide([previous = Locator<Service>::Current(), hub, find]() -> Service* {
        if (previous)
            if (Service* s = previous()) return s;
        ServiceController* h = hub.get();
        return h ? find(*h) : nullptr;
    });
}

}  // namespace

ServiceController* ServiceController::instance() { return instance_.get(); }

ServiceController::~ServiceController() { StopService(); }

AdmobController* ServiceController::Admob() const { return GetObject().GetComponentInChildren<AdmobController>(); }

CommunityController* ServiceController::Community() const {
    return GetObject().GetComponentInChildren<CommunityController>();
}

FacebookController* ServiceController::Facebook() const {
    return GetObject().GetComponentInChildren<FacebookController>();
}

void ServiceController::Awake() {
    if (!instance_.Claim(*this, SurvivesLoads::kYes)) return;
    InstallProviders();

    WebClient* web = WebClients::Get();
    service_ = std::make_unique<RemoteConfigClient>(settings, web);
    analytics_ = AnalyticsServices::Get();  // the client unless a stand-in was installed first

    service_->CheckDependencies([this](DependencyStatus status) {
        dependencyStatus.store(status, std::memory_order_release);
        if (status != DependencyStatus::Available) {
            engine::LogLine(std::string("Could not resolve all remote configuration dependencies: ") +
                            DependencyStatusName(status));
            return;
        }
        if (analytics_) analytics_->LogAppOpen();
        FetchDataAsync();
    });
}

void ServiceController::InstallProviders() {
    const engine::Ref<ServiceController> self(this);
    ProvideFromHub<AdService>(self, [](ServiceController& h) -> AdService* { return h.Admob(); });
    ProvideFromHub<CommunityService>(self, [](ServiceController& h) -> CommunityService* { return h.Community(); });
    ProvideFromHub<AnalyticsService>(self, [](ServiceController& h) -> AnalyticsService* { return h.service_.get(); });
}

void ServiceController::Start() {
    GetEngine().targetFrameRate = 60;
    // With no address there is nothing to fetch: the app's own document is what this run goes
    // by, and it is in force before the game scene's first frame (the connectivity gate would
    // otherwise read a fresh install's absent switch as on and block).
    if (settings.url.empty()) {
        engine::LogLine("No configuration address: the local configuration applies");
        LoadJsonLocal(kLocalDocument);
    }
}

std::shared_ptr<FetchTask> ServiceController::FetchDataAsync() {
    if (!service_) return nullptr;
    if (fetchStarted_.exchange(true, std::memory_order_acq_rel)) {
        // The configuration is read once per run; later values wait for the next launch.
        engine::LogLine("Fetch already made in this run.");
        return nullptr;
    }
    engine::LogLine("Fetching data...");
    return service_->Fetch(std::chrono::seconds(0), [this](const FetchTask& task) { FetchComplete(task); });
}

void ServiceController::FetchComplete(const FetchTask& fetchTask) {
    if (fetchTask.IsCanceled())
        engine::LogLine("Fetch canceled.");
    else if (fetchTask.IsFaulted())
        engine::LogLine("Fetch encountered an error.");
    else if (fetchTask.IsCompleted())
        engine::LogLine("Fetch completed successfully!");

    const ConfigInfo info = service_->Info();
    switch (info.lastFetchStatus) {
        case LastFetchStatus::Success: service_->Activate([this](bool) { GetData(); }); break;
        case LastFetchStatus::Failure:
            switch (info.lastFetchFailureReason) {
                case FetchFailureReason::Throttled:
                    // The server has said when to ask again; until then the stored values stand.
                    engine::LogLine("Fetch throttled until " + DateTimeText(info.throttledEndTime));
                    break;
                case FetchFailureReason::Error:
                    // Unreachable, failing or garbled: the server said nothing about the
                    // studio's values, so what earlier runs applied stays in force (the frame
                    // step sees to a device that never had any).
                    engine::LogLine("Fetch failed for unknown reason");
                    if (!info.lastFetchError.empty()) engine::LogLine(info.lastFetchError);
                    fetchFailed_.store(true, std::memory_order_release);
                    break;
                case FetchFailureReason::Invalid: break;
            }
            break;
        case LastFetchStatus::Pending: engine::LogLine("Latest Fetch call still pending."); break;
    }
}

void ServiceController::GetData() {
    // The bridge is a component; the frame step passes this on to it (see Update).
    remoteValueRead_.store(true, std::memory_order_release);
    const std::optional<std::string> value = service_ ? service_->GetValue(remoteConfigString) : std::nullopt;
    std::string error;
    if (!value || value->empty()) {
        error = "No configuration stored under \"" + remoteConfigString + "\"";
    } else {
        engine::LogLine(*value);
        if (std::optional<FileData> parsed = FileData::Parse(*value, error)) {
            s3Data = std::move(*parsed);
            isloadDataComplete.store(true, std::memory_order_release);
            return;
        }
    }
    engine::LogLine(error);
    fallbackRequested_.store(true, std::memory_order_release);
}

void ServiceController::LoadJsonLocal(const std::string& fileName) {
    const std::optional<std::string> text = engine::LoadTextResource(fileName);
    if (!text) {
        // Nothing to apply: the values stored by earlier runs stay in force.
        engine::LogLine("The local configuration \"" + fileName + "\" is not in the app; nothing applied");
        return;
    }
    std::string error;
    std::optional<FileData> parsed = FileData::Parse(*text, error);
    if (!parsed) {
        engine::LogLine("The local configuration \"" + fileName + "\" cannot be read: " + error);
        return;
    }
    engine::LogLine("Applying the local configuration \"" + fileName + "\"");
    if (fileName == kLocalDocument) localApplied_ = true;
    s3Data = std::move(*parsed);
    SetUpAds(s3Data);
}

void ServiceController::SetUpAds(const FileData& model) {
    if (AdmobController* admob = Admob())
        admob->SetAdsData(static_cast<float>(model.interstitialGapSeconds), model.firstTime);
    else
        engine::LogLine("No ad controller under the service hub: interstitial timing not applied");
    ApplyVastTags(model);

    if (Korvan::Bridge::BridgeController* bridge = Korvan::Bridge::BridgeController::instance())
        bridge->SetIsCheckInternetEnable(model.checkInternet == 1);
    else
        engine::LogLine("No bridge: connectivity switch not applied");

    levelAllowADS = model.levelAllowAds;

    if (auto* cross = Korvan::CrossPromotion::CrossPromotionController::instance())
        cross->SetUrl(model.iconUrl, model.bannerUrl, model.videoUrl, model.androidApp, model.iosApp,
                      model.startShowVideo, model.endgameShowVideo, model.menuShowIcon, model.endgameShowIcon,
                      model.settingShowBanner, model.endgameShowBanner, model.enableCrossPromotion);
    else
        engine::LogLine("No cross-promotion controller: cross promotion not applied");
}

void ServiceController::ApplyVastTags(const FileData& model) {
    VastTags tags;
    const auto take = [](const char* name, const std::string& url, std::string& into) {
        if (url.empty()) return;
        if (!vast::IsFetchableUrl(url)) {
            engine::LogLine(std::string("Configuration: ") + name + " is not an http or https address; ignored");
            return;
        }
        into = url;
    };
    take("vastInterstitialTag", model.vastInterstitialTag, tags.interstitial);
    take("vastRewardedTag", model.vastRewardedTag, tags.rewarded);
    take("vastRewardedInterstitialTag", model.vastRewardedInterstitialTag, tags.rewardedInterstitial);
    take("vastBannerTag", model.vastBannerTag, tags.banner);
    AdmobController* admob = Admob();
    VastAdNetwork* vast = admob ? admob->VastNetwork() : nullptr;
    if (vast) {
        const std::string bannerBefore = vast->Tags().banner;
        vast->SetConfiguredTags(tags);
        // The strip was made before the configuration came: a banner tag it names (or no
        // longer names) takes effect now, not at the next launch.
        if (admob->bannerView && vast->Tags().banner != bannerBefore) admob->LoadBanner();
    } else if (!tags.interstitial.empty() || !tags.rewarded.empty() || !tags.rewardedInterstitial.empty())
        engine::LogLine("Configuration: this build's ad network takes no VAST tags; the demo network serves");
}

void ServiceController::Update() {
    if (!bridgeTold_ && remoteValueRead_.load(std::memory_order_acquire)) {
        if (auto* bridge = Korvan::Bridge::BridgeController::instance()) {
            bridge->isCheckService.store(true, std::memory_order_release);
            bridgeTold_ = true;
        }
    }
    if (fetchFailed_.exchange(false, std::memory_order_acq_rel)) {
        // A device that has never had a configuration would otherwise read the connectivity
        // switch's absent default (on) and keep an offline first-time player out, with the
        // ad controller's built-in gap: it goes by the shipped document, the studio's own
        // defaults, until a fetch succeeds. Everywhere else the stored values stand.
        auto* bridge = Korvan::Bridge::BridgeController::instance();
        if (bridge && !bridge->HasCheckInternetSetting())
            fallbackRequested_.store(true, std::memory_order_relaxed);
        else
            engine::LogLine("Configuration not fetched: the values applied in earlier runs stay in force");
    }
    if (fallbackRequested_.exchange(false, std::memory_order_acq_rel)) {
        // Applied once a run.
        if (localApplied_)
            engine::LogLine("The local configuration \"" + std::string(kLocalDocument) + "\" is already in force");
        else
            LoadJsonLocal(kLocalDocument);
    }
    if (isloadDataComplete.load(std::memory_order_acquire)) {
        isloadDataComplete.store(false, std::memory_order_relaxed);
        engine::LogLine("thanh cong roi");
        SetUpAds(s3Data);
    }
}

void ServiceController::OnDestroy() { StopService(); }

void ServiceController::StopService() {
    // No completion may run into a hub that is going away.
    if (service_) service_->Shutdown();
}

}  // namespace KorvanMobileAds
