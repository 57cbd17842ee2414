#pragma once
// What the reader made of an ad server's answer, as one JSON object: for the log, the
// comparison with other VAST clients in the tests and the browser build's self-check.
//
// {"ok", "code", "message",
//  "ad": {"id", "sequence", "adSystem", "adTitle", "creativeIndex", "creativeId", "wrapperDepth",
//         "impressions": [...], "errors": [...], "clickThrough", "clickTracking": [...],
//         "tracking": [{"event", "offset", "url"}],   offset: "25%", milliseconds, or null
//         "durationMs", "skipOffset",                 skipOffset: the same form as offset
//         "mediaFiles": [...],                        every file of the chosen creative
//         "media": {...},                             the chosen one (Linear)
//         "nonLinear": {...}},                        (NonLinear)
//  "failures": [{"code", "message", "errors": [...]}]}
#include <string>

#include "vast/vast_resolver.h"

namespace vast {

std::string ReportJson(const ResolveResult& result);

}  // namespace vast
