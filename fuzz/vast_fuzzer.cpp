// VAST answers from ad servers: the bytes are read, then an ad and its media file are chosen
// for a video slot and for the banner, with wrappers answered by the same bytes (so a wrapper
// chain loops or runs to the depth limit). Reading must never crash, leak or run unbounded,
// and the reading's JSON report must be JSON.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "vast/vast_document.h"
#include "vast/vast_macros.h"
#include "vast/vast_report.h"
#include "vast/vast_resolver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::SetLogToStderr(false);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const vast::ParseResult parsed = vast::ParseDocument(bytes);
    for (const vast::Ad& ad : parsed.document.ads) {
        for (const std::string& url : ad.errors) (void)vast::FillMacros(url, {"12345678", "t", 303});
    }
    int requests = 0;
    const vast::FetchFunction fetch = [&](const std::string&, std::chrono::milliseconds) {
        ++requests;
        return vast::FetchResult{true, std::string(bytes), {}};
    };
    std::chrono::steady_clock::time_point now{};
    const vast::SteadyClock clock = [&] { return now += std::chrono::milliseconds(1); };
    for (const vast::AdKind kind : {vast::AdKind::kLinear, vast::AdKind::kNonLinear}) {
        vast::ResolveOptions options;
        options.kind = kind;
        options.media.width = 1080;
        options.media.height = 1920;
        const vast::ResolveResult result = vast::ResolveDocument(bytes, fetch, clock, options);
        if (result.ok() && result.ad->wrapperDepth > vast::kMaxWrapperDepth) __builtin_trap();
        // The report of any reading is JSON (valid UTF-8 included), whatever the bytes were.
        if (!nlohmann::json::accept(vast::ReportJson(result))) __builtin_trap();
    }
    return 0;
}
