#include "platform/web/web_window.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/input.h"
#include "engine/log.h"
#include "platform/gl/layout_probe.h"

// Browsers start audio suspended until a gesture; resuming inside the press's own event
// handler is what they accept (Emscripten's OpenAL only listens for presses, and a finger's
// touchstart does not count as a gesture on every browser). The promotion video, muted
// because the browser refused its sound before the first gesture, gets its sound back here.
// clang-format off
EM_JS(void, heptad_resume_audio, (), {
    var v = document.getElementById('heptad-video');
    if (v && v.dataset.soundRefused === '1') {
        delete v.dataset.soundRefused;
        v.muted = false;
    }
    if (typeof AL === 'undefined' || !AL.contexts) return;
    for (var id in AL.contexts) {
        var c = AL.contexts[id];
        if (!c || !c.audioCtx) continue;
        // A suspend the sound asked for a moment ago may still be settling: the sound resumes
        // the context once it has (platform/audio/openal_backend.cpp).
        c.heptadWanted = 'running';
        if (!c.heptadSuspending && c.audioCtx.state === 'suspended') c.audioCtx.resume();
    }
});

// A page in the background (another app in front, the phone locked, another tab) gets no
// animation frames, so the game stands still, but Web Audio would go on playing the music.
// Sound stops with the page and comes back with it; a context that was suspended before
// (no gesture yet) is left for the first gesture to resume. In Android's WebView the activity
// pausing hides the page the same way.
EM_JS(void, heptad_follow_visibility, (), {
    var stopped = [];
    // A reload or a navigation away: the last chance to keep the run.
    window.addEventListener('pagehide', function () { _heptad_keep_run(); });
    document.addEventListener('visibilitychange', function () {
        var contexts = [];
        if (typeof AL !== 'undefined' && AL.contexts) {
            for (var id in AL.contexts) {
                var c = AL.contexts[id];
                if (c && c.audioCtx) contexts.push(c.audioCtx);
            }
        }
        var video = document.getElementById('heptad-video');
        if (document.hidden) {
            stopped = contexts.filter(function (ctx) { return ctx.state === 'running'; });
            stopped.forEach(function (ctx) { ctx.suspend(); });
            if (video && !video.paused) { video.dataset.pausedHidden = '1'; video.pause(); }
            console.log('Heptad: sound paused in the background');
            // The page may never come back (the tab closed, the app killed): keep the run now.
            _heptad_keep_run();
        } else {
            stopped.forEach(function (ctx) { ctx.resume(); });
            stopped = [];
            if (video && video.dataset.pausedHidden === '1') {
                delete video.dataset.pausedHidden;
                var p = video.play();
                if (p && p.catch) p.catch(function () {});
            }
            console.log('Heptad: sound back in the foreground');
        }
    });
});

// The canvas's place in the page (CSS pixels): left, top, width, height.
EM_JS(void, heptad_canvas_rect, (double* out), {
    var c = document.getElementById('canvas');
    var r = c ? c.getBoundingClientRect() : { left: 0, top: 0, width: 0, height: 0 };
    HEAPF64[out >> 3] = r.left;
    HEAPF64[(out >> 3) + 1] = r.top;
    HEAPF64[(out >> 3) + 2] = r.width;
    HEAPF64[(out >> 3) + 3] = r.height;
});

// The page's safe-area insets (CSS pixels): top, bottom. The page's #safe-area element carries
// them as padding; the Android package's activity sets the system bars' and the cutout's as
// --heptad-inset-top and --heptad-inset-bottom on the root (a WebView may give a full-screen
// page no env() insets), and the larger of the two counts. A test may set
// window.heptadSafeArea = {top, bottom} instead.
EM_JS(void, heptad_safe_area, (double* out), {
    var top = 0, bottom = 0;
    var forced = window.heptadSafeArea;
    if (forced) {
        top = +forced.top || 0;
        bottom = +forced.bottom || 0;
    } else {
        var el = document.getElementById('safe-area');
        if (el) {
            var cs = getComputedStyle(el);
            top = parseFloat(cs.paddingTop) || 0;
            bottom = parseFloat(cs.paddingBottom) || 0;
        }
        var root = getComputedStyle(document.documentElement);
        top = Math.max(top, parseFloat(root.getPropertyValue('--heptad-inset-top')) || 0);
        bottom = Math.max(bottom, parseFloat(root.getPropertyValue('--heptad-inset-bottom')) || 0);
    }
    HEAPF64[out >> 3] = top;
    HEAPF64[(out >> 3) + 1] = bottom;
});

