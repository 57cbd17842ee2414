#pragma once
// One GL context for the whole test program: a hidden GLFW window (on a private Xvfb when no
// display is set) and an offscreen framebuffer the renderer draws into, read back as pixels.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "platform/gl/renderer.h"
#include "platform/glfw/desktop_window.h"
#include "tests/render/virtual_display.h"

namespace render_test {

class GlContext {
public:
    // Never destroyed: tearing the driver down at exit unloads its modules, and the leak
    // checker would then report the driver's own allocations with no names to suppress them
    // by. The process's end frees it all, and the private Xvfb goes with us.
    static GlContext& Get() {
        static GlContext* context = new GlContext;
        return *context;
    }

    bool Ok() const { return ok_; }
    const std::string& Why() const { return why_; }
    platform::gl::Renderer& Renderer() { return renderer_; }

    // Draws the engine's current state at w x h pixels and reads it back (rows from the top).
    void Render(engine::Engine& e, int w, int h, platform::gl::Pixels& out) { RenderWith(renderer_, e, w, h, out); }
    // The same through another renderer made in this context (one set up another way).
    void RenderWith(platform::gl::Renderer& renderer, engine::Engine& e, int w, int h, platform::gl::Pixels& out) {
        if (w != width_ || h != height_) Resize(w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        renderer.SetViewport(platform::gl::FitView(w, h));
        renderer.Draw(e);
        renderer.ReadViewport(out);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // Paints the drawing target over with one colour, as a swap chain's back buffer may come
    // back holding some other picture.
    void Clobber(float r, float g, float b) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, width_, height_);
        glClearColor(r, g, b, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

private:
    GlContext() {
        if (!display_.Ensure(why_)) return;
        platform::glfw::WindowOptions options;
        options.visible = false;
        options.width = 64;
        options.height = 64;
        if (!window_.Open(options, why_)) return;
        if (!renderer_.Init()) {
            why_ = "the renderer did not start";
            return;
        }
        glGenFramebuffers(1, &fbo_);
        glGenTextures(1, &colour_);
        ok_ = true;
    }
    ~GlContext() {
        if (!ok_) return;
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &colour_);
        renderer_.Shutdown();
    }

    void Resize(int w, int h) {
        width_ = w;
        height_ = h;
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    VirtualDisplay display_;  // first in, last out: the window needs it
    platform::glfw::DesktopWindow window_;
    platform::gl::Renderer renderer_;
    bool ok_ = false;
    std::string why_;
    unsigned fbo_ = 0, colour_ = 0;
    int width_ = 0, height_ = 0;
};

#define REQUIRE_GL()                                                                    \
    do {                                                                                \
        if (!::render_test::GlContext::Get().Ok())                                      \
            GTEST_SKIP() << "no GL context: " << ::render_test::GlContext::Get().Why(); \
    } while (0)

}  // namespace render_test
