// How the renderer draws the pieces the screens are built from: world sprites that must show
// over the interface (a promotion video, the lesson's hand on a button), rounded panels and
// buttons that keep their corners at any width, and toggles whose off state darkens their look.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/headless/harness.h"
#include "tests/render/drawing_fixture.h"

namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;
using platform::gl::Pixels;

using namespace render_test;

// Antialiased edges of generated art differ a little more than flat blocks.
constexpr int kArtTolerance = 8;

class ArtDrawingTest : public DrawingTest {};

// "panel back" is opaque white everywhere: the tint is the colour seen.
const engine::Sprite* Block() { return engine::GlobalAssets().NamedSprite("panel back", {2.f, 2.f}); }

engine::Image& AddImage(engine::Engine& e, Object& parent, Vec2 at, Vec2 size, Color c, const engine::Sprite* look) {
    Object& o = e.CreateObject("image", &parent);
    o.SetLocalPosition({at.x, at.y, 0.f});
    auto& image = o.AddComponent<engine::Image>();
    image.sprite = look;
    image.size = size;
    image.color = c;
    return image;
}

Object& AddCanvas(engine::Engine& e, const char* name, int order) {
    Object& o = e.CreateObject(name);
    o.AddComponent<engine::Canvas>().sortingOrder = order;
    return o;
}

struct OverUiCase {
    const char* what;
    int spriteLayer;
    bool canvasAbove;  // a second canvas (order 5, green) covers the spot too
    Color expected;
};

TEST_F(ArtDrawingTest, OverUiLayersDrawBetweenTheGameCanvasAndTheCanvasesAboveIt) {
    REQUIRE_GL();
    const OverUiCase cases[] = {
        {"an ordinary layer stays under the interface", 3, false, kBlue},
        {"the over-interface layer shows above the game's canvas", engine::kOverUiSortingLayer, false, kRed},
        {"and stays under a canvas sorted above the game's", engine::kOverUiSortingLayer, true, kGreen},
    };
    for (const OverUiCase& c : cases) {
        Build([&](engine::Engine& e) {
            Object& sprite = e.CreateObject("video");
            auto& sr = sprite.AddComponent<engine::SpriteRenderer>();
            sr.sprite = Block();
            sr.color = kRed;
            sr.sortingLayer = c.spriteLayer;
            AddImage(e, AddCanvas(e, "game", 0), {}, {400.f, 400.f}, kBlue, nullptr);
            if (c.canvasAbove) AddImage(e, AddCanvas(e, "sheet", 5), {}, {300.f, 300.f}, kGreen, nullptr);
        });
        const Rgb seen = Canvas(Draw(), {0.f, 0.f});
        EXPECT_TRUE(Near(seen, c.expected, kArtTolerance)) << c.what << ": saw " << Show(seen);
    }
}

TEST_F(ArtDrawingTest, ASlicedLookKeepsItsRoundCornersOnAWideWidget) {
    REQUIRE_GL();
    // An 800 x 160 row whose look is 60 units square: each corner piece is 30 units, with a
    // rounded corner of 24. Stretched whole, the rounding would run 320 units along the edge.
    constexpr Vec2 kSize{800.f, 160.f};
    Build([&](engine::Engine& e) {
        AddImage(e, AddCanvas(e, "game", 0), {}, kSize, kRed, engine::GlobalAssets().SlicedSprite("row", 0.6f));
    });
    const Pixels shot = Draw();
    const float left = -kSize.x * 0.5f, top = kSize.y * 0.5f;
    struct Probe {
        const char* what;
        Vec2 at;
        Color expected;
    };
    const Probe probes[] = {
        {"the very corner is cut away", {left + 4.f, top - 4.f}, kBackground},
        {"the top edge is straight soon after the corner", {left + 60.f, top - 6.f}, kRed},
        {"the left edge is straight below the corner", {left + 6.f, 0.f}, kRed},
        {"the middle is filled", {0.f, 0.f}, kRed},
        {"nothing past the right end", {-left + 10.f, 0.f}, kBackground},
    };
    for (const Probe& p : probes) {
        const Rgb seen = Canvas(shot, p.at);
        EXPECT_TRUE(Near(seen, p.expected, 40)) << p.what << ": saw " << Show(seen);
    }
}

struct ToggleCase {
    const char* what;
    float offDim;
    bool on;
    float brightness;  // of the look's gold, at the look's centre
};

TEST_F(ArtDrawingTest, AToggleAskedToDimItsLookDoesSoOnlyWhileOff) {
    REQUIRE_GL();
    constexpr Color kGold{1.f, 0.8f, 0.2f, 1.f};
    const ToggleCase cases[] = {
        {"dimming toggle, off", 0.35f, false, 0.35f},
        {"dimming toggle, on", 0.35f, true, 1.f},
        {"plain toggle, off: the look as it is", 1.f, false, 1.f},
    };
    for (const ToggleCase& c : cases) {
        Build([&](engine::Engine& e) {
            auto& image = AddImage(e, AddCanvas(e, "game", 0), {}, {200.f, 200.f}, kGold, Block());
            auto& toggle = image.GetObject().AddComponent<engine::Toggle>();
            toggle.size = {200.f, 200.f};
            toggle.offDim = c.offDim;
            toggle.SetIsOnWithoutNotify(c.on);
        });
        const Rgb seen = Canvas(Draw(), {0.f, 0.f});
        const Color expected{kGold.r * c.brightness, kGold.g * c.brightness, kGold.b * c.brightness, 1.f};
        EXPECT_TRUE(Near(seen, expected, kArtTolerance)) << c.what << ": saw " << Show(seen);
    }
}

}  // namespace