// Whatever can change the canvas's size or the safe area calls _heptad_refit (which wakes a
// paused loop): the window's resize and turning the phone, the canvas's own box changing
// (ResizeObserver), the insets element changing, and a test setting window.heptadSafeArea.
// Frames in between read neither, as layout queries force the page to recompute its style.
EM_JS(void, heptad_watch_layout, (), {
    var refit = function () { _heptad_refit(); };
    window.addEventListener('resize', refit);
    window.addEventListener('orientationchange', refit);
    if (window.visualViewport) window.visualViewport.addEventListener('resize', refit);
    if (typeof ResizeObserver !== 'undefined') {
        var observer = new ResizeObserver(refit);
        var canvas = document.getElementById('canvas');
        var insets = document.getElementById('safe-area');
        if (canvas) observer.observe(canvas);
        if (insets) observer.observe(insets, { box: 'border-box' });
    }
    var forced = window.heptadSafeArea;
    try {
        Object.defineProperty(window, 'heptadSafeArea', {
            configurable: true,
            get: function () { return forced; },
            set: function (v) { forced = v; refit(); },
        });
    } catch (e) {}
});
// clang-format on

namespace platform::web {
namespace {

constexpr const char* kCanvas = "#canvas";

// The animation-frame loop of RunGame and its pause.
class FrameLoop {
public:
    FrameLoop(engine::Engine& engine, WebWindow& window, gl::Renderer& renderer, RunOptions options)
        : engine_(engine), window_(window), renderer_(renderer), options_(std::move(options)) {}

    void Start() {
        engine_.SetFrameSink(&renderer_);
        renderer_.SetViewport(window_.CurrentViewport());
        window_.onInput = [this] { Wake(); };
        engine::SetWakeListener(&FrameLoop::OnWakeRequest);
        // A new size or the page coming back to the front needs a frame, even when paused.
        emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &FrameLoop::OnResize);
        emscripten_set_visibilitychange_callback(this, EM_FALSE, &FrameLoop::OnVisibility);
        // A phone may take the canvas's context away (the page in the background under memory
        // pressure, a GPU reset); the browser gives it back only when the loss is claimed.
        emscripten_set_webglcontextlost_callback(kCanvas, this, EM_FALSE, &FrameLoop::OnContextLost);
        emscripten_set_webglcontextrestored_callback(kCanvas, this, EM_FALSE, &FrameLoop::OnContextRestored);
        heptad_follow_visibility();
        last_ = emscripten_get_now();
        // Returns at once; the page's animation frames run the game from here on.
        emscripten_set_main_loop(&FrameLoop::OnAnimationFrame, 0, 0);
    }

    // poll: run from the idle timer while the animation-frame loop is paused.
    void Frame(bool poll) {
        const double now = emscripten_get_now();
        const double frameMs = 1000.0 / (engine_.targetFrameRate > 0 ? engine_.targetFrameRate : 60);
        // A faster display (120 Hz) does not speed the game up: skip animation frames that
        // come early (the canvas keeps showing the last frame).
        if (!poll && frames_ > 0 && now - last_ < frameMs - 2.0) return;
        // A tab in the background gets no frames: coming back plays on, it does not jump. A
        // pause of our own plays as the time it took, so the waits that fell due end on time.
        const double longestStep = 0.1 + slept_;
        slept_ = 0.0;
        const float delta = static_cast<float>(std::clamp((now - last_) / 1000.0, 0.0, longestStep));
        last_ = now;
        if (window_.FitIfDue()) renderer_.SetViewport(window_.CurrentViewport());
        if (options_.beforeFrame) options_.beforeFrame();
        engine_.Frame(delta);
        if (options_.afterFrame) options_.afterFrame(engine_);
        if (!contextLost_ && renderer_.LastDrawChanged()) ++presented_;
        if (frames_++ == 0) {
            std::puts("Heptad: first frame drawn");
            std::fflush(stdout);
        }
        const engine::IdleState idle = engine_.Idle();
        const bool woken = engine::TakeWakeRequest();
        const bool busy = options_.busy && options_.busy();
        if (!idle.animating && !woken && !busy)
            Pause(std::clamp(idle.wakeIn, 0.0, engine::Engine::kLongestIdleSeconds));
        else
            Wake();  // a poll that found something moving: animation frames again
    }

