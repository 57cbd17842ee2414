/*
 * Turns an event and its typed parameters into one line of text for a log; names and values go in
 * as they are, with no quoting or escaping.
 */
#include "services/analytics_service.h"

#include <sstream>

namespace KorvanMobileAds {

std::string DescribeEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) {
    if (parameters.empty()) return name;
    std::ostringstream out;
    out << name << '(';
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (i) out << ", ";
        out << parameters[i].name << '=';
        std::visit([&out](const auto& v) { out << v; }, parameters[i].value);
    }
    out << ')';
    return out.str();
}

}  // namespace KorvanMobileAds
