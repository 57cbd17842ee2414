// The layout probe reports boxes where the renderer draws: labels as their ink, world sprites
// through the camera; and it lists what shows, with paths, kinds and alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/gl/layout_probe.h"
#include "platform/headless/harness.h"
#include "tests/render/render_fixture.h"

namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;
using platform::gl::LaidOutItem;
using platform::gl::Pixels;

// A 9:16 portrait view. Canvas sizes come out at half a pixel per unit here, and an orthographic
// size of 9.6 gives 960 / 19.2 = 50 pixels per world unit; the numbers expected below rest on
// both.
constexpr int kW = 540, kH = 960;

// Loads the fonts on first use and hands the same object to later probes. It is never deleted, so
// no destructor runs at exit.
const platform::gl::LabelFonts& Fonts() {
    static const platform::gl::LabelFonts* fonts = [] {
        auto* f = new platform::gl::LabelFonts;
        f->Load();
        return f;
    }();
    return *fonts;
}

// A scene of our own on a black camera, at 540 x 960.
class ProbeTest : public ::testing::Test {
protected:
    // Replaces any earlier harness with a fresh one whose only scene holds the camera plus
    // whatever the callback adds, then loads it and steps once. A test may call it repeatedly, but
    // pointers into the previous scene die with each call.
    void Build(std::function<void(engine::Engine&)> build) {
        // Destroys the old harness first. The assignment below would otherwise construct the new
        // one while the old one was still alive.
        h_.reset();
        engine::headless::HarnessOptions options;
        options.screenWidth = kW;
        options.screenHeight = kH;
        h_ = std::make_unique<engine::headless::Harness>(std::move(options));
        // The callback is captured by value, so the registered scene keeps its own copy and does
        // not depend on this function's parameter.
        h_->GetEngine().RegisterScene(7, "probe test", [build](engine::Engine& e) {
            Object& cam = e.CreateObject("Main Camera");
            cam.SetLocalPosition({0.f, 0.f, -10.f});
            cam.AddComponent<engine::Camera>().backgroundColor = Color{0.f, 0.f, 0.f, 1.f};
            build(e);
        });
        h_->GetEngine().LoadScene(7);
        h_->Step();
    }
    // Describes the current scene without stepping it. Passing false gives the probe no fonts,
    // which suits tests that do not measure labels.
    std::vector<LaidOutItem> Probe(bool fonts = true) {
        return platform::gl::DescribeLayout(h_->GetEngine(), platform::gl::Letterbox(kW, kH),
                                            fonts ? &Fonts() : nullptr);
    }
    // Matches path and kind together because one object can yield several items: an object with an
    // Image and a Button is listed once as "image" and once as "button" under the same path.
    // Returns the first match, or null, which callers must check before reading.
    const LaidOutItem* Item(const std::vector<LaidOutItem>& items, const std::string& path, const std::string& kind) {
        for (const LaidOutItem& i : items)
            if (i.path == path && i.kind == kind) return &i;
        return nullptr;
    }
    // The answer points into the list: a temporary list would leave it dangling.
    const LaidOutItem* Item(std::vector<LaidOutItem>&&, const std::string&, const std::string&) = delete;
    engine::Engine& E() { return h_->GetEngine(); }
    std::unique_ptr<engine::headless::Harness> h_;
};

// The bounding box of the pixels brighter than the black background.
struct Ink {
    // Starts inverted, so the first bright pixel replaces all four values through min and max.
    // Until then the edges are meaningless.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool Any() const { return x1 >= 0; }
};
// Scans the whole picture. Row 0 counts as the top, as in the probe's boxes, so the two can be
// compared directly.
Ink InkOf(const Pixels& p) {
    Ink ink;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* px = p.At(x, y);
            // Sums the three colour channels out of 765 to skip the background and the faintest
            // edges: 30, 30, 30 counts as ink, 29, 30, 30 does not.
            if (px[0] + px[1] + px[2] < 90) continue;
            ink.x0 = std::min(ink.x0, x);
            ink.y0 = std::min(ink.y0, y);
            // The right and bottom edges are exclusive: a single pixel at x = 10 gives 10 to 11, a
            // width of 1, which matches the probe's x + w.
            ink.x1 = std::max(ink.x1, x + 1);
            ink.y1 = std::max(ink.y1, y + 1);
        }
    return ink;
}