    // Runs frames again at once (from an event handler, the timer or a wake request).
    void Wake() {
        if (!paused_) return;
        paused_ = false;
        if (timer_) {
            emscripten_clear_timeout(timer_);
            timer_ = 0;
        }
        emscripten_resume_main_loop();
    }

    void Refit() {
        window_.Refit();
        Wake();
    }

    void KeepWhatMatters() {
        if (options_.onPageHide) options_.onPageHide();
    }

    std::string Probe() {
        if (!probeFonts_) {
            probeFonts_ = std::make_unique<gl::LabelFonts>();
            probeFonts_->Load();
        }
        const gl::Viewport view = window_.CurrentViewport();
        nlohmann::json doc =
            nlohmann::json::parse(gl::DescribeLayoutJson(engine_, view, probeFonts_.get()), nullptr, false);
        if (!doc.is_object()) return "{}";
        // View pixels to the canvas's CSS pixels: the view's offset in the drawing buffer,
        // then divided by the device pixel ratio.
        const double css = window_.CssScale();
        const double viewX = view.x;
        const double viewY = view.framebufferHeight - view.y - view.height;
        if (auto items = doc.find("items"); items != doc.end() && items->is_array()) {
            for (auto& item : *items) {
                if (!item.is_object()) continue;
                for (const char* k : {"x", "y", "w", "h"})
                    if (!item.contains(k) || !item[k].is_number()) item[k] = 0.0;
                item["x"] = (viewX + item["x"].get<double>()) * css;
                item["y"] = (viewY + item["y"].get<double>()) * css;
                item["w"] = item["w"].get<double>() * css;
                item["h"] = item["h"].get<double>() * css;
            }
        }
        doc["cssScale"] = css;
        doc["canvas"] = {{"width", view.framebufferWidth * css}, {"height", view.framebufferHeight * css}};
        doc["viewCss"] = {
            {"x", viewX * css}, {"y", viewY * css}, {"width", view.width * css}, {"height", view.height * css}};
        return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    std::uint64_t FrameCount() const { return engine_.Time().frameCount; }
    std::uint64_t Presented() const { return presented_; }
    double FilledPixels() const { return renderer_.FilledPixelsTotal(); }
    bool Paused() const { return paused_; }

private:
    // Stops asking the page for animation frames; the next frame is a poll from a timer in
    // `seconds` (a poll asks for no animation frame, so the page does no rendering work
    // for it unless the frame draws), or whatever wakes the game first.
    void Pause(double seconds) {
        if (!paused_) emscripten_pause_main_loop();
        paused_ = true;
        slept_ = seconds;
        if (timer_) emscripten_clear_timeout(timer_);
        timer_ = emscripten_set_timeout(&FrameLoop::OnTimer, seconds * 1000.0, this);
    }

    static void OnAnimationFrame();
    static void OnWakeRequest();

    static void OnTimer(void* user) {
        auto* self = static_cast<FrameLoop*>(user);
        self->timer_ = 0;
        if (!self->paused_) return;
        // A page in the background stands still, as it gets no animation frames; the
        // visibility event wakes it when it comes back.
        EmscriptenVisibilityChangeEvent visibility{};
        if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS && visibility.hidden) return;
        self->Frame(/*poll=*/true);
    }

