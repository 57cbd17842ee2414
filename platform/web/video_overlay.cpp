#include "platform/web/video_overlay.h"

#include <emscripten.h>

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
// clang-format on

namespace platform::web {

VideoOverlay::~VideoOverlay() { Hide(); }

void VideoOverlay::Hide() {
    if (!shown_) return;
    heptad_video_hide();
    shown_ = false;
    url_.clear();
}

void VideoOverlay::Sync(engine::Engine& e, const gl::Viewport& vp, double cssPerPixel) {
    engine::VideoPlayer* playing = PlayingVideo(e);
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
