#include "platform/web/video_overlay.h"

#include <emscripten.h>

#include <cctype>

#include "engine/engine.h"
#include "engine/media.h"

// Places (creating it if needed) the overlay <video> at x, y, w, h CSS pixels from the canvas's
// top left. A source that is not an http(s) address is a file the game downloaded: it is read
// from the in-memory file system into a blob. A browser that refuses sound without a gesture
// gets the video muted rather than not at all; it stays muted (unmuting would make the browser
// pause it) until the player's first gesture gives the sound back (heptad_resume_audio, platform/web/web_window.cpp).
// clang-format off
EM_JS(void, heptad_video_show, (const char* address, int x, int y, int w, int h, int muted, int loop), {
    var canvas = document.getElementById('canvas');
    if (!canvas) return;
    var v = document.getElementById('heptad-video');
    if (!v) {
        v = document.createElement('video');
        v.id = 'heptad-video';
        v.setAttribute('playsinline', 'playsinline');
        // No crossOrigin: the element only shows the clip (its pixels never reach the canvas)
        // and the page is not cross-origin isolated, so a media host need not send CORS.
        v.style.position = 'fixed';
        v.style.pointerEvents = 'none';
        v.style.objectFit = 'fill';
        v.style.zIndex = '1';
        v.style.background = '#000';
        document.body.appendChild(v);
    }
    var r = canvas.getBoundingClientRect();
    v.style.left = (r.left + x) + 'px';
    v.style.top = (r.top + y) + 'px';
    v.style.width = w + 'px';
    v.style.height = h + 'px';
    if (muted) delete v.dataset.soundRefused;
    v.muted = !!muted || v.dataset.soundRefused === '1';
    v.loop = !!loop;
    var src = UTF8ToString(address);
    if (v.dataset.source !== src) {
        v.dataset.source = src;
        if (v.dataset.blob) { URL.revokeObjectURL(v.dataset.blob); delete v.dataset.blob; }
        var lower = src.toLowerCase();
        if (lower.indexOf('http:' + '//') === 0 || lower.indexOf('https:' + '//') === 0) {
            v.src = src;
        } else {
            try {
                var url = URL.createObjectURL(new Blob([FS.readFile(src)], { type: 'video/mp4' }));
                v.dataset.blob = url;
                v.src = url;
            } catch (e) {
                console.warn('Heptad: cannot read the video ' + src);
                return;
            }
        }
        var p = v.play();
        if (p && p.catch) p.catch(function(e) {
            // Only a refusal; a play cut short by a new source or the element going is not one.
            if (!e || e.name !== 'NotAllowedError' || v.muted) return;
            v.dataset.soundRefused = '1';
            v.muted = true;
            v.play().catch(function() {});
        });
    }
});

EM_JS(void, heptad_video_hide, (), {
    var v = document.getElementById('heptad-video');
    if (!v) return;
    v.pause();
    if (v.dataset.blob) URL.revokeObjectURL(v.dataset.blob);
    v.removeAttribute('src');
    v.load();
    v.remove();
});

// Seconds of the clip still to play once the element knows its length; -1 before (or without
// a clip).
EM_JS(double, heptad_video_remaining, (), {
    var v = document.getElementById('heptad-video');
    if (!v || !isFinite(v.duration) || v.duration <= 0) return -1;
    return Math.max(0, v.duration - v.currentTime);
});