    // The game plays on without a picture (no GL call reaches a lost context) and rests as it
    // would; the context coming back builds every GL object again and paints the whole view.
    static EM_BOOL OnContextLost(int, const void*, void* user) {
        auto* self = static_cast<FrameLoop*>(user);
        if (!self->contextLost_) {
            self->contextLost_ = true;
            self->engine_.SetFrameSink(nullptr);
            engine::LogLine("Heptad: the WebGL context was lost");
        }
        return EM_TRUE;  // claims the loss, so the browser may give the context back
    }
    static EM_BOOL OnContextRestored(int, const void*, void* user) {
        auto* self = static_cast<FrameLoop*>(user);
        if (!self->contextLost_) return EM_FALSE;
        self->contextLost_ = false;
        if (!self->renderer_.RebuildAfterContextLoss()) {
            engine::LogLine("Heptad: the WebGL context came back but the renderer could not start again");
            return EM_FALSE;
        }
        self->renderer_.SetViewport(self->window_.CurrentViewport());
        self->engine_.SetFrameSink(&self->renderer_);
        engine::LogLine("Heptad: the WebGL context is back");
        self->Wake();
        return EM_FALSE;
    }

    static EM_BOOL OnResize(int, const EmscriptenUiEvent*, void* user) {
        static_cast<FrameLoop*>(user)->Refit();
        return EM_FALSE;
    }
    static EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent*, void* user) {
        static_cast<FrameLoop*>(user)->Refit();  // the phone may have turned meanwhile
        return EM_FALSE;
    }

    engine::Engine& engine_;
    WebWindow& window_;
    gl::Renderer& renderer_;
    RunOptions options_;
    std::unique_ptr<gl::LabelFonts> probeFonts_;
    double last_ = 0.0;
    double slept_ = 0.0;  // the pause before this frame
    bool paused_ = false;
    bool contextLost_ = false;  // the canvas's WebGL context is gone: nothing is drawn
    long timer_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t presented_ = 0;  // frames whose drawing changed the canvas
};

// The page's one loop; it lives as long as the page (the page closing ends it).
FrameLoop* g_loop = nullptr;

void FrameLoop::OnAnimationFrame() { g_loop->Frame(/*poll=*/false); }

void FrameLoop::OnWakeRequest() {
    if (g_loop) g_loop->Wake();
}

}  // namespace

// The page's event handlers, with access to the window's pointer state.
struct WebWindow::Events {
    static EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* user) {
        auto* self = static_cast<WebWindow*>(user);
        if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
        if (self->touchId_ >= 0) return EM_FALSE;  // a finger is the pointer now
        if ((type != EMSCRIPTEN_EVENT_MOUSEMOVE || self->mouseDown_) && self->onInput) self->onInput();
        switch (type) {
            case EMSCRIPTEN_EVENT_MOUSEDOWN:
                heptad_resume_audio();
                self->mouseDown_ = true;
                self->Pointer(engine::PointerPhase::Down, e->clientX, e->clientY);
                return EM_TRUE;
            case EMSCRIPTEN_EVENT_MOUSEMOVE:
                // Only a held button drags; hovering means nothing on a touch game.
                if (!self->mouseDown_) return EM_FALSE;
                self->Pointer(engine::PointerPhase::Move, e->clientX, e->clientY);
                return EM_TRUE;
            case EMSCRIPTEN_EVENT_MOUSEUP:
                if (!self->mouseDown_) return EM_FALSE;
                heptad_resume_audio();
                self->mouseDown_ = false;
                self->Pointer(engine::PointerPhase::Up, e->clientX, e->clientY);
                return EM_TRUE;
            default: return EM_FALSE;
        }
    }

    // The first finger down is the pointer until it lifts; other fingers are ignored. Taking
    // the events (true) also stops the browser's made-up mouse events and its scrolling.
    static EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* user) {
        auto* self = static_cast<WebWindow*>(user);
        if (self->onInput) self->onInput();
        for (int i = 0; i < e->numTouches; ++i) {
            const EmscriptenTouchPoint& t = e->touches[i];
            if (!t.isChanged) continue;
            if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
                if (self->touchId_ >= 0 || self->mouseDown_) continue;
                self->touchId_ = t.identifier;
                self->Pointer(engine::PointerPhase::Down, t.clientX, t.clientY);
            } else if (t.identifier == self->touchId_) {
                if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
                    self->Pointer(engine::PointerPhase::Move, t.clientX, t.clientY);
                } else {  // end or cancel: either way the finger is gone
                    self->touchId_ = -1;
                    self->Pointer(engine::PointerPhase::Up, t.clientX, t.clientY);
                }
            }
        }
        if (type == EMSCRIPTEN_EVENT_TOUCHEND) heptad_resume_audio();
        return EM_TRUE;
    }

    static EM_BOOL OnKey(int, const EmscriptenKeyboardEvent* e, void* user) {
        auto* self = static_cast<WebWindow*>(user);
        heptad_resume_audio();
        if (e->repeat) return EM_FALSE;
        // The engine's key codes: Escape 256 (the phone's back button), letters as upper-case
        // ASCII, the space bar 32.
        const std::string key = e->key;
        int code = -1;
        if (key == "Escape")
            code = static_cast<int>(engine::Key::Escape);
        else if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z')
            code = key[0] - 'a' + 'A';
        else if (key.size() == 1 && key[0] > ' ' && key[0] < 0x7f)
            code = key[0];
        else if (key == " ")
            code = ' ';
        if (code < 0 || !self->engine_) return EM_FALSE;
        self->engine_->Input().KeyDown(code);
        if (self->onInput) self->onInput();
        return code == static_cast<int>(engine::Key::Escape) ? EM_TRUE : EM_FALSE;
    }
};

