// A test hook: the VAST ad reader as compiled into the browser build (pugixml built from
// Debian's sources with Emscripten), with this browser's video types. Nothing in the game
// reads ads through it; the browser tests check that the build's reader reads the samples as
// the desktop's does.
#include <emscripten/emscripten.h>

#include <chrono>
#include <string>

#include "platform/web/video_types.h"
#include "vast/vast_report.h"
#include "vast/vast_resolver.h"

extern "C" {

// What the ad reader compiled into this build makes of the VAST answer `xml` for a video
// `width` x `height` pixels, with this browser's video types, as vast::ReportJson's JSON.
// Wrappers are not followed (nothing is fetched). Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* heptad_vast_read(const char* xml, int width, int height) {
    static std::string text;
    vast::ResolveOptions options;
    options.media.width = width;
    options.media.height = height;
    options.media.canPlay = [](std::string_view type) { return platform::web::CanPlayVideoType(type); };
    const vast::FetchFunction noFetch = [](const std::string&, std::chrono::milliseconds) {
        return vast::FetchResult{false, {}, "not fetched by the test hook"};
    };
    const vast::SteadyClock clock = [] { return std::chrono::steady_clock::time_point{}; };
    text = vast::ReportJson(vast::ResolveDocument(xml ? xml : "", noFetch, clock, options));
    return text.c_str();
}

}  // extern "C"