// Creates a new canvas on each call, so call it once per scene and keep the reference; a second
// call would add another root with the same path.
Object& CanvasRoot(engine::Engine& e) {
    Object& canvas = e.CreateObject("Canvas");
    canvas.AddComponent<engine::Canvas>();
    return canvas;
}

struct LabelCase {
    const char* what;
    std::string text;
    float fontSize;
    engine::TextAlign align;
    Vec2 at;  // canvas units
    float scale;
};

// Renders each label and probes the same unstepped scene, then compares the drawn pixels with the
// reported box edge by edge. The cases vary alignment, line count and object scale, since each of
// them moves or resizes the ink.
TEST_F(ProbeTest, ALabelsBoxHoldsTheInkTheRendererDraws) {
    REQUIRE_GL();
    const LabelCase cases[] = {
        {"centred caption", "SETTINGS", 64.f, engine::TextAlign::Center, {0.f, 300.f}, 1.f},
        {"bold score, left aligned", "1234", 110.f, engine::TextAlign::Left, {-200.f, -500.f}, 1.f},
        {"right aligned, two lines", "BEST\n999", 56.f, engine::TextAlign::Right, {150.f, 0.f}, 1.f},
        {"scaled by its object", "GO", 96.f, engine::TextAlign::Center, {100.f, 700.f}, 0.6f},
    };
    for (const LabelCase& c : cases) {
        Build([&](engine::Engine& e) {
            Object& o = e.CreateObject("label", &CanvasRoot(e));
            o.SetLocalPosition({c.at.x, c.at.y, 0.f});
            o.SetLocalScale({c.scale, c.scale, 1.f});
            auto& label = o.AddComponent<engine::TextLabel>();
            label.text = c.text;
            label.fontSize = c.fontSize;
            label.align = c.align;
            // Far larger than the text: 700 x 192 units for the first case, or 350 x 96 pixels. A
            // probe that reported this rectangle instead of the ink would miss the tolerances
            // below.
            label.size = {700.f, c.fontSize * 3.f};
        });
        Pixels shot;
        render_test::GlContext::Get().Render(E(), kW, kH, shot);
        const Ink ink = InkOf(shot);
        // Stops before the comparisons, because an empty Ink still holds its inverted starting
        // values.
        ASSERT_TRUE(ink.Any()) << c.what;
        const std::vector<LaidOutItem> items = Probe();
        const LaidOutItem* box = Item(items, "Canvas/label", "label");
        ASSERT_NE(box, nullptr) << c.what;
        EXPECT_EQ(box->text, c.text);
        // The box is the ink, to a pixel or so of the distance field's smoothing.
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(ink.x0, box->x, 1.5f);
        EXPECT_NEAR(ink.x1, box->x + box->w, 1.5f);
        EXPECT_NEAR(ink.y0, box->y, 1.5f);
        EXPECT_NEAR(ink.y1, box->y + box->h, 1.5f);
    }
}

struct CameraCase {
    const char* what;
    Vec2 camera;
    // Half the view's height in world units, so halving it doubles the pixels per unit.
    float orthographicSize;
};