bool WebWindow::Open(std::string& error) {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_FALSE;
    attrs.stencil = EM_FALSE;
    attrs.antialias = EM_FALSE;  // the renderer's edges are already smooth
    // The canvas keeps its picture after it is shown: the renderer paints again only what
    // changed (gl::RendererOptions::targetKeepsPixels).
    attrs.preserveDrawingBuffer = EM_TRUE;
    // The renderer needs nothing beyond WebGL 1 itself; switching on every extension the
    // browser offers only costs start-up time.
    attrs.enableExtensionsByDefault = EM_FALSE;
    attrs.majorVersion = 1;
    attrs.minorVersion = 0;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kCanvas, &attrs);
    if (context <= 0 || emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        error = "this browser cannot give the canvas a WebGL context";
        return false;
    }
    context_ = static_cast<int>(context);
    return true;
}

void WebWindow::Attach(engine::Engine* engine) {
    engine_ = engine;
    if (!engine_) return;
    if (!listening_) {
        listening_ = true;
        ListenForInput();
        heptad_watch_layout();
    }
    Fit();
}

bool WebWindow::FitIfDue() {
    if (!fitDue_) return false;
    Fit();
    return true;
}

// The drawing buffer follows the canvas's CSS size (the page lays it out) times the device
// pixel ratio; measured at the start and after each layout event (heptad_watch_layout).
void WebWindow::Fit() {
    fitDue_ = false;
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
    dpr_ = std::max(emscripten_get_device_pixel_ratio(), 0.25);
    const int w = std::max(1, static_cast<int>(std::lround(cssW * dpr_)));
    const int h = std::max(1, static_cast<int>(std::lround(cssH * dpr_)));
    int curW = 0, curH = 0;
    emscripten_get_canvas_element_size(kCanvas, &curW, &curH);
    if (curW != w || curH != h) emscripten_set_canvas_element_size(kCanvas, w, h);
    viewport_ = gl::FitView(w, h);
    if (!engine_ || viewport_.width <= 0 || viewport_.height <= 0) return;
    engine_->screen.width = viewport_.width;
    engine_->screen.height = viewport_.height;
    // A CSS pixel is nominally 1/96 inch.
    engine_->screen.dpi = static_cast<float>(96.0 * dpr_);
    // The insets are the page's; only what reaches into the view counts.
    double inset[2] = {0, 0};
    heptad_safe_area(inset);
    const int barTop = h - viewport_.y - viewport_.height, barBottom = viewport_.y;
    engine_->screen.safeTop = static_cast<float>(std::max(0.0, inset[0] * dpr_ - barTop));
    engine_->screen.safeBottom = static_cast<float>(std::max(0.0, inset[1] * dpr_ - barBottom));
}

