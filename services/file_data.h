#pragma once
// The remote advertising configuration: one JSON object whose member names are the field
// names below, exactly. The same record is the in-memory configuration and the document
// format (the remote value under "mobile_ads_android" and the local resource "jsonData").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KorvanMobileAds {

// Ad unit ids by country. Carried in the document, but nothing selects by country: the ad
// controller keeps its own ids.
struct Country {
    std::string code;
    std::string banner;
    std::string inter;
    std::string reward;
    std::string native;

    bool operator==(const Country&) const = default;
};

struct FileData {
    int levelAllowAds = 0;
    int interstitialGapSeconds = 0;  // seconds between interstitials
    int checkInternet = 0;           // 1 turns the connectivity gate on; anything else off
    int firstTime = 0;               // 1 lets a run's first interstitial skip the gap
    int enableCrossPromotion = 0;
    std::string iconUrl;
    int menuShowIcon = 0;
    int endgameShowIcon = 0;
    std::string bannerUrl;
    int settingShowBanner = 0;
    int endgameShowBanner = 0;
    std::string videoUrl;         // "-"-separated addresses (see CrossPromotionController::SetUrl)
    std::string videoUrlEndGame;  // kept, not used
    int startShowVideo = 0;
    int endgameShowVideo = 0;
    std::string androidApp;  // "-"-separated store links, one per video
    std::string iosApp;      // kept, not passed on here
    std::vector<Country> countries;
    // VAST tag addresses per unit; empty: the unit keeps the command line's tag, or the demo network.
    std::string vastInterstitialTag;
    std::string vastRewardedTag;
    std::string vastRewardedInterstitialTag;
    std::string vastBannerTag;

    bool operator==(const FileData&) const = default;

    // Reads a document. A member that is missing keeps its default and an unknown member is
    // ignored; a document that is not a JSON object, or a member of the wrong type (an
    // integer member must be a whole number that fits 32 bits), gives none and `error` says
    // what was wrong.
    static std::optional<FileData> Parse(std::string_view text, std::string& error);
};

}  // namespace KorvanMobileAds
