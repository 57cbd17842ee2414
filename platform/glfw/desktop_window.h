#pragma once
// The desktop window: GLFW with an OpenGL ES 2.0 context, portrait 9:16 by default, resizable.
// The game's view fills any portrait shape from 3:4 to 9:21 (gl::FitView) and is letterboxed
// outside it, drawn at framebuffer resolution (sharp on high-dpi screens). It feeds the mouse (as the pointer) and keys into
// the engine's input queue in the engine's screen pixels: origin at the top left of the game's
// view, y down.
#include <functional>
#include <string>

#include "engine/engine.h"
#include "platform/gl/renderer.h"

struct GLFWwindow;

namespace platform::glfw {

struct WindowOptions {
    int width = 540;
    int height = 960;
    std::string title = "Heptad";
    bool visible = true;  // hidden windows serve the offscreen tests
    bool vsync = true;
};

class DesktopWindow {
public:
    DesktopWindow() = default;
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Opens the window and makes its context current. On failure `error` says why (no display,
    // no GLES 2 context) and nothing is left open.
    bool Open(const WindowOptions& options, std::string& error);
    void Close();
    bool IsOpen() const { return window_ != nullptr; }
    bool ShouldClose() const;
    GLFWwindow* Handle() const { return window_; }

    // Routes this window's events into `engine` (nullptr stops it).
    void Attach(engine::Engine* engine) { engine_ = engine; }
    // Handles pending events, then sets the engine's screen to the game's view.
    void PollEvents();
    gl::Viewport CurrentViewport() const;
    void SwapBuffers();
    void ToggleFullscreen();

private:
    static void OnMouseButton(GLFWwindow* w, int button, int action, int mods);
    static void OnCursor(GLFWwindow* w, double x, double y);
    static void OnKey(GLFWwindow* w, int key, int scancode, int action, int mods);
    engine::Vec2 ToScreen(double x, double y) const;

    GLFWwindow* window_ = nullptr;
    engine::Engine* engine_ = nullptr;
    bool pressed_ = false;
    bool fullscreen_ = false;
    int windowedX_ = 0, windowedY_ = 0, windowedW_ = 540, windowedH_ = 960;
};

struct RunOptions {
    bool fixedStep = false;   // 1/60 s a frame whatever the clock says (reproducible runs)
    double maxSeconds = 0.0;  // stop after this much game time; 0 runs until the window closes
    std::string screenshotDir;  // where SIGUSR1 (and F12) write PNGs of the game's view
    // Called once a frame right after the engine's frame (the sound output follows the
    // engine's audio sources here).
    std::function<void(engine::Engine&)> afterFrame;
};

// The desktop main loop: events, the engine's frame (which draws through the renderer),
// a screenshot when asked, swap; paced to 60 frames a second even where vsync is absent.
// It returns when the window closes, after maxSeconds, or on SIGINT / SIGTERM.
void RunGame(engine::Engine& engine, DesktopWindow& window, gl::Renderer& renderer, const RunOptions& options);

}  // namespace platform::glfw