// Page coordinates (CSS pixels from the window's top left) to the game's view pixels.
engine::Vec2 WebWindow::ToScreen(double clientX, double clientY) const {
    double r[4] = {0, 0, 0, 0};
    heptad_canvas_rect(r);
    const double px = (clientX - r[0]) * dpr_;
    const double py = (clientY - r[1]) * dpr_;
    const double top = viewport_.framebufferHeight - viewport_.y - viewport_.height;
    return {static_cast<float>(px - viewport_.x), static_cast<float>(py - top)};
}

void WebWindow::Pointer(engine::PointerPhase phase, double clientX, double clientY) {
    if (engine_) engine_->Input().Pointer(phase, ToScreen(clientX, clientY));
}

void WebWindow::ListenForInput() {
    emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, &Events::OnMouse);
    // Moves and the release are followed on the whole window, so a drag that leaves the
    // canvas still ends.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &Events::OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &Events::OnMouse);
    emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, &Events::OnTouch);
    emscripten_set_touchmove_callback(kCanvas, this, EM_TRUE, &Events::OnTouch);
    emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, &Events::OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, this, EM_TRUE, &Events::OnTouch);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &Events::OnKey);
}

void RunGame(engine::Engine& engine, WebWindow& window, gl::Renderer& renderer, RunOptions options) {
    if (g_loop) {
        engine::LogLine("Heptad: the page already runs a game; a second one is not started");
        return;
    }
    g_loop = new FrameLoop(engine, window, renderer, std::move(options));
    g_loop->Start();
}

}  // namespace platform::web

using platform::web::g_loop;

extern "C" {

// The layout of what is on the screen, for the browser tests: JSON with every visible item's
// box in the canvas's CSS pixels. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* heptad_probe() {
    static std::string text;
    text = g_loop ? g_loop->Probe() : std::string("{}");
    return text.c_str();
}

// The page is hidden or going away: the run on the board (when it is at rest) and every
// preference go to the browser's storage now. Called between frames, never inside one.
EMSCRIPTEN_KEEPALIVE void heptad_keep_run() {
    if (g_loop) g_loop->KeepWhatMatters();
}

// Something may have moved the canvas's size or the safe area (see heptad_watch_layout).
EMSCRIPTEN_KEEPALIVE void heptad_refit() {
    if (g_loop) g_loop->Refit();
}

// Frames the engine has run.
EMSCRIPTEN_KEEPALIVE int heptad_frame() { return g_loop ? static_cast<int>(g_loop->FrameCount()) : 0; }

// Frames whose drawing changed the canvas (the others did no WebGL work).
EMSCRIPTEN_KEEPALIVE int heptad_frames_presented() { return g_loop ? static_cast<int>(g_loop->Presented()) : 0; }

// Pixels the renderer has filled so far (clears, primitives within what was painted again,
// the copies to the canvas), for the benchmark's fill rate.
EMSCRIPTEN_KEEPALIVE double heptad_pixels_filled() { return g_loop ? g_loop->FilledPixels() : 0.0; }

// 1 while the frame loop is paused because nothing animates.
EMSCRIPTEN_KEEPALIVE int heptad_idle() { return g_loop && g_loop->Paused() ? 1 : 0; }

// The program's memory, for the benchmarks: the wasm memory's size, and how far the heap has
// ever reached into it (the allocator never gives memory back, so this is the peak).
EMSCRIPTEN_KEEPALIVE double heptad_memory_bytes() {
    return static_cast<double>(__builtin_wasm_memory_size(0)) * 65536.0;
}
EMSCRIPTEN_KEEPALIVE double heptad_heap_peak_bytes() {
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(sbrk(0)));
}

}  // extern "C"
