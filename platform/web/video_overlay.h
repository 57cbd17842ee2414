#pragma once
// The cross-promotion video on the web: WebGL cannot draw a video stream by itself, so while a
// video panel's player plays, a real <video> element lies over the panel's rectangle on the
// canvas (taps go through it to the game, which handles them as a tap on the video). It is
// muted when the player is (the start video follows the music setting) and removed when the
// player stops or its panel is hidden.
//
// A video the game keeps in its files (an ad's media file, fetched whole before the ad counts
// as loaded) plays through WebVideoBackend instead: a <video> of its own, fed from the file as
// a Blob, so it plays offline; the player's clock, its end and its readiness are the element's,
// so what the game does at a given point of the video (an ad's tracking, its skip button)
// follows what is really on screen. The element lies over the player's mesh (for the ad the
// full-width band between its controls), with a transparent background and pointer-events off:
// the controls stay drawn on the canvas and every tap reaches the game.
#include <memory>
#include <string>

#include "engine/video_backend.h"
#include "platform/gl/renderer.h"
#include "platform/web/shared/video_rect.h"

namespace engine {
class Engine;
}

namespace platform::web {

// Plays the game's own files (not http(s) addresses, which it leaves to the stand-in clock and
// the overlay below) in a <video>.
class WebVideoBackend final : public engine::VideoBackend {
public:
    std::unique_ptr<engine::VideoStream> Open(const std::string& address) override;
    bool PlaysWebAddresses() const override { return true; }  // the overlay's <video> streams them
};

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
