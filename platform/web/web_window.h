#pragma once
// The browser's window: the page's canvas "#canvas" with a WebGL 1 context, the web sibling of
// platform/glfw/desktop_window.h.
//
// The canvas fills the page; its drawing buffer follows its CSS size times devicePixelRatio
// (sharp on high-dpi phones). The game's view fills it from 3:4 to 9:21 portrait and is
// letterboxed outside that range (gl::FitView); the page's safe-area insets go to the game.
// The mouse and the first finger on the canvas are the game's one pointer, in the engine's
// screen pixels (origin at the top left of the game's view, y down); keys go in as the
// engine's key codes.
//
// The canvas's size and the safe area are measured when something can have changed them (a
// resize, turning the phone, the canvas's box or the insets element changing, the page coming
// back to the front), not every frame: layout queries make the page recompute its style.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/engine.h"
#include "platform/gl/renderer.h"

namespace platform::web {

class WebWindow {
public:
    WebWindow() = default;
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    // Gives the canvas a WebGL 1 context and makes it current. On failure `error` says why.
    bool Open(std::string& error);
    bool IsOpen() const { return context_ > 0; }

    // Routes the page's input into `engine` and sets its screen to the game's view at once
    // (the first scene reads it).
    void Attach(engine::Engine* engine);
    // The canvas or the safe area may have changed: measured again at the next frame.
    void Refit() { fitDue_ = true; }
    // Measures the canvas again when a refit is due; true when it did.
    bool FitIfDue();
    gl::Viewport CurrentViewport() const { return viewport_; }
    // One drawing-buffer pixel in CSS pixels (1 / devicePixelRatio).
    double CssScale() const { return 1.0 / dpr_; }

    // Called on every input event, before the engine hears of it (the frame loop wakes here).
    std::function<void()> onInput;

private:
    void Fit();
    engine::Vec2 ToScreen(double clientX, double clientY) const;
    void Pointer(engine::PointerPhase phase, double clientX, double clientY);
    void ListenForInput();
    struct Events;  // the page's event handlers
    friend struct Events;

    int context_ = 0;
    engine::Engine* engine_ = nullptr;
    gl::Viewport viewport_;
    double dpr_ = 1.0;
    bool fitDue_ = true;
    bool listening_ = false;
    bool mouseDown_ = false;
    int touchId_ = -1;
};

struct RunOptions {
    // Called once a frame right before the engine's frame (the service layer's background
    // work, which a worker thread would have handed over, runs here).
    std::function<void()> beforeFrame;
    // Called once a frame right after the engine's frame (the sound and the video overlay
    // follow the engine here).
    std::function<void(engine::Engine&)> afterFrame;
    // True while something outside the engine still works frame by frame (sound clips
    // rendered in slices): the loop does not pause then.
    std::function<bool()> busy;
    // The page is hidden or going away: the last sure moment to keep what must survive.
    // Called between frames, never inside one.
    std::function<void()> onPageHide;
};

// The browser's main loop, driven by the page's animation frames: the engine's frame (which
// draws through the renderer), paced to the game's frame rate on faster displays. When
// nothing animates (engine::Engine::Idle) and nothing is busy, the animation-frame loop
// pauses: no frames, no WebGL work, no new canvas frame. It resumes on input, a resize, the
// page coming back to the front, a wake request (engine::RequestWake) or a timer at the
// engine's next wake time, which is never more than a second away (the page's own callbacks,
// a finished fetch or image decode, are picked up by then). That timer runs one frame itself,
// without asking for animation frames; only a frame that finds something moving starts them
// again.
//
// Returns at once: the page runs the game from here on, so the engine, the window and the
// renderer must live as long as the page. One game a page.
void RunGame(engine::Engine& engine, WebWindow& window, gl::Renderer& renderer, RunOptions options);

}  // namespace platform::web