// Checks the box twice: against the camera arithmetic, to catch a wrong projection, and against
// the drawn pixels, to catch a probe and renderer that disagree.
TEST_F(ProbeTest, WorldSpriteBoxesFollowTheCamera) {
    REQUIRE_GL();
    // Added to the global assets once and reused by each case, although every case builds a new
    // harness.
    static const engine::Sprite* block = [] {
        engine::Sprite s;
        s.name = "panel back";  // opaque everywhere
        s.size = {2.f, 2.f};
        return engine::GlobalAssets().AddSprite(s);
    }();
    const CameraCase cases[] = {
        {"centred camera", {0.f, 0.f}, 9.6f},
        {"camera moved right and up", {1.5f, 2.f}, 9.6f},
        {"camera zoomed in", {0.f, 0.f}, 4.8f},
    };
    for (const CameraCase& c : cases) {
        Build([&](engine::Engine& e) {
            Object& o = e.CreateObject("block");
            o.SetLocalPosition({1.f, 2.f, 0.f});
            o.SetLocalScale({1.5f, 0.5f, 1.f});
            auto& sr = o.AddComponent<engine::SpriteRenderer>();
            sr.sprite = block;
        });
        // The camera is changed after the scene's step and nothing steps it again, so the renderer
        // and the probe see the same values.
        engine::Camera* cam = E().MainCamera();
        cam->orthographicSize = c.orthographicSize;
        cam->GetObject().SetLocalPosition({c.camera.x, c.camera.y, -10.f});
        Pixels shot;
        render_test::GlContext::Get().Render(E(), kW, kH, shot);
        const Ink ink = InkOf(shot);
        const std::vector<LaidOutItem> items = Probe();
        const LaidOutItem* box = Item(items, "block", "sprite");
        ASSERT_TRUE(ink.Any()) << c.what;
        ASSERT_NE(box, nullptr) << c.what;
        SCOPED_TRACE(c.what);
        // Where the camera puts it: pixels per unit are half the view's height over the size.
        const float ppu = kH * 0.5f / c.orthographicSize;
        // The block is 2 x 2 units scaled to 3 x 1, centred on (1, 2), so its left edge is 1 - 1.5
        // = -0.5. With the camera centred at 50 pixels per unit that is 270 - 25 = 245; with the
        // camera at x = 1.5 it is 270 - 100 = 170.
        EXPECT_NEAR(box->x, kW * 0.5f + (1.f - 1.5f - c.camera.x) * ppu, 0.5f);
        // World y grows upwards and pixel y downwards, hence the subtraction and the use of the
        // top edge: 480 - 2.5 * 50 = 355 for the centred camera.
        EXPECT_NEAR(box->y, kH * 0.5f - (2.f + 0.5f - c.camera.y) * ppu, 0.5f);
        EXPECT_NEAR(box->w, 3.f * ppu, 0.5f);
        EXPECT_NEAR(box->h, 1.f * ppu, 0.5f);
        EXPECT_NEAR(ink.x0, box->x, 1.5f);
        EXPECT_NEAR(ink.x1, box->x + box->w, 1.5f);
        EXPECT_NEAR(ink.y0, box->y, 1.5f);
        EXPECT_NEAR(ink.y1, box->y + box->h, 1.5f);
        EXPECT_EQ(box->canvasOrder, platform::gl::kWorldOrder);
    }
}

