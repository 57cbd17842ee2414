#pragma once
// A framebuffer of its own to draw frames into and read them back, for pictures made without a
// window on screen (the web page's first-screen pictures, drawn at build time). Needs a current
// GL context.
#include "platform/gl/pixels.h"

namespace engine {
class Engine;
}

namespace platform::gl {

class Renderer;

class OffscreenTarget {
public:
    OffscreenTarget() = default;
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // Draws the engine's current state at w x h pixels and reads it back (rows from the top).
    void Render(Renderer& renderer, engine::Engine& e, int w, int h, Pixels& out);

private:
    unsigned fbo_ = 0, colour_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace platform::gl
