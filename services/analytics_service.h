#pragma once
// The analytics side of the remote-configuration and analytics service: events by name, with
// or without typed parameters, and user properties. The real client installs itself through
// AnalyticsServices; with none installed the bridge only logs what it would have recorded.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "ports/service_locator.h"

namespace KorvanMobileAds {

// One typed event parameter as the service takes it.
struct AnalyticsParameter {
    std::string name;
    std::variant<std::string, std::int64_t, double> value;

    bool operator==(const AnalyticsParameter&) const = default;
};

class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;

    virtual void LogEvent(const std::string& name) = 0;
    virtual void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) = 0;
    virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
    // The service's own predefined app-open event.
    virtual void LogAppOpen() = 0;
};

using AnalyticsServices = Locator<AnalyticsService>;

// "name" or "name(key=value, ...)": how a log line shows an event.
std::string DescribeEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters);

}  // namespace KorvanMobileAds