// The element of a video the game keeps (one at a time; `id` tells a stale stream from the
// current one). It is fed from the in-memory file as a Blob. Until placed it has no size. The
// page records when it was opened and when its first picture was shown
// (window.heptadAdVideoTimes), for the load-to-first-picture measurement.
EM_JS(int, heptad_ad_video_open, (const char* path, int id), {
    var old = document.getElementById('heptad-ad-video');
    if (old) {
        old.pause();
        if (old.dataset.blob) URL.revokeObjectURL(old.dataset.blob);
        old.removeAttribute('src');
        old.remove();
    }
    var file = UTF8ToString(path);
    var url;
    try {
        url = URL.createObjectURL(new Blob([FS.readFile(file)], { type: file.slice(-5) === '.webm' ? 'video/webm' : 'video/mp4' }));
    } catch (e) {
        console.warn('Heptad: cannot read the video ' + file);
        return 0;
    }
    var v = document.createElement('video');
    v.id = 'heptad-ad-video';
    v.dataset.stream = String(id);
    v.dataset.blob = url;
    v.dataset.state = '0';
    v.dataset.loops = '0';
    v.setAttribute('playsinline', 'playsinline');
    v.preload = 'auto';
    v.style.position = 'fixed';
    v.style.pointerEvents = 'none';
    v.style.objectFit = 'contain';
    v.style.background = 'transparent';
    v.style.zIndex = '1';
    v.style.left = '0px';
    v.style.top = '0px';
    v.style.width = '0px';
    v.style.height = '0px';
    var times = { opened: performance.now(), playing: 0, firstFrame: 0 };
    window.heptadAdVideoTimes = times;
    v.addEventListener('loadeddata', function() { if (v.dataset.state === '0') v.dataset.state = '1'; });
    v.addEventListener('error', function() { v.dataset.state = '2'; });
    v.addEventListener('ended', function() { v.dataset.loops = String(Number(v.dataset.loops) + 1); });
    v.addEventListener('playing', function() { if (!times.playing) times.playing = performance.now(); });
    if (typeof v.requestVideoFrameCallback === 'function')
        v.requestVideoFrameCallback(function() { times.firstFrame = performance.now(); });
    v.src = url;
    document.body.appendChild(v);
    return 1;
});

EM_JS(int, heptad_ad_video_state, (int id), {
    var v = document.getElementById('heptad-ad-video');
    if (!v || v.dataset.stream !== String(id)) return 2;
    return Number(v.dataset.state);
});

// what: 0 play, 1 pause, 2 muted, 3 not muted, 4 close.
EM_JS(void, heptad_ad_video_do, (int id, int what), {
    var v = document.getElementById('heptad-ad-video');
    if (!v || v.dataset.stream !== String(id)) return;
    if (what === 0) {
        if (!v.paused || v.ended || v.dataset.asked === '1') return;
        v.dataset.asked = '1';
        var p = v.play();
        var done = function() { delete v.dataset.asked; };
        if (p && p.then) p.then(done, function(e) {
            done();
            // A browser that refuses sound without a gesture gets the ad muted rather than stuck.
            if (e && e.name === 'NotAllowedError' && !v.muted) { v.dataset.soundRefused = '1'; v.muted = true; }
        }); else done();
    } else if (what === 1) {
        if (!v.paused) v.pause();
    } else if (what === 2) {
        v.muted = true;
    } else if (what === 3) {
        v.muted = v.dataset.soundRefused === '1';
    } else if (what === 4) {
        v.pause();
        if (v.dataset.blob) URL.revokeObjectURL(v.dataset.blob);
        v.removeAttribute('src');
        v.load();
        v.remove();
    }
});

// what: 0 the position, 1 the length (0 while unknown), 2 passes ended, 3 ended (1/0).
EM_JS(double, heptad_ad_video_get, (int id, int what), {
    var v = document.getElementById('heptad-ad-video');
    if (!v || v.dataset.stream !== String(id)) return 0;
    if (what === 0) return v.currentTime || 0;
    if (what === 1) return isFinite(v.duration) && v.duration > 0 ? v.duration : 0;
    if (what === 2) return Number(v.dataset.loops);
    return v.ended ? 1 : 0;
});

EM_JS(void, heptad_ad_video_place, (int x, int y, int w, int h), {
    var v = document.getElementById('heptad-ad-video');
    var canvas = document.getElementById('canvas');
    if (!v || !canvas) return;
    var r = canvas.getBoundingClientRect();
    v.style.left = (r.left + x) + 'px';
    v.style.top = (r.top + y) + 'px';
    v.style.width = w + 'px';
    v.style.height = h + 'px';
});
// clang-format on

