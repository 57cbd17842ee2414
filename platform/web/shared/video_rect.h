#pragma once
// Where the web build's <video> element goes: the playing cross-promotion player and its
// panel's rectangle on the canvas in CSS pixels (the page places elements in those).
#include "platform/gl/renderer.h"

namespace engine {
class Engine;
class VideoPlayer;
}  // namespace engine

namespace platform::web {

struct CssRect {
    int x = 0, y = 0, w = 0, h = 0;  // from the canvas's top left, rounded
    bool operator==(const CssRect&) const = default;
};

// The first active player that plays something, one that plays a file of the game's (not an
// http(s) address) before any other; null when none does.
engine::VideoPlayer* PlayingVideo(const engine::Engine& e);

// The player's panel: the world rectangle of the mesh the video is drawn on (16:9, one unit
// high, without one) through the camera, then from the view's pixels to the canvas's CSS
// pixels. The engine's screen must be the view `vp` describes. `cssPerPixel` is CSS pixels
// per drawing-buffer pixel (1 / devicePixelRatio).
CssRect VideoPanelRect(engine::Engine& e, const engine::VideoPlayer& player, const gl::Viewport& vp,
                       double cssPerPixel);

}  // namespace platform::web
