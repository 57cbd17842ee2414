#pragma once
// The cross-promotion video on the web: WebGL cannot draw a video stream by itself, so while a
// video panel's player plays, a real <video> element lies over the panel's rectangle on the
// canvas (taps go through it to the game, which handles them as a tap on the video). It is
// muted when the player is (the start video follows the music setting) and removed when the
// player stops or its panel is hidden.
#include <string>

#include "platform/gl/renderer.h"
#include "platform/web/shared/video_rect.h"

namespace engine {
class Engine;
}

namespace platform::web {

class VideoOverlay {
public:
    ~VideoOverlay();
    // After every frame. `cssPerPixel`: CSS pixels per framebuffer pixel (1 / devicePixelRatio).
    void Sync(engine::Engine& e, const gl::Viewport& vp, double cssPerPixel);
    bool Shown() const { return shown_; }

private:
    void Hide();

    bool shown_ = false;
    std::string url_;
    bool muted_ = false, loop_ = false;
    CssRect rect_;
};

}  // namespace platform::web