namespace platform::web {

namespace {

bool IsStreamed(const std::string& address) {
    const std::string head = address.substr(0, 8);
    const auto starts = [&head](const char* scheme) {
        std::size_t i = 0;
        for (; scheme[i] && i < head.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(head[i])) != scheme[i]) return false;
        return scheme[i] == '\0';
    };
    return starts("http://") || starts("https://");
}

int g_lastStream = 0;
int g_openStream = 0;  // the stream whose element is in the page

class WebVideoStream final : public engine::VideoStream {
public:
    explicit WebVideoStream(const std::string& path) : id_(++g_lastStream) {
        opened_ = heptad_ad_video_open(path.c_str(), id_) != 0;
        if (opened_) g_openStream = id_;
    }
    ~WebVideoStream() override {
        heptad_ad_video_do(id_, 4);
        if (g_openStream == id_) g_openStream = 0;
    }
    Status Poll() override {
        if (!opened_) return Status::kFailed;
        const int state = heptad_ad_video_state(id_);
        return state == 1 ? Status::kReady : state == 0 ? Status::kOpening : Status::kFailed;
    }
    double Duration() const override { return heptad_ad_video_get(id_, 1); }
    void Play() override { heptad_ad_video_do(id_, 0); }
    void Pause() override { heptad_ad_video_do(id_, 1); }
    void SetMuted(bool muted) override {
        if (muted_ == muted && known_) return;
        known_ = true;
        muted_ = muted;
        heptad_ad_video_do(id_, muted ? 2 : 3);
    }
    void SetLoop(bool) override {}  // an ad plays once
    double Time() const override { return heptad_ad_video_get(id_, 0); }
    int TakeLoopPoints() override {
        const int ended = static_cast<int>(heptad_ad_video_get(id_, 2));
        const int n = ended - taken_;
        taken_ = ended;
        return n;
    }
    bool Ended() const override { return heptad_ad_video_get(id_, 3) != 0.0; }
    std::shared_ptr<const engine::Texture> Frame() const override { return nullptr; }  // the element shows it
    void SetDrawSize(int, int) override {}

private:
    int id_;
    bool opened_ = false;
    bool muted_ = false;
    bool known_ = false;
    int taken_ = 0;
};

}  // namespace

std::unique_ptr<engine::VideoStream> WebVideoBackend::Open(const std::string& address) {
    if (address.empty() || IsStreamed(address)) return nullptr;
    return std::make_unique<WebVideoStream>(address);
}

VideoOverlay::~VideoOverlay() { Hide(); }

void VideoOverlay::Hide() {
    if (!shown_) return;
    heptad_video_hide();
    shown_ = false;
    url_.clear();
}

void VideoOverlay::Sync(engine::Engine& e, const gl::Viewport& vp, double cssPerPixel) {
    engine::VideoPlayer* playing = PlayingVideo(e);
    if (playing && !IsStreamed(playing->url)) {
        // The backend's element plays it; it only needs its place.
        Hide();
        const CssRect r = VideoPanelRect(e, *playing, vp, cssPerPixel);
        if (g_openStream != 0) heptad_ad_video_place(r.x, r.y, r.w, r.h);
        return;
    }
    if (!playing) {
        Hide();
        return;
    }
    if (shown_ && url_ == playing->url) {
        // The player's length is a guess until the element has read the clip; from then on the
        // game's player ends (or loops) when the element's clip does. The element's clock
        // started late (it had to load), so the end is counted from where the element is.
        const double remaining = heptad_video_remaining();
        if (remaining >= 0.0) playing->length = playing->Time() + static_cast<float>(remaining);
    }
    const CssRect r = VideoPanelRect(e, *playing, vp, cssPerPixel);
    if (shown_ && url_ == playing->url && muted_ == playing->muted && loop_ == playing->loop && r == rect_) return;
    url_ = playing->url;
    muted_ = playing->muted;
    loop_ = playing->loop;
    rect_ = r;
    heptad_video_show(url_.c_str(), r.x, r.y, r.w, r.h, muted_ ? 1 : 0, loop_ ? 1 : 0);
    shown_ = true;
}

}  // namespace platform::web
