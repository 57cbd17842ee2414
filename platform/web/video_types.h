#pragma once
// Which video types this browser plays, asked of the browser itself (HTMLMediaElement's
// canPlayType on a <video> that is never put in the page), for choosing an ad's media file.
#include <string_view>

namespace platform::web {

// True when the browser says it can ("probably" or "maybe") play `mime`, e.g. "video/mp4" or
// "video/webm; codecs=\"vp9\"". Only video/ types count (an audio file is no video ad); an
// empty or over-long type is no. Each answer is kept, so a type is asked about once.
bool CanPlayVideoType(std::string_view mime);

}  // namespace platform::web
