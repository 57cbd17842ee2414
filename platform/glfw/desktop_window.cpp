#include "platform/glfw/desktop_window.h"

#define GLFW_INCLUDE_ES2
#include <GLFW/glfw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>

#include "engine/input.h"
#include "engine/log.h"
#include "platform/gl/png_io.h"

namespace platform::glfw {
namespace {

std::string g_lastGlfwError;

void OnGlfwError(int code, const char* description) {
    g_lastGlfwError = description ? description : "unknown";
    (void)code;
}

std::atomic<bool> g_screenshotRequested{false};

std::atomic<bool> g_quitRequested{false};

// The open window, for GLFW's monitor events (they name no window).
DesktopWindow* g_openWindow = nullptr;

// engine::RequestWake's listener: glfwPostEmptyEvent may be called from any thread.
void PostEmptyEvent() { glfwPostEmptyEvent(); }

extern "C" void OnScreenshotSignal(int) { g_screenshotRequested.store(true, std::memory_order_relaxed); }
// Ctrl+C and a polite kill end the loop like closing the window, so the preferences are saved.
extern "C" void OnQuitSignal(int) { g_quitRequested.store(true, std::memory_order_relaxed); }

}  // namespace

DesktopWindow::~DesktopWindow() { Close(); }

bool DesktopWindow::Open(const WindowOptions& options, std::string& error) {
    glfwSetErrorCallback(OnGlfwError);
    if (!glfwInit()) {
        error = "cannot reach a display (" + g_lastGlfwError + ")";
        return false;
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    window_ = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
    if (!window_) {
        error = "cannot open an OpenGL ES 2 window (" + g_lastGlfwError + ")";
        glfwTerminate();
        return false;
    }
    windowedW_ = options.width;
    windowedH_ = options.height;
    glfwSetWindowUserPointer(window_, this);
    glfwSetMouseButtonCallback(window_, OnMouseButton);
    glfwSetCursorPosCallback(window_, OnCursor);
    glfwSetKeyCallback(window_, OnKey);
    glfwSetFramebufferSizeCallback(window_, OnFramebufferSize);
    glfwSetWindowSizeCallback(window_, OnWindowSize);
    glfwSetWindowContentScaleCallback(window_, OnContentScale);
    glfwSetWindowRefreshCallback(window_, OnRefresh);
    glfwSetMonitorCallback(OnMonitor);
    g_openWindow = this;
    glfwSetWindowSizeLimits(window_, 90, 160, GLFW_DONT_CARE, GLFW_DONT_CARE);
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(options.vsync ? 1 : 0);
    ReadSizes();
    ReadDensity();
    return true;
}

void DesktopWindow::Close() {
    if (!window_) return;
    if (g_openWindow == this) {
        glfwSetMonitorCallback(nullptr);
        g_openWindow = nullptr;
    }
    glfwDestroyWindow(window_);
    window_ = nullptr;
#if defined(__SANITIZE_ADDRESS__)
    // Terminating unloads the GL driver, and the leak checker would then report the driver's
    // own allocations without the module names that suppress them (see the end of this file).
    // The process is about to end anyway.
#else
    glfwTerminate();
#endif
}

void DesktopWindow::Hide() {
    if (!window_) return;
    glfwHideWindow(window_);
    // Hand the unmap to the display server now, not at the next event poll.
    glfwPollEvents();
}

bool DesktopWindow::ShouldClose() const { return !window_ || glfwWindowShouldClose(window_); }

gl::Viewport DesktopWindow::CurrentViewport() const { return gl::FitView(framebufferW_, framebufferH_); }

engine::Vec2 DesktopWindow::ToScreen(double x, double y) const {
    // Window coordinates to framebuffer pixels, then into the game's view (top left, y down).
    const gl::Viewport vp = CurrentViewport();
    const double sx = static_cast<double>(vp.framebufferWidth) / std::max(windowW_, 1);
    const double sy = static_cast<double>(vp.framebufferHeight) / std::max(windowH_, 1);
    const double top = vp.framebufferHeight - vp.y - vp.height;
    return {static_cast<float>(x * sx - vp.x), static_cast<float>(y * sy - top)};
}

void DesktopWindow::ReadSizes() {
    if (!window_) return;
    glfwGetFramebufferSize(window_, &framebufferW_, &framebufferH_);
    glfwGetWindowSize(window_, &windowW_, &windowH_);
}

void DesktopWindow::ReadDensity() {
    if (!window_) return;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor) return;
    int mmW = 0, mmH = 0;
    glfwGetMonitorPhysicalSize(monitor, &mmW, &mmH);
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    float xs = 1.f, ys = 1.f;
    glfwGetWindowContentScale(window_, &xs, &ys);
    if (mode && mmW > 0) dpi_ = static_cast<float>(mode->width) / (static_cast<float>(mmW) / 25.4f) * xs;
}

void DesktopWindow::ApplyScreen() {
    if (!engine_ || !window_) return;
    const gl::Viewport vp = CurrentViewport();
    if (vp.width <= 0 || vp.height <= 0) return;  // minimised: keep the last size
    engine_->screen.width = vp.width;
    engine_->screen.height = vp.height;
    if (dpi_ > 0.f) engine_->screen.dpi = dpi_;
}

void DesktopWindow::PollEvents() {
    glfwPollEvents();
    ApplyScreen();
}

void DesktopWindow::WaitEvents(double seconds) {
    if (seconds > 0.0)
        glfwWaitEventsTimeout(seconds);
    else
        glfwPollEvents();
    ApplyScreen();
}

bool DesktopWindow::TakeRefreshRequest() { return std::exchange(refresh_, false); }

void DesktopWindow::OnFramebufferSize(GLFWwindow* w, int width, int height) {
    auto* self = static_cast<DesktopWindow*>(glfwGetWindowUserPointer(w));
    if (!self) return;
    self->framebufferW_ = width;
    self->framebufferH_ = height;
}

void DesktopWindow::OnWindowSize(GLFWwindow* w, int width, int height) {
    auto* self = static_cast<DesktopWindow*>(glfwGetWindowUserPointer(w));
    if (!self) return;
    self->windowW_ = width;
    self->windowH_ = height;
}

void DesktopWindow::OnContentScale(GLFWwindow* w, float, float) {
    if (auto* self = static_cast<DesktopWindow*>(glfwGetWindowUserPointer(w))) {
        self->ReadDensity();
        self->ReadSizes();
    }
}

void DesktopWindow::OnRefresh(GLFWwindow* w) {
    if (auto* self = static_cast<DesktopWindow*>(glfwGetWindowUserPointer(w))) self->refresh_ = true;
}

void DesktopWindow::OnMonitor(GLFWmonitor*, int) {
    if (g_openWindow) g_openWindow->ReadDensity();
}

void DesktopWindow::OnMouseButton(GLFWwindow* w, int button, int action, int) {
    auto* self = static_cast<DesktopWindow*>(glfwGetWindowUserPointer(w));
    if (!self || !self->engine_ || button != GLFW_MOUSE_BUTTON_LEFT) return;
    double x = 0, y = 0;
    glfwGetCursorPos(w, &x, &y);
    if (action == GLFW_PRESS) {
        self->pressed_ = true;
        self->engine_->Input().Pointer(engine::PointerPhase::Down, self->ToScreen(x, y));
    } else if (action == GLFW_RELEASE && self->pressed_) {
        self->pressed_ = false;
        self->engine_->Input().Pointer(engine::PointerPhase::Up, self->ToScreen(x, y));
    }
}

void DesktopWindow::OnCursor(GLFWwindow* w, double x, double y) {
    auto* self = static_cast<DesktopWindow*>(glfwGetWindowUserPointer(w));
    // Only a held button drags; hovering means nothing on a touch game.
    if (!self || !self->engine_ || !self->pressed_) return;
    self->engine_->Input().Pointer(engine::PointerPhase::Move, self->ToScreen(x, y));
}

void DesktopWindow::OnKey(GLFWwindow* w, int key, int, int action, int) {
    auto* self = static_cast<DesktopWindow*>(glfwGetWindowUserPointer(w));
    if (!self || action != GLFW_PRESS) return;
    if (key == GLFW_KEY_F11) self->ToggleFullscreen();
    if (key == GLFW_KEY_F12) g_screenshotRequested.store(true, std::memory_order_relaxed);
    // The engine's key codes are GLFW's (Escape 256, F11 300, letters as upper-case ASCII).
    if (self->engine_) self->engine_->Input().KeyDown(key);
}

void DesktopWindow::ToggleFullscreen() {
    if (!window_) return;
    if (!fullscreen_) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!mode) return;
        glfwGetWindowPos(window_, &windowedX_, &windowedY_);
        glfwGetWindowSize(window_, &windowedW_, &windowedH_);
        glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
        fullscreen_ = true;
    } else {
        glfwSetWindowMonitor(window_, nullptr, windowedX_, windowedY_, windowedW_, windowedH_, 0);
        fullscreen_ = false;
    }
    // The size callbacks follow; reading now keeps this frame right too.
    ReadSizes();
    ReadDensity();
}

