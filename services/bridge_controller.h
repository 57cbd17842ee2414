#pragma once
// The game's one door to the service layer: advertisements, rating, pages and analytics.
// It lives for the whole run on an object that survives scene loads; a second copy brought
// by a later scene destroys itself when it is created.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/callback_list.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/object.h"
#include "services/analytics_service.h"
#include "shell/singleton.h"

namespace Korvan::Bridge {

// One parameter of an analytics event; -1 (and "") mean "no value".
struct Parameter {
    std::string key;
    std::string string_value;
    int int_value = -1;
    float float_value = -1.f;

    Parameter() = default;
    Parameter(std::string k, std::string value) : key(std::move(k)), string_value(std::move(value)) {}
    Parameter(std::string k, int value) : key(std::move(k)), int_value(value) {}
    Parameter(std::string k, float value) : key(std::move(k)), float_value(value) {}
};

class BridgeController final : public engine::Component {
public:
    static BridgeController* instance();

    std::function<void()> ACTION_SHOW_NATIVE;
    std::function<void()> ACTION_HIDE_NATIVE;
    std::function<void(int)> ACTION_LOAD_NATIVE;
    std::atomic<bool> isCheckService{false};
    int coinStart = 100;

    // Preference "IsCheckInternetEnable": 1 is on; absent reads as on.
    bool IsCheckInternetEnable() const;
    void SetIsCheckInternetEnable(bool value);
    // A configuration has set the switch on this device (in this run or an earlier one).
    bool HasCheckInternetSetting() const;

    // --- advertising
    void ShowBannerAd();
    void HideBannerAD();
    bool ShowInterstitialAd(engine::CallbackListPtr onClosed);
    bool ShowRewardedAd(engine::CallbackListPtr onRewarded, engine::CallbackListPtr onClosed);
    bool CheckShowInter();

    // --- rating, sharing, pages
    void RateGame(engine::CallbackListPtr onRateRewarded);
    void ShareGame(engine::CallbackListPtr onShareRewarded);
    void ShowFacebook(engine::CallbackListPtr onOpenFBRewarded);
    void ShowInstagram(engine::CallbackListPtr onInstaRewarded);
    void ShowTwitter(engine::CallbackListPtr onTwitterRewarded);
    void Moregames();
    void ShowWebsite();
    void ShowLeaderBoard();
    void PublishHighScore(int score);
    void CheckTutComplete(bool value);

    // --- analytics
    void TrackingDataGame(const std::string& index);
    void TrackingDataGame(const std::string& eventName, const std::vector<Parameter>& parameterTracking);
    void UserPropertyData(const std::string& properties, const std::string& value);

    // The event parameters as the analytics service takes them: text, then integer, then
    // float; a parameter with no value is left out, the order is kept.
    static std::vector<KorvanMobileAds::AnalyticsParameter> ConvertParameters(const std::vector<Parameter>& parameters);

protected:
    void Awake() override;

private:
    static inline FirstOneWins<BridgeController> instance_;
};

}  // namespace Korvan::Bridge
