// Heptad in the browser: the same game and renderer as the desktop, on WebGL 1, driven by the
// page's animation frames. The page (web/index.html) gives the canvas "#canvas" and the
// program arguments (Module.arguments): --seed N, --config-url URL, --offline.
//
// No threads: the page needs no cross-origin isolation, so it runs from any static host and
// inside Android's WebView. The service layer's background work runs on the page's event
// loop: downloads are asynchronous fetches, and the rest (the demo ad network's timed events,
// the configuration client's queue) is pumped once a frame, just before the game's frame
// (KorvanMobileAds::FramePump); the sound clips render in slices after it (AudioOutput::Sync).
//
// The canvas fills the page; its drawing buffer follows its CSS size times devicePixelRatio
// (sharp on high-dpi phones). The game's view fills it from 3:4 to 9:21 portrait and is
// letterboxed outside that range; the page's safe-area insets go to the game. The mouse and the
// first finger on the canvas are the game's one pointer.
//
// When nothing animates (engine::Engine::Idle) and no sound clip is still being rendered, the
// animation-frame loop pauses: no frames, no WebGL work, no new canvas frame. It resumes on
// input, a resize, the page coming back to the front, a wake request (engine::RequestWake) or
// a timer at the engine's next wake time, which is never more than a second away (the
// page's own callbacks, a finished fetch or image decode, are picked up by then). That timer
// runs one frame itself, without asking for animation frames; only a frame that finds
// something moving starts them again.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>

#include "board/run_keeper.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "platform/audio/openal_backend.h"
#include "platform/gl/layout_probe.h"
#include "platform/gl/renderer.h"
#include "platform/web/baked_font.h"
#include "platform/web/browser_image_decoder.h"
#include "platform/web/browser_services.h"
#include "platform/web/video_overlay.h"
#include "scenes/boot_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "services/background_work.h"
#include "ports/link_opener.h"
#include "ports/reachability.h"
#include "services/remote_config_client.h"
#include "ports/web_client.h"
#include "shell/save_load_system.h"

#ifndef HEPTAD_VERSION
#define HEPTAD_VERSION "unknown"
#endif

