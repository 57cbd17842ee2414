/*
 * Implements both service interfaces by writing down what was called and doing nothing else, so a
 * test can run code that uses them and then read the public fields. Entries keep call order.
 * Nothing is locked, so calls and reads have to come from one thread or be ordered by the test.
 */
#pragma once
// Recording stand-ins for the analytics service and the community controller, installed for
// one scope with KorvanMobileAds::ScopedService:
//
//     RecordingAnalytics analytics;
//     KorvanMobileAds::ScopedService<KorvanMobileAds::AnalyticsService> use(&analytics);
#include <string>
#include <utility>
#include <vector>

#include "services/analytics_service.h"
#include "services/community_service.h"

namespace heptad::testing {

class RecordingAnalytics final : public KorvanMobileAds::AnalyticsService {
public:
    struct Event {
        std::string name;
        std::vector<KorvanMobileAds::AnalyticsParameter> parameters;
        // Tells the two LogEvent overloads apart: a call with an empty parameter list stores true
        // here, a call with the name alone stores false, though parameters is empty in both.
        bool withParameters = false;
    };
    std::vector<Event> events;
    std::vector<std::pair<std::string, std::string>> userProperties;
    int appOpens = 0;

    void LogEvent(const std::string& name) override { events.push_back({name, {}, false}); }
    void LogEvent(const std::string& name, const std::vector<KorvanMobileAds::AnalyticsParameter>& p) override {
        events.push_back({name, p, true});
    }
    void SetUserProperty(const std::string& name, const std::string& value) override {
        userProperties.emplace_back(name, value);
    }
    void LogAppOpen() override { ++appOpens; }
};

class RecordingCommunity final : public KorvanMobileAds::CommunityService {
public:
    std::vector<std::string> calls;  // "RateGame", "OpenFacebook", ...

    void RateGame() override { calls.emplace_back("RateGame"); }
    void OpenFacebook() override { calls.emplace_back("OpenFacebook"); }
    void OpenInstagram() override { calls.emplace_back("OpenInstagram"); }
    void OpenMoreGames() override { calls.emplace_back("OpenMoreGames"); }
};

}  // namespace heptad::testing
