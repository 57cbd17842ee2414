#include "platform/web/shared/video_rect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/engine.h"
#include "engine/media.h"
#include "engine/object.h"

namespace platform::web {

engine::VideoPlayer* PlayingVideo(const engine::Engine& e) {
    static std::vector<engine::VideoPlayer*> players;  // frame loop only; kept to spare a heap trip a frame
    players.clear();
    e.FindObjectsOfType(players);
    // A video of the game's own files (a full-screen ad's) covers everything: it goes first.
    engine::VideoPlayer* first = nullptr;
    for (engine::VideoPlayer* p : players) {
        if (!p->IsActiveAndEnabled() || !p->IsPlaying() || p->url.empty()) continue;
        if (p->url.rfind("http://", 0) != 0 && p->url.rfind("https://", 0) != 0) return p;
        if (!first) first = p;
    }
    return first;
}

CssRect VideoPanelRect(engine::Engine& e, const engine::VideoPlayer& player, const gl::Viewport& vp,
                       double cssPerPixel) {
    const engine::Object& o = player.GetObject();
    engine::Vec2 size{16.f / 9.f, 1.f};
    if (const auto* mesh = o.GetComponent<engine::SpriteRenderer>(); mesh && mesh->size.x > 0.f && mesh->size.y > 0.f)
        size = mesh->size;
    float left = 0.f, top = 0.f, right = 0.f, bottom = 0.f;
    bool first = true;
    for (const float cx : {-0.5f, 0.5f})
        for (const float cy : {-0.5f, 0.5f}) {
            const engine::Vec2 s = e.WorldToScreen(o.TransformPoint({cx * size.x, cy * size.y}));
            left = first ? s.x : std::min(left, s.x);
            right = first ? s.x : std::max(right, s.x);
            top = first ? s.y : std::min(top, s.y);
            bottom = first ? s.y : std::max(bottom, s.y);
            first = false;
        }
    // The view sits vp.x from the buffer's left, and its top row this far below the buffer's
    // top (GL counts rows from the bottom).
    const double viewTop = vp.framebufferHeight - vp.y - vp.height;
    const auto css = [cssPerPixel](double pixels) { return static_cast<int>(std::lround(pixels * cssPerPixel)); };
    CssRect r;
    r.x = css(vp.x + left);
    r.y = css(viewTop + top);
    r.w = css(vp.x + right) - r.x;
    r.h = css(viewTop + bottom) - r.y;
    return r;
}

}  // namespace platform::web