// Browsers start audio suspended until a gesture; resuming inside the press's own event
// handler is what they accept (Emscripten's OpenAL only listens for presses, and a finger's
// touchstart does not count as a gesture on every browser). The promotion video, muted
// because the browser refused its sound before the first gesture, gets its sound back here.
EM_JS(void, heptad_resume_audio, (), {
    var v = document.getElementById('heptad-video');
    if (v && v.dataset.soundRefused === '1') {
        delete v.dataset.soundRefused;
        v.muted = false;
    }
    if (typeof AL === 'undefined' || !AL.contexts) return;
    for (var id in AL.contexts) {
        var c = AL.contexts[id];
        if (c && c.audioCtx && c.audioCtx.state === 'suspended') c.audioCtx.resume();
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
// them as padding; a test may set window.heptadSafeArea = {top, bottom} instead.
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

namespace {

constexpr const char* kCanvas = "#canvas";
// Where the game's files live in the page's in-memory file system (save files, downloads,
// the analytics device); the preferences are in localStorage.
constexpr const char* kDataFolder = "/heptad";

struct Options {
    std::uint64_t seed = std::random_device{}();
    std::optional<std::string> configUrl;
    bool offline = false;
};

Options ParseArguments(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--seed" && value && *value && *value != '-') {
            errno = 0;
            char* end = nullptr;
            const unsigned long long n = std::strtoull(value, &end, 10);
            if (errno == 0 && end && *end == '\0') {
                o.seed = n;
                ++i;
                continue;
            }
            engine::LogLine(std::string("Heptad: ignoring --seed '") + value + "' (not a whole number)");
            ++i;
        } else if (arg == "--config-url" && value) {
            o.configUrl = value;
            ++i;
        } else if (arg == "--offline") {
            o.offline = true;
        } else {
            engine::LogLine("Heptad: ignoring the unknown argument '" + arg + "'");
        }
    }
    return o;
}

class WebGame {
public:
    explicit WebGame(const Options& options)
        : game_(std::make_unique<engine::PrefStore>(
              std::make_unique<platform::web::StoragePrefs>(std::make_unique<platform::web::LocalStorage>()))) {
        if (options.offline) reachability_.SetForceOffline(true);
        KorvanMobileAds::WebClients::Provide([this]() -> KorvanMobileAds::WebClient* { return &webClient_; });
        KorvanMobileAds::ImageDecoders::Provide([this]() -> KorvanMobileAds::ImageDecoder* { return &imageDecoder_; });
        KorvanMobileAds::LinkOpeners::Provide([this]() -> KorvanMobileAds::LinkOpener* { return &linkOpener_; });
        KorvanMobileAds::Reachabilities::Provide([this]() -> KorvanMobileAds::Reachability* { return &reachability_; });
        KorvanMobileAds::Vibrators::Provide([this]() -> KorvanMobileAds::Vibrator* { return &vibrator_; });
        scenes::Boot().configUrl = options.configUrl;
        scenes::Boot().dataFolder = kDataFolder;
        SaveLoadSystem::SetDataFolder(kDataFolder);
        platform::web::RouteLinesToConsole(std::filesystem::path(kDataFolder) / KorvanMobileAds::kAnalyticsEventsFileName);
    }

    bool Start() {
        EmscriptenWebGLContextAttributes attrs;
        emscripten_webgl_init_context_attributes(&attrs);
        attrs.alpha = EM_FALSE;
        attrs.depth = EM_FALSE;
        attrs.stencil = EM_FALSE;
        attrs.antialias = EM_FALSE;  // the renderer's edges are already smooth
        // The renderer needs nothing beyond WebGL 1 itself; switching on every extension the
        // browser offers only costs start-up time.
        attrs.enableExtensionsByDefault = EM_FALSE;
        attrs.majorVersion = 1;
        attrs.minorVersion = 0;
        context_ = emscripten_webgl_create_context(kCanvas, &attrs);
        if (context_ <= 0 || emscripten_webgl_make_context_current(context_) != EMSCRIPTEN_RESULT_SUCCESS) {
            engine::LogLine("Heptad: this browser cannot give the canvas a WebGL context");
            return false;
        }
        FitCanvas();
        if (!renderer_.Init()) {
            engine::LogLine("Heptad: the renderer could not start (see above)");
            return false;
        }
        game_.SetFrameSink(&renderer_);
        ListenForInput();
        engine::SetWakeListener(&WebGame::OnWakeRequest);
        // The first frame's Loadscene reads the screen, so it must be the canvas's already.
        scenes::RegisterScenes(game_);
        game_.LoadScene(scenes::kBoot);
        last_ = emscripten_get_now();
        return true;
    }

    // poll: run from the idle timer while the animation-frame loop is paused.
    void Frame(bool poll = false) {
        const double now = emscripten_get_now();
        const double frameMs = 1000.0 / (game_.targetFrameRate > 0 ? game_.targetFrameRate : 60);
        // A faster display (120 Hz) does not speed the game up: skip animation frames that
        // come early (the canvas keeps showing the last frame).
        if (!poll && frames_ > 0 && now - last_ < frameMs - 2.0) return;
        // A tab in the background gets no frames: coming back plays on, it does not jump. A
        // pause of our own plays as the time it took, so the waits that fell due end on time.
        const double longestStep = 0.1 + slept_;
        slept_ = 0.0;
        const float delta = static_cast<float>(std::clamp((now - last_) / 1000.0, 0.0, longestStep));
        last_ = now;
        if (fitDue_) FitCanvas();
        // What a worker thread would have handed over since the last frame.
        KorvanMobileAds::FramePump::Pump();
        game_.Frame(delta);
        audio_.Sync(game_);
        video_.Sync(game_, viewport_, 1.0 / dpr_);
        if (renderer_.LastDrawChanged()) ++presented_;
        if (frames_++ == 0) {
            std::puts("Heptad: first frame drawn");
            std::fflush(stdout);
        }
        const engine::IdleState idle = game_.Idle();
        const bool woken = engine::TakeWakeRequest();
        if (!idle.animating && !woken && audio_.PendingRenders() == 0)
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

    std::uint64_t Presented() const { return presented_; }
    bool Paused() const { return paused_; }

    std::string Probe() {
        if (!probeFonts_) {
            probeFonts_ = std::make_unique<platform::gl::LabelFonts>();
            probeFonts_->Load();
        }
        nlohmann::json doc = nlohmann::json::parse(platform::gl::DescribeLayoutJson(game_, viewport_, probeFonts_.get()), nullptr, false);
        if (!doc.is_object()) return "{}";
        // View pixels to the canvas's CSS pixels: the view's offset in the drawing buffer,
        // then divided by the device pixel ratio.
        const double css = 1.0 / dpr_;
        const double viewX = viewport_.x;
        const double viewY = viewport_.framebufferHeight - viewport_.y - viewport_.height;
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
        doc["canvas"] = {{"width", viewport_.framebufferWidth * css}, {"height", viewport_.framebufferHeight * css}};
        doc["viewCss"] = {{"x", viewX * css}, {"y", viewY * css}, {"width", viewport_.width * css}, {"height", viewport_.height * css}};
        return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    std::uint64_t FrameCount() const { return game_.Time().frameCount; }

    // The canvas or the safe area may have changed: measured again at the next frame.
    void Refit() {
        fitDue_ = true;
        Wake();
    }

private:
    // Stops asking the page for animation frames; the next frame is a poll from a timer in
    // `seconds` (a poll asks for no animation frame, so the page does no rendering work
    // for it unless the frame draws), or whatever wakes the game first.
    void Pause(double seconds) {
        if (!paused_) emscripten_pause_main_loop();
        paused_ = true;
        slept_ = seconds;
        if (timer_) emscripten_clear_timeout(timer_);
        timer_ = emscripten_set_timeout(&WebGame::OnTimer, seconds * 1000.0, this);
    }

    static void OnTimer(void* user) {
        auto* self = static_cast<WebGame*>(user);
        self->timer_ = 0;
        if (!self->paused_) return;
        // A page in the background stands still, as it gets no animation frames; the
        // visibility event wakes it when it comes back.
        EmscriptenVisibilityChangeEvent visibility{};
        if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS && visibility.hidden) return;
        self->Frame(/*poll=*/true);
    }

    static void OnWakeRequest();  // defined below, where the game lives

    static EM_BOOL OnResize(int, const EmscriptenUiEvent*, void* user) {
        static_cast<WebGame*>(user)->Refit();
        return EM_FALSE;
    }
    static EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent*, void* user) {
        static_cast<WebGame*>(user)->Refit();  // the phone may have turned meanwhile
        return EM_FALSE;
    }

    // The drawing buffer follows the canvas's CSS size (the page lays it out) times the device
    // pixel ratio; measured at the start and after each layout event (heptad_watch_layout).
    void FitCanvas() {
        fitDue_ = false;
        if (!watchingLayout_) {
            watchingLayout_ = true;
            heptad_watch_layout();
        }
        double cssW = 0, cssH = 0;
        emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
        dpr_ = std::max(emscripten_get_device_pixel_ratio(), 0.25);
        const int w = std::max(1, static_cast<int>(std::lround(cssW * dpr_)));
        const int h = std::max(1, static_cast<int>(std::lround(cssH * dpr_)));
        int curW = 0, curH = 0;
        emscripten_get_canvas_element_size(kCanvas, &curW, &curH);
        if (curW != w || curH != h) emscripten_set_canvas_element_size(kCanvas, w, h);
        viewport_ = platform::gl::FitView(w, h);
        renderer_.SetViewport(viewport_);
        if (viewport_.width > 0 && viewport_.height > 0) {
            game_.screen.width = viewport_.width;
            game_.screen.height = viewport_.height;
            // A CSS pixel is nominally 1/96 inch.
            game_.screen.dpi = static_cast<float>(96.0 * dpr_);
            // The insets are the page's; only what reaches into the view counts.
            double inset[2] = {0, 0};
            heptad_safe_area(inset);
            const int barTop = h - viewport_.y - viewport_.height, barBottom = viewport_.y;
            game_.screen.safeTop = static_cast<float>(std::max(0.0, inset[0] * dpr_ - barTop));
            game_.screen.safeBottom = static_cast<float>(std::max(0.0, inset[1] * dpr_ - barBottom));
        }
    }

    // Page coordinates (CSS pixels from the window's top left) to the game's view pixels.
    engine::Vec2 ToScreen(double clientX, double clientY) const {
        double r[4] = {0, 0, 0, 0};
        heptad_canvas_rect(r);
        const double px = (clientX - r[0]) * dpr_;
        const double py = (clientY - r[1]) * dpr_;
        const double top = viewport_.framebufferHeight - viewport_.y - viewport_.height;
        return {static_cast<float>(px - viewport_.x), static_cast<float>(py - top)};
    }

    void Pointer(engine::PointerPhase phase, double clientX, double clientY) {
        game_.Input().Pointer(phase, ToScreen(clientX, clientY));
    }

    void ListenForInput() {
        emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, &WebGame::OnMouse);
        // Moves and the release are followed on the whole window, so a drag that leaves the
        // canvas still ends.
        emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &WebGame::OnMouse);
        emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &WebGame::OnMouse);
        emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, &WebGame::OnTouch);
        emscripten_set_touchmove_callback(kCanvas, this, EM_TRUE, &WebGame::OnTouch);
        emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, &WebGame::OnTouch);
        emscripten_set_touchcancel_callback(kCanvas, this, EM_TRUE, &WebGame::OnTouch);
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &WebGame::OnKey);
        // A new size or the page coming back to the front needs a frame, even when paused.
        emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &WebGame::OnResize);
        emscripten_set_visibilitychange_callback(this, EM_FALSE, &WebGame::OnVisibility);
    }

    static EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* user) {
        auto* self = static_cast<WebGame*>(user);
        if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
        if (self->touchId_ >= 0) return EM_FALSE;  // a finger is the pointer now
        if (type != EMSCRIPTEN_EVENT_MOUSEMOVE || self->mouseDown_) self->Wake();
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
            default:
                return EM_FALSE;
        }
    }

    // The first finger down is the pointer until it lifts; other fingers are ignored. Taking
    // the events (true) also stops the browser's made-up mouse events and its scrolling.
    static EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* user) {
        auto* self = static_cast<WebGame*>(user);
        self->Wake();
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
        auto* self = static_cast<WebGame*>(user);
        heptad_resume_audio();
        if (e->repeat) return EM_FALSE;
        // The engine's key codes: Escape 256 (the phone's back button), letters as upper-case
        // ASCII, the space bar 32.
        const std::string key = e->key;
        int code = -1;
        if (key == "Escape") code = static_cast<int>(engine::Key::Escape);
        else if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') code = key[0] - 'a' + 'A';
        else if (key.size() == 1 && key[0] > ' ' && key[0] < 0x7f) code = key[0];
        else if (key == " ") code = ' ';
        if (code < 0) return EM_FALSE;
        self->game_.Input().KeyDown(code);
        self->Wake();
        return code == static_cast<int>(engine::Key::Escape) ? EM_TRUE : EM_FALSE;
    }

    engine::Engine game_;
    platform::web::FetchWebClient webClient_;
    platform::web::BrowserImageDecoder imageDecoder_;
    platform::web::BrowserLinkOpener linkOpener_;
    platform::web::BrowserReachability reachability_;
    platform::web::BrowserVibrator vibrator_;
    platform::gl::Renderer renderer_;
    platform::audio::AudioOutput audio_;
    platform::web::VideoOverlay video_;
    std::unique_ptr<platform::gl::LabelFonts> probeFonts_;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    platform::gl::Viewport viewport_;
    double dpr_ = 1.0;
    double last_ = 0.0;
    double slept_ = 0.0;  // the pause before this frame
    bool fitDue_ = true;  // the canvas's size or the safe area may have changed
    bool watchingLayout_ = false;
    bool paused_ = false;
    long timer_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t presented_ = 0;  // frames whose drawing changed the canvas
    bool mouseDown_ = false;
    int touchId_ = -1;
};

