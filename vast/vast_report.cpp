#include "vast/vast_report.h"

#include <nlohmann/json.hpp>

namespace vast {
namespace {

nlohmann::json OffsetJson(const std::optional<Offset>& offset) {
    if (!offset) return nullptr;
    if (offset->kind == Offset::Kind::kPercent) {
        // Written back as the document writes it ("25%"), whole numbers without a fraction.
        const double percent = offset->percent;
        const auto whole = static_cast<long long>(percent);
        return (static_cast<double>(whole) == percent ? std::to_string(whole) : std::to_string(percent)) + "%";
    }
    return offset->milliseconds;
}

nlohmann::json MediaJson(const MediaFile& file) {
    return {
        {"id", file.id},       {"url", file.url},       {"type", file.type},       {"delivery", file.delivery},
        {"width", file.width}, {"height", file.height}, {"bitrate", file.bitrate}, {"apiFramework", file.apiFramework}};
}

}  // namespace

std::string ReportJson(const ResolveResult& result) {
    nlohmann::json out;
    out["ok"] = result.ok();
    out["code"] = static_cast<int>(result.code());
    out["message"] = result.failures.empty() ? std::string() : result.failures.front().message;
    if (result.ad) {
        const PlayableAd& playable = *result.ad;
        const Ad& ad = playable.ad;
        nlohmann::json a;
        a["id"] = ad.id;
        a["sequence"] = ad.sequence ? nlohmann::json(*ad.sequence) : nlohmann::json(nullptr);
        a["adSystem"] = ad.adSystem;
        a["adTitle"] = ad.adTitle;
        a["creativeIndex"] = playable.creativeIndex;
        const Creative* creative =
            playable.creativeIndex < ad.creatives.size() ? &ad.creatives[playable.creativeIndex] : nullptr;
        a["creativeId"] = creative ? creative->id : std::string();
        a["wrapperDepth"] = playable.wrapperDepth;
        a["impressions"] = playable.impressions;
        a["errors"] = playable.errors;
        a["clickThrough"] = playable.clickThrough;
        a["clickTracking"] = playable.clickTracking;
        nlohmann::json tracking = nlohmann::json::array();
        for (const TrackingEvent& event : playable.tracking) {
            tracking.push_back({{"event", event.event}, {"offset", OffsetJson(event.offset)}, {"url", event.url}});
        }
        a["tracking"] = std::move(tracking);
        a["durationMs"] = playable.durationMs ? nlohmann::json(*playable.durationMs) : nlohmann::json(nullptr);
        a["skipOffset"] = OffsetJson(playable.skipOffset);
        nlohmann::json files = nlohmann::json::array();
        if (creative && creative->linear) {
            for (const MediaFile& file : creative->linear->mediaFiles) files.push_back(MediaJson(file));
        }
        a["mediaFiles"] = std::move(files);
        if (creative && creative->linear) {
            a["media"] = MediaJson(playable.media);
        } else {
            a["nonLinear"] = {{"resourceUrl", playable.nonLinear.resourceUrl},
                              {"creativeType", playable.nonLinear.creativeType},
                              {"width", playable.nonLinear.width},
                              {"height", playable.nonLinear.height}};
        }
        out["ad"] = std::move(a);
    } else {
        out["ad"] = nullptr;
    }
    nlohmann::json failures = nlohmann::json::array();
    for (const ErrorReport& failure : result.failures) {
        failures.push_back(
            {{"code", static_cast<int>(failure.code)}, {"message", failure.message}, {"errors", failure.errorUrls}});
    }
    out["failures"] = std::move(failures);
    // Text from the document is not always valid UTF-8: replaced rather than thrown over.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vast
