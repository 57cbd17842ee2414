/*
 * Opens outside pages through the platform's link opener and starts the store review routine. The
 * addresses come from settings, except the store page, which Start builds once into url_; without
 * an opener or a RateController a request ends in a log line.
 */
#include "services/community_controller.h"

#include "engine/log.h"
#include "ports/link_opener.h"
#include "services/rate_controller.h"

namespace KorvanMobileAds {

std::string FillTemplate(const std::string& pattern, const std::string& value) {
    static constexpr std::string_view kPlaceholder = "{0}";
    std::string out;
    std::size_t from = 0;
    // The search goes on in pattern behind the placeholder, so a "{0}" inside value is not filled
    // again: "a{0}b{0}" with "X" gives "aXbX".
    for (std::size_t at = pattern.find(kPlaceholder); at != std::string::npos; at = pattern.find(kPlaceholder, from)) {
        out.append(pattern, from, at - from);
        out += value;
        from = at + kPlaceholder.size();
    }
    out.append(pattern, from, std::string::npos);
    return out;
}

void CommunityController::Start() { url_ = FillTemplate(settings.RatingURLAndroid, settings.applicationIdentifier); }

void CommunityController::RateGame() {
    RateController* rate = RateController::instance();
    if (!rate) {
        engine::LogLine("CommunityController: no RateController; the store review flow is not started");
        return;
    }
    // Started on the RateController, so the routine belongs to that component and not to this one.
    rate->StartRoutine(rate->OpenRateGameAPI());
}

void CommunityController::OpenFacebook() { Open(settings.urlFacebook); }

void CommunityController::OpenInstagram() { Open(settings.urlInstagram); }

void CommunityController::OpenMoreGames() { Open(settings.urlMoregames); }

void CommunityController::ShareGame() {}

void CommunityController::OpenStoreGame() { Open(url_); }

void CommunityController::VisitGame() { Open(settings.urlWebsite); }

void CommunityController::Open(const std::string& address) {
    LinkOpener* opener = LinkOpeners::Get();
    if (!opener) {
        engine::LogLine("CommunityController: no link opener; \"" + address + "\" is not opened");
        return;
    }
    opener->Open(address);
}

}  // namespace KorvanMobileAds
