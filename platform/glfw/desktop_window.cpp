#include "platform/glfw/desktop_window.h"

#define GLFW_INCLUDE_ES2
#include <GLFW/glfw3.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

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
    glfwSetWindowSizeLimits(window_, 90, 160, GLFW_DONT_CARE, GLFW_DONT_CARE);
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(options.vsync ? 1 : 0);
    return true;
}

void DesktopWindow::Close() {
    if (!window_) return;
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

bool DesktopWindow::ShouldClose() const { return !window_ || glfwWindowShouldClose(window_); }

gl::Viewport DesktopWindow::CurrentViewport() const {
    int w = 0, h = 0;
    if (window_) glfwGetFramebufferSize(window_, &w, &h);
    return gl::FitView(w, h);
}

engine::Vec2 DesktopWindow::ToScreen(double x, double y) const {
    // Window coordinates to framebuffer pixels, then into the game's view (top left, y down).
    int ww = 1, wh = 1;
    glfwGetWindowSize(window_, &ww, &wh);
    const gl::Viewport vp = CurrentViewport();
    const double sx = static_cast<double>(vp.framebufferWidth) / std::max(ww, 1);
    const double sy = static_cast<double>(vp.framebufferHeight) / std::max(wh, 1);
    const double top = vp.framebufferHeight - vp.y - vp.height;
    return {static_cast<float>(x * sx - vp.x), static_cast<float>(y * sy - top)};
}

void DesktopWindow::PollEvents() {
    glfwPollEvents();
    if (!engine_ || !window_) return;
    const gl::Viewport vp = CurrentViewport();
    if (vp.width <= 0 || vp.height <= 0) return;  // minimised: keep the last size
    engine_->screen.width = vp.width;
    engine_->screen.height = vp.height;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        int mmW = 0, mmH = 0;
        glfwGetMonitorPhysicalSize(monitor, &mmW, &mmH);
        const GLFWvidmode* mode = glfwGetVideoMode(monitor);
        float xs = 1.f, ys = 1.f;
        glfwGetWindowContentScale(window_, &xs, &ys);
        if (mode && mmW > 0) engine_->screen.dpi = static_cast<float>(mode->width) / (static_cast<float>(mmW) / 25.4f) * xs;
    }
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
}

void DesktopWindow::SwapBuffers() {
    if (window_) glfwSwapBuffers(window_);
}

void RunGame(engine::Engine& engine, DesktopWindow& window, gl::Renderer& renderer, const RunOptions& options) {
    using Clock = std::chrono::steady_clock;
    if (!options.screenshotDir.empty()) std::signal(SIGUSR1, OnScreenshotSignal);
    std::signal(SIGINT, OnQuitSignal);
    std::signal(SIGTERM, OnQuitSignal);
    window.Attach(&engine);
    engine.SetFrameSink(&renderer);
    int shots = 0;
    gl::Pixels shot;
    auto last = Clock::now();
    while (!window.ShouldClose() && !g_quitRequested.load(std::memory_order_relaxed)) {
        window.PollEvents();
        renderer.SetViewport(window.CurrentViewport());
        // The game asks for its frame rate (60); a faster display's vsync does not speed it up.
        const double frameSeconds = 1.0 / (engine.targetFrameRate > 0 ? engine.targetFrameRate : 60);
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - last).count();
        last = now;
        // A long stall (a dragged window, a debugger) plays as one short step, not a jump.
        const float delta = options.fixedStep ? static_cast<float>(frameSeconds) : static_cast<float>(std::min(elapsed, 0.1));
        engine.Frame(delta);
        if (options.afterFrame) options.afterFrame(engine);
        if (g_screenshotRequested.exchange(false, std::memory_order_relaxed) && !options.screenshotDir.empty()) {
            renderer.ReadViewport(shot);
            const std::string path = (std::filesystem::path(options.screenshotDir) / ("shot-" + std::to_string(++shots) + ".png")).string();
            if (gl::WritePng(path, shot))
                std::printf("Heptad: screenshot %s\n", path.c_str());
            else
                engine::LogLine("Heptad: cannot write the screenshot " + path);
            std::fflush(stdout);
        }
        window.SwapBuffers();
        if (options.maxSeconds > 0.0 && engine.Time().time >= options.maxSeconds) break;
        // Vsync paces us where there is one; elsewhere (a virtual display) sleep off the rest.
        const double spent = std::chrono::duration<double>(Clock::now() - now).count();
        if (spent < frameSeconds) std::this_thread::sleep_for(std::chrono::duration<double>(frameSeconds - spent));
    }
    engine.SetFrameSink(nullptr);
    window.Attach(nullptr);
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
