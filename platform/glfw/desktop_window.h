#pragma once
// The desktop window: GLFW with an OpenGL ES 2.0 context, portrait 9:16 by default, resizable.
// The game's view fills any portrait shape from 3:4 to 9:21 (gl::FitView) and is letterboxed
// outside it, drawn at framebuffer resolution (sharp on high-dpi screens). It feeds the mouse
// (as the pointer) and keys into the engine's input queue in the engine's screen pixels:
// origin at the top left of the game's view, y down.
//
// The framebuffer size, the window size and the screen's density are read when GLFW reports
// a change (size, content scale, monitor events), not every frame: each of those asks the X
// server.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/engine.h"
#include "platform/gl/renderer.h"

struct GLFWwindow;
struct GLFWmonitor;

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
    // Takes the window off the screen at once, keeping its context for the shutdown that
    // follows (which may wait on workers); Close() still ends it.
    void Hide();
    bool IsOpen() const { return window_ != nullptr; }
    bool ShouldClose() const;
    GLFWwindow* Handle() const { return window_; }

    // Routes this window's events into `engine` (nullptr stops it).
    void Attach(engine::Engine* engine) { engine_ = engine; }
    // Handles pending events, then sets the engine's screen to the game's view.
    void PollEvents();
    // Sleeps until an event comes (input, a resize, a wake request) or `seconds` have passed,
    // handles what came, and sets the engine's screen like PollEvents.
    void WaitEvents(double seconds);
    gl::Viewport CurrentViewport() const;
    void SwapBuffers();
    void ToggleFullscreen();
    // The window's content was lost (uncovered, restored) and must be presented again.
    bool TakeRefreshRequest();

private:
    static void OnMouseButton(GLFWwindow* w, int button, int action, int mods);
    static void OnCursor(GLFWwindow* w, double x, double y);
    static void OnKey(GLFWwindow* w, int key, int scancode, int action, int mods);
    static void OnFramebufferSize(GLFWwindow* w, int width, int height);
    static void OnWindowSize(GLFWwindow* w, int width, int height);
    static void OnContentScale(GLFWwindow* w, float xs, float ys);
    static void OnRefresh(GLFWwindow* w);
    static void OnMonitor(GLFWmonitor* monitor, int event);
    engine::Vec2 ToScreen(double x, double y) const;
    void ReadSizes();    // framebuffer and window size
    void ReadDensity();  // the monitor's dots per inch times the content scale
    void ApplyScreen();

    GLFWwindow* window_ = nullptr;
    engine::Engine* engine_ = nullptr;
    bool pressed_ = false;
    bool fullscreen_ = false;
    bool refresh_ = false;
    int windowedX_ = 0, windowedY_ = 0, windowedW_ = 540, windowedH_ = 960;
    int framebufferW_ = 0, framebufferH_ = 0, windowW_ = 1, windowH_ = 1;
    float dpi_ = 0.f;  // 0: not known (no monitor size); the engine keeps its own
};

struct RunOptions {
    // 1/60 s a frame whatever the clock says (reproducible runs): every frame runs, paced at
    // the frame rate as always; only the presents of unchanged frames are left out.
    bool fixedStep = false;
    double maxSeconds = 0.0;    // stop after this much game time; 0 runs until the window closes
    std::string screenshotDir;  // where SIGUSR1 (and F12) write PNGs of the game's view
    // Called once a frame right after the engine's frame (the sound output follows the
    // engine's audio sources here).
    std::function<void(engine::Engine&)> afterFrame;
    // Called after each present (a swap), for tests and benchmarks that count them.
    std::function<void()> onPresent;
};

// What a run did, for tests and benchmarks.
struct RunStats {
    std::uint64_t frames = 0;     // engine frames
    std::uint64_t presented = 0;  // swaps
    std::uint64_t sleeps = 0;     // waits for events while nothing animated
};

// The desktop main loop: events, the engine's frame (which draws through the renderer),
// a screenshot when asked, and a swap when the renderer drew something new; paced to 60
// frames a second while anything animates, even where vsync is absent. When nothing does, it
// sleeps in the window's event wait until input, a wake request (engine::RequestWake) or the
// engine's next wake time. It returns when the window closes, after maxSeconds, or on SIGINT /
// SIGTERM.
RunStats RunGame(engine::Engine& engine, DesktopWindow& window, gl::Renderer& renderer, const RunOptions& options);

}  // namespace platform::glfw
