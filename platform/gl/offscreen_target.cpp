/*
 * Draws one frame into a texture-backed framebuffer made on first use and reads it back as pixels,
 * keeping both GL objects so that later calls reallocate only when the size changes.
 */
#include "platform/gl/offscreen_target.h"

#include <GLES2/gl2.h>

#include "platform/gl/renderer.h"

namespace platform::gl {

OffscreenTarget::~OffscreenTarget() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colour_) glDeleteTextures(1, &colour_);
}

void OffscreenTarget::Render(Renderer& renderer, engine::Engine& e, int w, int h, Pixels& out) {
    if (!fbo_) {
        glGenFramebuffers(1, &fbo_);
        glGenTextures(1, &colour_);
    }
    if (w != width_ || h != height_) {
        width_ = w;
        height_ = h;
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    }
    // Bound before Draw, which paints into whatever framebuffer is bound, and left bound until
    // ReadViewport has read from it.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    renderer.SetViewport(FitView(w, h));
    renderer.Draw(e);
    renderer.ReadViewport(out);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace platform::gl
