#pragma once
// The community side of the service layer: opens the app's store page, the maker's social
// pages and more-games page for the player, and hands the store rating request to the review
// flow. Every request reaches it through the game bridge; pages go to the platform's link
// opener (ports/link_opener.h), so the game keeps running behind them.
#include <string>

#include "engine/component.h"
#include "services/community_service.h"

namespace KorvanMobileAds {

// Where the outside pages are. Defaults are this game's own pages; a build for another
// storefront or publisher changes them here, not in the code that opens them.
struct CommunitySettings {
    // Store page template of the other mobile platform; "{0}" takes iOSAppID. Unused on Android.
    std::string RatingURLIOS = "https://apps.apple.com/app/id{0}";
    // The Android store's details page of an app; "{0}" takes the application identifier.
    std::string RatingURLAndroid = "https://play.google.com/store/apps/details?id={0}";
    // The numeric store id on the other platform. Unused on Android.
    std::string iOSAppID = "";
    std::string urlFacebook = "https://www.facebook.com/korvangames";
    std::string urlInstagram = "https://www.instagram.com/korvangames";
    // No website yet: opening it hands an empty address to the link opener, which refuses it.
    std::string urlWebsite = "";
    // The maker's developer page in the Android store (all its apps).
    std::string urlMoregames = "https://play.google.com/store/apps/developer?id=Korvan+Games";
    // The running app's application identifier.
    std::string applicationIdentifier = "com.korvan.heptad";
    // The page the social share points at.
    std::string shareLink = "https://play.google.com/store/apps/details?id=com.korvan.heptad";
};

// Every "{0}" in `pattern` replaced by `value`, inserted verbatim (no escaping).
std::string FillTemplate(const std::string& pattern, const std::string& value);

class CommunityController final : public engine::Component, public CommunityService {
public:
    CommunitySettings settings;

    // Starts the store review routine on RateController::instance().
    void RateGame() override;
    void OpenFacebook() override;
    void OpenInstagram() override;
    void OpenMoreGames() override;
    // Sharing goes nowhere in this game.
    void ShareGame();
    // The app's own store page (built on the first frame).
    void OpenStoreGame();
    void VisitGame();

    // This app's store page; empty until the first frame.
    const std::string& url() const { return url_; }

protected:
    void Start() override;

private:
    static void Open(const std::string& address);

    std::string url_;
};

}  // namespace KorvanMobileAds