// The game lives as long as the page; it is never destroyed (the page closing ends it).
WebGame* g_game = nullptr;

void RunFrame() { g_game->Frame(); }

void WebGame::OnWakeRequest() {
    if (g_game) g_game->Wake();
}

}  // namespace

extern "C" {

// The layout of what is on the screen, for the browser tests: JSON with every visible item's
// box in the canvas's CSS pixels. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* heptad_probe() {
    static std::string text;
    text = g_game ? g_game->Probe() : std::string("{}");
    return text.c_str();
}

// The page is hidden or going away: the run on the board (when it is at rest) and every
// preference go to the browser's storage now. Called between frames, never inside one.
EMSCRIPTEN_KEEPALIVE void heptad_keep_run() {
    if (g_game) RunKeeper::SaveActiveRun();
}

// Something may have moved the canvas's size or the safe area (see heptad_watch_layout).
EMSCRIPTEN_KEEPALIVE void heptad_refit() {
    if (g_game) g_game->Refit();
}

// Frames the engine has run.
EMSCRIPTEN_KEEPALIVE int heptad_frame() { return g_game ? static_cast<int>(g_game->FrameCount()) : 0; }

// Frames whose drawing changed the canvas (the others did no WebGL work).
EMSCRIPTEN_KEEPALIVE int heptad_frames_presented() { return g_game ? static_cast<int>(g_game->Presented()) : 0; }

// 1 while the frame loop is paused because nothing animates.
EMSCRIPTEN_KEEPALIVE int heptad_idle() { return g_game && g_game->Paused() ? 1 : 0; }

}  // extern "C"

int main(int argc, char** argv) {
    std::printf("Heptad %s (web)\n", HEPTAD_VERSION);
    const Options options = ParseArguments(argc, argv);
    engine::Rand().Seed(options.seed);
    platform::web::ProvideEmbeddedFonts();
    heptad_follow_visibility();
    g_game = new WebGame(options);
    if (!g_game->Start()) return 1;
    // Returns at once; the page's animation frames run the game from here on.
    emscripten_set_main_loop(RunFrame, 0, 0);
    return 0;
}