// No GL needed from here on: the probe is plain arithmetic over the scene.
TEST_F(ProbeTest, ListsWhatShowsWithPathsKindsAndAlpha) {
    Build([](engine::Engine& e) {
        Object& canvas = CanvasRoot(e);
        canvas.GetComponent<engine::Canvas>()->sortingOrder = 3;
        Object& panel = e.CreateObject("Panel", &canvas);
        panel.AddComponent<engine::CanvasGroup>().alpha = 0.5f;
        Object& ok = e.CreateObject("OK", &panel);
        auto& image = ok.AddComponent<engine::Image>();
        image.size = {200.f, 100.f};
        image.color = Color{1.f, 1.f, 1.f, 0.5f};
        ok.AddComponent<engine::Button>().size = {200.f, 100.f};
        Object& meter = e.CreateObject("Meter", &canvas);
        meter.SetLocalPosition({0.f, -400.f, 0.f});
        auto& fill = meter.AddComponent<engine::Image>();
        fill.size = {200.f, 200.f};
        fill.fill = engine::FillMethod::Vertical;
        fill.fillAmount = 0.25f;
        Object& empty = e.CreateObject("Empty", &canvas);
        auto& none = empty.AddComponent<engine::Image>();
        none.fill = engine::FillMethod::Horizontal;
        // An image filled to zero draws nothing, so it must be absent from the list rather than
        // present with an empty box.
        none.fillAmount = 0.f;
        Object& hidden = e.CreateObject("Hidden", &canvas);
        hidden.AddComponent<engine::TextLabel>().text = "not shown";
        Object& child = e.CreateObject("Child", &hidden);
        child.AddComponent<engine::Image>();
        // Only the parent is switched off. The child stays active itself and must still vanish
        // with it.
        hidden.SetActive(false);
        e.CreateObject("Blank", &canvas).AddComponent<engine::TextLabel>();  // no text: nothing drawn
    });
    const std::vector<LaidOutItem> items = Probe(false);
    const LaidOutItem* image = Item(items, "Canvas/Panel/OK", "image");
    const LaidOutItem* button = Item(items, "Canvas/Panel/OK", "button");
    ASSERT_NE(image, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_FLOAT_EQ(image->alpha, 0.25f);  // group alpha times colour alpha
    // The button takes the group's alpha alone; the image's own colour alpha does not reach it.
    EXPECT_FLOAT_EQ(button->alpha, 0.5f);
    EXPECT_EQ(image->canvasOrder, 3);
    // 200 x 100 canvas units at half a pixel each, centred in the 540 x 960 view.
    EXPECT_NEAR(button->x, 220.f, 0.01f);
    EXPECT_NEAR(button->y, 455.f, 0.01f);
    EXPECT_NEAR(button->w, 100.f, 0.01f);
    EXPECT_NEAR(button->h, 50.f, 0.01f);
    // A vertical fill reports its drawn part: the bottom quarter.
    const LaidOutItem* meter = Item(items, "Canvas/Meter", "image");
    ASSERT_NE(meter, nullptr);
    // The full image is 100 pixels tall, from 630 to 730. A quarter of that leaves 25, from 705 to
    // 730, so the bottom edge stays put while the top moves down.
    EXPECT_NEAR(meter->h, 25.f, 0.01f);
    EXPECT_NEAR(meter->y + meter->h, 480.f + 200.f + 50.f, 0.01f);
    for (const LaidOutItem& i : items) {
        // Searching for the name anywhere in the path covers both the hidden object and its child.
        EXPECT_EQ(i.path.find("Hidden"), std::string::npos) << i.path;
        EXPECT_NE(i.path, "Canvas/Empty");
        EXPECT_NE(i.path, "Canvas/Blank");
    }
}

TEST_F(ProbeTest, AnAnimatedHandIsReportedWhereItIsPosedWithItsState) {
    static const engine::Sprite* hand = [] {
        engine::Sprite s;
        s.name = "tutorial hand";
        s.size = {1.f, 1.f};
        return engine::GlobalAssets().AddSprite(s);
    }();
    Build([](engine::Engine& e) {
        e.CreateObject("Tray").SetLocalPosition({0.f, -5.f, 0.f});
        Object& o = e.CreateObject("hand");
        // Deliberately unlike the pose: left here, the hand's centre would be at pixel (420, 330)
        // instead of the expected (275, 755).
        o.SetLocalPosition({3.f, 3.f, 0.f});
        o.AddComponent<engine::SpriteRenderer>().sprite = hand;
        auto& animator = o.AddComponent<engine::Animator>();
        animator.states = {"tap to rotate"};
        animator.Play("tap to rotate");
    });
    const std::vector<LaidOutItem> items = Probe(false);
    const LaidOutItem* item = Item(items, "hand", "sprite");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->state, "tap to rotate");
    // A tap bobs the fingertip over the tray: the sprite's centre sits 0.1 right, 0.5 below it.
    constexpr float kPixelsPerUnit = kH / 19.2f;
    // Tray at y = -5 and the centre 0.5 below it make 5.5 units under the view's middle: 480 + 275
    // = 755. Across, 270 + 5 = 275.
    EXPECT_NEAR(item->x + item->w * 0.5f, kW * 0.5f + 0.1f * kPixelsPerUnit, 0.5f);
    EXPECT_NEAR(item->y + item->h * 0.5f, kH * 0.5f + 5.5f * kPixelsPerUnit, 0.5f);
    EXPECT_NE(
        platform::gl::DescribeLayoutJson(E(), platform::gl::Letterbox(kW, kH)).find("\"state\":\"tap to rotate\""),
        std::string::npos);
}

TEST_F(ProbeTest, JsonCarriesTheViewAndEscapesTexts) {
    Build([](engine::Engine& e) {
        auto& label = e.CreateObject("Quote \"me\"", &CanvasRoot(e)).AddComponent<engine::TextLabel>();
        // Holds a quote, a backslash and a line break, each of which must be escaped in JSON. The
        // object's name adds quotes to the path as well.
        label.text = "say \"hi\"\\\nbye";
    });
    // The framebuffer is 640 wide and the view 540, so the spare 100 splits into 50 on each side,
    // the x expected in the JSON.
    platform::gl::Viewport vp = platform::gl::Letterbox(kW + 100, kH);  // bars left and right
    const std::string json = platform::gl::DescribeLayoutJson(E(), vp);
    EXPECT_NE(json.find("\"scene\":\"probe test\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"view\":{\"x\":50,\"y\":0,\"width\":540,\"height\":960}"), std::string::npos) << json;
    EXPECT_NE(json.find("\"path\":\"Canvas/Quote \\\"me\\\"\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"text\":\"say \\\"hi\\\"\\\\\\nbye\""), std::string::npos) << json;
    EXPECT_EQ(json.back(), '}');
}

}  // namespace