void DesktopWindow::SwapBuffers() {
    if (window_) glfwSwapBuffers(window_);
}

RunStats RunGame(engine::Engine& engine, DesktopWindow& window, gl::Renderer& renderer, const RunOptions& options) {
    using Clock = std::chrono::steady_clock;
    if (!options.screenshotDir.empty()) std::signal(SIGUSR1, OnScreenshotSignal);
    std::signal(SIGINT, OnQuitSignal);
    std::signal(SIGTERM, OnQuitSignal);
    window.Attach(&engine);
    engine.SetFrameSink(&renderer);
    engine::SetWakeListener(PostEmptyEvent);
    RunStats stats;
    int shots = 0;
    gl::Pixels shot;
    auto last = Clock::now();
    double slept = 0.0;   // the wait asked for before this frame; 0 after a paced frame
    bool waited = false;  // the events came in through that wait
    while (!window.ShouldClose() && !g_quitRequested.load(std::memory_order_relaxed)) {
        if (!waited) window.PollEvents();
        waited = false;
        // A window whose content the system lost is drawn afresh, even when nothing changed.
        if (window.TakeRefreshRequest()) renderer.Invalidate();
        renderer.SetViewport(window.CurrentViewport());
        // The game asks for its frame rate (60); a faster display's vsync does not speed it up.
        const double frameSeconds = 1.0 / (engine.targetFrameRate > 0 ? engine.targetFrameRate : 60);
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - last).count();
        last = now;
        // A long stall (a dragged window, a debugger) plays as one short step, not a jump; a
        // sleep chosen because nothing moved plays as the time it took, so the waits that
        // were due (at most Engine::kLongestIdleSeconds away) end on time.
        const double longestStep = 0.1 + slept;
        const float delta =
            options.fixedStep ? static_cast<float>(frameSeconds) : static_cast<float>(std::min(elapsed, longestStep));
        engine.Frame(delta);
        ++stats.frames;
        if (options.afterFrame) options.afterFrame(engine);
        if (g_screenshotRequested.exchange(false, std::memory_order_relaxed) && !options.screenshotDir.empty()) {
            renderer.ReadViewport(shot);
            const std::string path =
                (std::filesystem::path(options.screenshotDir) / ("shot-" + std::to_string(++shots) + ".png")).string();
            if (gl::WritePng(path, shot))
                std::printf("Heptad: screenshot %s\n", path.c_str());
            else
                engine::LogLine("Heptad: cannot write the screenshot " + path);
            std::fflush(stdout);
        }
        // An unchanged picture is not presented.
        if (renderer.LastDrawChanged()) {
            window.SwapBuffers();
            ++stats.presented;
            if (options.onPresent) options.onPresent();
        }
        if (options.maxSeconds > 0.0 && engine.Time().time >= options.maxSeconds) break;
        const engine::IdleState idle = engine.Idle();
        // A wake asked for since the frame began (a worker's result) gets its frame at once.
        const bool woken = engine::TakeWakeRequest();
        if (options.fixedStep || idle.animating || woken) {
            slept = 0.0;
            // Vsync paces us where there is one; elsewhere (a virtual display, a frame not
            // presented) sleep off the rest.
            const double spent = std::chrono::duration<double>(Clock::now() - now).count();
            if (spent < frameSeconds) std::this_thread::sleep_for(std::chrono::duration<double>(frameSeconds - spent));
        } else {
            slept = std::clamp(idle.wakeIn, 0.0, engine::Engine::kLongestIdleSeconds);
            ++stats.sleeps;
            window.WaitEvents(slept);
            waited = true;
        }
    }
    engine::SetWakeListener(nullptr);
    engine.SetFrameSink(nullptr);
    window.Attach(nullptr);
    return stats;
}

}  // namespace platform::glfw

// The GL driver, X and GLFW keep allocations for the life of the process (caches, the
// driver's configuration strings); they are not the game's leaks. Only the leak checker of
// sanitizer builds reads this.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:libGLX_mesa\n"
           "leak:libEGL_mesa\n"
           "leak:libglapi\n"
           "leak:libX11\n"
           "leak:libxcb\n"
           "leak:libglfw\n"
           "leak:libubsan\n";
}
