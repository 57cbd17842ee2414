#include "platform/web/video_types.h"

#include <emscripten/emscripten.h>

#include <cstddef>
#include <map>
#include <string>

namespace {

// 1: the browser says "probably" or "maybe". The element is made once and never attached,
// so nothing loads or shows.
// clang-format off
EM_JS(int, heptad_video_type_playable, (const char* mime), {
    var video = Module.heptadTypeProbe || (Module.heptadTypeProbe = document.createElement('video'));
    var answer = video.canPlayType(UTF8ToString(mime));
    return answer === "probably" || answer === "maybe" ? 1 : 0;
});
// clang-format on

// A document names a handful of types; the bound only keeps a hostile one from growing the map.
constexpr std::size_t kMaxTypeLength = 200;
constexpr std::size_t kMaxKeptAnswers = 64;

bool IsVideoType(std::string_view mime) {
    constexpr std::string_view kVideo = "video/";
    if (mime.size() <= kVideo.size()) return false;
    for (std::size_t i = 0; i < kVideo.size(); ++i) {
        char c = mime[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kVideo[i]) return false;
    }
    return true;
}

}  // namespace

namespace platform::web {

bool CanPlayVideoType(std::string_view mime) {
    if (mime.empty() || mime.size() > kMaxTypeLength || !IsVideoType(mime)) return false;
    static std::map<std::string, bool, std::less<>> answers;
    if (const auto known = answers.find(mime); known != answers.end()) return known->second;
    const std::string type(mime);
    const bool playable = heptad_video_type_playable(type.c_str()) != 0;
    if (answers.size() < kMaxKeptAnswers) answers.emplace(type, playable);
    return playable;
}

}  // namespace platform::web

// ---- test hooks ---------------------------------------------------------------------------

extern "C" {

// 1 when CanPlayVideoType says yes to `mime`.
EMSCRIPTEN_KEEPALIVE int heptad_can_play_video_type(const char* mime) {
    return mime && platform::web::CanPlayVideoType(mime) ? 1 : 0;
}
}  // extern "C"
