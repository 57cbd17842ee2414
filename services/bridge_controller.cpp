/*
 * Forwards the game's requests for ads, rating, outside pages and analytics to whichever services
 * are registered at the moment of the call. Each forwarding method looks its service up afresh and
 * tests for null, so services can come and go without this class holding a stale pointer. Without
 * a service the call ends in a log line, and the caller's callback lists still run, so game flow
 * that waits on them goes on. The internet check switch and the rating mark live in the engine's
 * preferences, not in members.
 */
#include "services/bridge_controller.h"

#include <utility>

#include "engine/engine.h"
#include "engine/log.h"
#include "services/ad_service.h"
#include "services/analytics_service.h"
#include "services/community_service.h"

namespace Korvan::Bridge {

namespace {
// Keys into the stored preferences: changing the text orphans values already saved on a device,
// and the internet check would then read as on again.
constexpr const char* kCheckInternetKey = "IsCheckInternetEnable";
constexpr const char* kRateKey = "Rate";

using KorvanMobileAds::AdService;
using KorvanMobileAds::AdServices;
using KorvanMobileAds::AnalyticsParameter;
using KorvanMobileAds::AnalyticsServices;
using KorvanMobileAds::CommunityService;
using KorvanMobileAds::CommunityServices;

// The caller's lists still have to run as if the request had been answered, so a missing
// controller is worth one line in the log and nothing more.
AdService* Ads(const char* what) {
    AdService* ads = AdServices::Get();
    if (!ads) engine::LogDebug(std::string("=====No ad controller: ") + what + "=====");
    return ads;
}

// Null is a normal result here, so callers test the pointer before use; `what` only completes the
// log line.
CommunityService* Community(const char* what) {
    CommunityService* community = CommunityServices::Get();
    if (!community) engine::LogDebug(std::string("=====No community controller: ") + what + "=====");
    return community;
}
}  // namespace

BridgeController* BridgeController::instance() { return instance_.get(); }

void BridgeController::Awake() {
    // A copy that loses the claim leaves here, so any setup added to this method belongs below
    // this line.
    if (!instance_.Claim(*this, SurvivesLoads::kYes)) return;
}

// Only a stored 1 counts as on: an absent key takes the default 1 and reads true, while 0 or 2
// reads false.
bool BridgeController::IsCheckInternetEnable() const { return GetEngine().Prefs().GetInt(kCheckInternetKey, 1) == 1; }

// Storing false still creates the key, so HasCheckInternetSetting() is true after either value.
void BridgeController::SetIsCheckInternetEnable(bool value) {
    GetEngine().Prefs().SetInt(kCheckInternetKey, value ? 1 : 0);
}

bool BridgeController::HasCheckInternetSetting() const { return GetEngine().Prefs().HasKey(kCheckInternetKey); }

// ---------------------------------------------------------------- advertising

void BridgeController::ShowBannerAd() {
    engine::LogDebug("hien quang cao banner khong  True");
    engine::LogDebug("=====Banner Show success!=====");
    if (AdService* ads = Ads("banner not shown")) ads->ShowBanner();
}

void BridgeController::HideBannerAD() {
    engine::LogDebug("=====Banner Hide success!=====");
    if (AdService* ads = Ads("banner not hidden")) ads->HideBanner();
}

bool BridgeController::ShowInterstitialAd(engine::CallbackListPtr onClosed) {
    engine::LogDebug("=====Intersitial Show success!=====");
    // The list is moved only on the path that returns, so the fallback below still holds it
    // intact.
    if (AdService* ads = Ads("interstitial not shown")) return ads->ShowInterstitial(std::move(onClosed));
    // As with an interstitial that has not loaded: the caller goes on at once.
    engine::InvokeIfAny(onClosed);
    // The close list has already run by now, so a caller that ran it again on false would continue
    // twice.
    return false;
}

bool BridgeController::ShowRewardedAd(engine::CallbackListPtr onRewarded, engine::CallbackListPtr onClosed) {
    engine::LogDebug("=====Rewarded Show success!=====");
    // Both lists go to the service together; without one, onRewarded is dropped unrun and the
    // player gets no reward.
    if (AdService* ads = Ads("rewarded ad not shown"))
        return ads->ShowRewarded(std::move(onRewarded), std::move(onClosed));
    // As with a rewarded ad that is not ready: no reward, only the close list.
    engine::InvokeIfAny(onClosed);
    return false;
}

bool BridgeController::CheckShowInter() {
    // Asks the locator directly instead of through Ads(), so a mere query logs nothing when no
    // service exists; that case reads as false.
    AdService* ads = AdServices::Get();
    return ads && ads->IsInterstitialAvailable() && ads->InterstitialGapPassed();
}

// ---------------------------------------------------------------- rating, sharing, pages

void BridgeController::RateGame(engine::CallbackListPtr onRateRewarded) {
    engine::LogDebug("=====Rate Success=====");
    // Runs before the stored mark is tested, so the list is invoked on every call, even when the
    // review flow is skipped.
    engine::InvokeIfAny(onRateRewarded);
    // An absent key reads as 0 and lets the review flow start; only a stored 1 stops it.
    if (GetEngine().Prefs().GetInt(kRateKey, 0) == 1) return;
    if (CommunityService* c = Community("review flow not started")) c->RateGame();
}

void BridgeController::ShareGame(engine::CallbackListPtr onShareRewarded) {
    engine::LogDebug("=====Share Success=====");
    // The list is all that happens here: no service is asked to share anything.
    engine::InvokeIfAny(onShareRewarded);
}

void BridgeController::ShowFacebook(engine::CallbackListPtr onOpenFBRewarded) {
    engine::LogDebug("=====Show Facebook Success=====");
    engine::InvokeIfAny(onOpenFBRewarded);
    if (CommunityService* c = Community("social page not opened")) c->OpenFacebook();
}

void BridgeController::ShowInstagram(engine::CallbackListPtr onInstaRewarded) {
    engine::LogDebug("=====Show Instagram Success=====");
    engine::InvokeIfAny(onInstaRewarded);
    if (CommunityService* c = Community("photo page not opened")) c->OpenInstagram();
}

void BridgeController::ShowTwitter(engine::CallbackListPtr onTwitterRewarded) {
    engine::LogDebug("=====Show Twitter Success=====");
    engine::InvokeIfAny(onTwitterRewarded);
}

void BridgeController::Moregames() {
    engine::LogDebug("=====Show Moregames success!=====");
    if (CommunityService* c = Community("store page not opened")) c->OpenMoreGames();
}

void BridgeController::ShowWebsite() { engine::LogDebug("=====Show Website success!====="); }

void BridgeController::ShowLeaderBoard() { engine::LogDebug("=====Show Leaderboard success!====="); }

void BridgeController::PublishHighScore(int score) {
    engine::LogDebug("=====Publish Score:" + std::to_string(score) + "Success=====");
}

void BridgeController::CheckTutComplete(bool /*value*/) { engine::LogDebug("=====Tuturial success!====="); }

// ---------------------------------------------------------------- analytics

std::vector<AnalyticsParameter> BridgeController::ConvertParameters(const std::vector<Parameter>& parameters) {
    std::vector<AnalyticsParameter> out;
    out.reserve(parameters.size());
    for (const Parameter& p : parameters) {
        // The first field holding a value wins, so a parameter with both text and a number sends
        // just the text. With empty text, int_value -1 and float_value 2.5, the first two tests
        // fail and 2.5 goes out as a double. An int_value of 0 is a real value and is sent, but a
        // genuine -1 cannot be told from "no value" and is left out.
        if (!p.string_value.empty())
            out.push_back({p.key, p.string_value});
        else if (p.int_value != -1)
            out.push_back({p.key, static_cast<std::int64_t>(p.int_value)});
        else if (p.float_value != -1.f)
            out.push_back({p.key, static_cast<double>(p.float_value)});
        // otherwise it carries no value and stays out of the event
    }
    return out;
}

void BridgeController::TrackingDataGame(const std::string& index) {
    if (auto* analytics = AnalyticsServices::Get())
        analytics->LogEvent(index);
    else
        engine::LogDebug("=====Analytics event " + index + " (no analytics service)=====");
}

void BridgeController::TrackingDataGame(const std::string& eventName, const std::vector<Parameter>& parameterTracking) {
    engine::LogDebug("=====TrackingDataGame success!=====");
    // Converted before the lookup because both branches use it: the log line shows the same
    // parameters the service would have received.
    const std::vector<AnalyticsParameter> converted = ConvertParameters(parameterTracking);
    if (auto* analytics = AnalyticsServices::Get())
        analytics->LogEvent(eventName, converted);
    else
        engine::LogDebug("=====Analytics event " + KorvanMobileAds::DescribeEvent(eventName, converted) +
                         " (no analytics service)=====");
}

void BridgeController::UserPropertyData(const std::string& properties, const std::string& value) {
    // The flag starts false, and until it is set properties are dropped without a log line or a
    // queue; events are not held back by it. The acquire load means that a thread setting it with
    // a release store also makes its earlier writes visible here.
    if (!isCheckService.load(std::memory_order_acquire)) return;
    if (auto* analytics = AnalyticsServices::Get())
        analytics->SetUserProperty(properties, value);
    else
        engine::LogDebug("=====Analytics user property " + properties + " (no analytics service)=====");
}

}  // namespace Korvan::Bridge
