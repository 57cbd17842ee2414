// What the renderer shows for a given engine state: sorting, visibility, group alpha, fills,
// text, raw images and unknown sprites; and that every sprite the game names has its own look.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/gl/sprite_art.h"
#include "platform/headless/harness.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "tests/render/drawing_fixture.h"

namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;
using platform::gl::Pixels;

using namespace render_test;

// Checks the renderer by its pixels: a RendererTest case fills a scene through Build, takes a
// picture with Draw and samples it at points where the right and the wrong result differ in
// colour. World and Canvas look a point up in world or canvas units, while CountNear counts
// matching pixels in a rectangle for shapes too fine for one sample. These cases need a GL context
// and skip without one; the SpriteArt, Letterbox and FitView tests call the rasteriser and the
// viewport arithmetic directly. Sprites go into GlobalAssets, which all tests of the program
// share, so one added here is still listed in later tests.
class RendererTest : public DrawingTest {};

// A plain block: "panel back" is opaque white everywhere, so the tint is the colour seen.
const engine::Sprite* Block() {
    // Registered on the first call only; later calls hand out the same pointer, so rebuilding a
    // scene for each case adds no further copies. The pointer is kept across tests and relies on
    // GlobalAssets keeping the sprite.
    static const engine::Sprite* s = [] {
        engine::Sprite sprite;
        sprite.name = "panel back";
        sprite.size = {2.f, 2.f};
        return engine::GlobalAssets().AddSprite(sprite);
    }();
    return s;
}

// Returns the renderer so that a caller can go on to disable it, or reach its object through
// GetObject. The block reaches 1 unit to each side of the given position, which is relative to the
// parent when there is one.
engine::SpriteRenderer& AddBlock(engine::Engine& e, const char* name, Vec2 at, Color c, int layer = 0, int order = 0,
                                 Object* parent = nullptr) {
    Object& o = e.CreateObject(name, parent);
    o.SetLocalPosition({at.x, at.y, 0.f});
    auto& sr = o.AddComponent<engine::SpriteRenderer>();
    sr.sprite = Block();
    sr.color = c;
    sr.sortingLayer = layer;
    sr.sortingOrder = order;
    return sr;
}

// The first block is created before the second, so the second wins when layer and order are both
// equal.
struct SortCase {
    const char* what;
    int firstLayer, firstOrder, secondLayer, secondOrder;
    Color expected;  // first is red, second is blue, both on the same spot
};

TEST_F(RendererTest, OverlappingSpritesFollowLayerThenOrderThenHierarchy) {
    REQUIRE_GL();
    // The first row gives the losing block the higher order, 9 against 0, to prove that order
    // counts only within one layer.
    const SortCase cases[] = {
        {"a higher layer wins over a later sprite", 2, 0, 1, 9, kRed},
        {"a higher layer wins over an earlier sprite", 0, 0, 1, 0, kBlue},
        {"same layer: the higher order wins", 1, 5, 1, 4, kRed},
        {"same layer and order: the later one wins", 1, 3, 1, 3, kBlue},
    };
    for (const SortCase& c : cases) {
        Build([&](engine::Engine& e) {
            AddBlock(e, "first", {0.f, 0.f}, kRed, c.firstLayer, c.firstOrder);
            AddBlock(e, "second", {0.f, 0.f}, kBlue, c.secondLayer, c.secondOrder);
        });
        // Both blocks cover the sampled point completely, so its colour names the one drawn last.
        const Rgb seen = World(Draw(), {0.f, 0.f});
        EXPECT_TRUE(Near(seen, c.expected)) << c.what << ": saw " << Show(seen);
    }
}

TEST_F(RendererTest, OnlyActiveObjectsAndEnabledRenderersShow) {
    REQUIRE_GL();
    Build([](engine::Engine& e) {
        // The blocks are 2 units wide and their centres at least 3 apart, so none can cover
        // another's sample point.
        AddBlock(e, "shown", {-3.f, 0.f}, kRed);
        AddBlock(e, "inactive", {0.f, 0.f}, kRed).GetObject().SetActive(false);
        AddBlock(e, "disabled", {3.f, 0.f}, kRed).SetEnabled(false);
        // The child stays active and enabled itself; it must vanish because its parent is
        // inactive.
        Object& parent = e.CreateObject("inactive parent");
        AddBlock(e, "child", {0.f, 4.f}, kRed, 0, 0, &parent);
        parent.SetActive(false);
    });
    const Pixels shot = Draw();
    EXPECT_TRUE(Near(World(shot, {-3.f, 0.f}), kRed));
    EXPECT_TRUE(Near(World(shot, {0.f, 0.f}), kBackground));
    EXPECT_TRUE(Near(World(shot, {3.f, 0.f}), kBackground));
    EXPECT_TRUE(Near(World(shot, {0.f, 4.f}), kBackground));
}

TEST_F(RendererTest, WorldSpritesFollowTheirTransform) {
    REQUIRE_GL();
    Build([](engine::Engine& e) {
        // A 2 x 2 block scaled to 4 x 1 and moved by its parent.
        Object& parent = e.CreateObject("parent");
        parent.SetLocalPosition({1.f, 2.f, 0.f});
        // The scale applies to the block alone and the offset comes from the parent, so it covers
        // x -1 to 3 and y 1.5 to 2.5. The probes at x 2.8 and -0.8 fall inside; y 2.7 and x 3.3
        // fall just outside.
        AddBlock(e, "wide", {0.f, 0.f}, kGreen, 0, 0, &parent).GetObject().SetLocalScale({2.f, 0.5f, 1.f});
    });
    const Pixels shot = Draw();
    EXPECT_TRUE(Near(World(shot, {1.f + 1.8f, 2.f}), kGreen));
    EXPECT_TRUE(Near(World(shot, {1.f - 1.8f, 2.f}), kGreen));
    EXPECT_TRUE(Near(World(shot, {1.f, 2.f + 0.7f}), kBackground));
    EXPECT_TRUE(Near(World(shot, {1.f + 2.3f, 2.f}), kBackground));
}

// No sprite is set, so the image shows as a flat rectangle of its tint. Position and size are in
// canvas units, the position relative to the parent.
engine::Image& AddImage(engine::Engine& e, Object& parent, const char* name, Vec2 at, Vec2 size, Color c) {
    Object& o = e.CreateObject(name, &parent);
    o.SetLocalPosition({at.x, at.y, 0.f});
    auto& image = o.AddComponent<engine::Image>();
    image.size = size;
    image.color = c;
    return image;
}

TEST_F(RendererTest, CanvasDrawsAboveTheWorldWithGroupAlpha) {
    REQUIRE_GL();
    Build([](engine::Engine& e) {
        // Sorting layer 30 must not lift a world sprite above the canvas, whose image is left at
        // its defaults.
        AddBlock(e, "world", {0.f, 0.f}, kBlue, 30);
        Object& canvas = e.CreateObject("Canvas");
        canvas.AddComponent<engine::Canvas>();
        AddImage(e, canvas, "over the world", {0.f, 0.f}, {60.f, 60.f}, kRed);
        Object& hidden = e.CreateObject("hidden group", &canvas);
        hidden.AddComponent<engine::CanvasGroup>().alpha = 0.f;
        AddImage(e, hidden, "hidden", {300.f, 0.f}, {100.f, 100.f}, kRed);
        Object& half = e.CreateObject("half group", &canvas);
        half.AddComponent<engine::CanvasGroup>().alpha = 0.5f;
        // 0.5 x 0.5 gives 0.25, about 64 of 255. Were only one of the groups applied, the grey
        // would be near 128, far outside the tolerance of 8.
        Object& quarter = e.CreateObject("quarter group", &half);
        quarter.AddComponent<engine::CanvasGroup>().alpha = 0.5f;
        AddImage(e, quarter, "faint", {-300.f, 0.f}, {100.f, 100.f}, {1.f, 1.f, 1.f, 1.f});
    });
    const Pixels shot = Draw();
    EXPECT_TRUE(Near(Canvas(shot, {0.f, 0.f}), kRed));
    EXPECT_TRUE(Near(Canvas(shot, {300.f, 0.f}), kBackground));
    // Nested groups multiply: a quarter of white over black.
    EXPECT_TRUE(Near(Canvas(shot, {-300.f, 0.f}), {0.25f, 0.25f, 0.25f, 1.f}, 8)) << Show(Canvas(shot, {-300.f, 0.f}));
}

// Points in filled must show the image's tint and points in empty the background; y points up, and
// the box reaches 100 units each way.
struct FillCase {
    const char* what;
    engine::FillMethod method;
    float amount;
    std::vector<Vec2> filled, empty;  // canvas offsets from the image's centre (200 x 200)
};

TEST_F(RendererTest, ImageFillShowsOnlyTheFilledPart) {
    REQUIRE_GL();
    // Vertical 0.5 covers y -100 to 0, and horizontal 0.25 covers x -100 to -50. Radial 0.25
    // sweeps 90 degrees: {80, 20} lies at about 76 and is filled, {50, -50} at 135 is not. Radial
    // 0.6 sweeps 216 degrees, which takes in {-30, -80} at about 201 but not {-80, 10} at about
    // 277. Amounts outside 0 to 1 must act like the nearer end, so 3 shows everything and -1
    // nothing.
    const FillCase cases[] = {
        {"vertical fills from the bottom",
         engine::FillMethod::Vertical,
         0.5f,
         {{0.f, -60.f}, {90.f, -10.f}},
         {{0.f, 60.f}, {-90.f, 10.f}}},
        {"horizontal fills from the left",
         engine::FillMethod::Horizontal,
         0.25f,
         {{-75.f, 0.f}},
         {{-20.f, 0.f}, {60.f, 0.f}}},
        {"radial sweeps clockwise from the top",
         engine::FillMethod::Radial,
         0.25f,
         {{50.f, 50.f}, {80.f, 20.f}},
         {{-50.f, 50.f}, {50.f, -50.f}, {-50.f, -50.f}}},
        {"radial past half",
         engine::FillMethod::Radial,
         0.6f,
         {{50.f, -50.f}, {-30.f, -80.f}},
         {{-50.f, 50.f}, {-80.f, 10.f}}},
        {"a fill written past the end shows it all",
         engine::FillMethod::Vertical,
         3.f,
         {{0.f, 90.f}, {0.f, -90.f}},
         {}},
        {"a negative fill shows nothing", engine::FillMethod::Horizontal, -1.f, {}, {{-90.f, 0.f}, {90.f, 0.f}}},
    };
    for (const FillCase& c : cases) {
        Build([&](engine::Engine& e) {
            Object& canvas = e.CreateObject("Canvas");
            canvas.AddComponent<engine::Canvas>();
            engine::Image& image = AddImage(e, canvas, "meter", {0.f, 0.f}, {200.f, 200.f}, kGreen);
            image.fill = c.method;
            image.fillAmount = c.amount;
        });
        const Pixels shot = Draw();
        for (Vec2 p : c.filled) EXPECT_TRUE(Near(Canvas(shot, p), kGreen)) << c.what << " at " << p.x << ", " << p.y;
        for (Vec2 p : c.empty)
            EXPECT_TRUE(Near(Canvas(shot, p), kBackground)) << c.what << " at " << p.x << ", " << p.y;
    }
}

// Takes pixel coordinates, not canvas units, with rows counted from the top. x1 and y1 are
// exclusive, so neighbouring rectangles share no pixel.
int CountNear(const Pixels& shot, int x0, int y0, int x1, int y1, Color c, int tolerance) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += Near(At(shot, x, y), c, tolerance);
    return n;
}

TEST_F(RendererTest, TextLabelsDrawTheirTextInsideTheirBox) {
    REQUIRE_GL();
    // Kept so the label can be changed after Build; the next Draw must show the new text and
    // alignment without a rebuilt scene.
    engine::TextLabel* label = nullptr;
    Build([&](engine::Engine& e) {
        Object& canvas = e.CreateObject("Canvas");
        canvas.AddComponent<engine::Canvas>();
        Object& o = e.CreateObject("label", &canvas);
        label = &o.AddComponent<engine::TextLabel>();
        label->text = "8888";
        label->fontSize = 120.f;
        label->color = kRed;
        label->size = {600.f, 200.f};
    });
    // The label spans canvas x -300..300, y -100..100: pixels 120..420, 430..530.
    const Pixels shot = Draw();
    // The box holds 300 x 100 = 30000 pixels, so 1500 asks for a twentieth of it in ink. The
    // tolerance of 40 also admits slightly blended glyph edges.
    const int inside = CountNear(shot, 120, 430, 420, 530, kRed, 40);
    EXPECT_GT(inside, 1500) << "the digits are missing";
    // The strips above and below the label start 10 pixels away from its box and must hold no ink
    // at all.
    EXPECT_EQ(CountNear(shot, 0, 0, kW, 420, kRed, 40) + CountNear(shot, 0, 540, kW, kH, kRed, 40), 0);

    // Right alignment moves the ink to the right half.
    label->align = engine::TextAlign::Right;
    label->text = "8";
    const Pixels right = Draw();
    // The box's middle is pixel 270, so the single digit must have ink in the rightmost 90 pixels
    // and none left of 300.
    EXPECT_GT(CountNear(right, 330, 430, 420, 530, kRed, 40), 200);
    EXPECT_EQ(CountNear(right, 120, 430, 300, 530, kRed, 40), 0);
}

TEST_F(RendererTest, RawImagesShowTheirPixelsAndFollowChanges) {
    REQUIRE_GL();
    // The test and the component share this texture, which lets the pixels be changed in place
    // below.
    auto texture = std::make_shared<engine::Texture>();
    texture->width = 2;
    texture->height = 1;
    texture->rgba = {255, 0, 0, 255, 0, 0, 255, 255};  // red on the left, blue on the right
    Build([&](engine::Engine& e) {
        Object& canvas = e.CreateObject("Canvas");
        canvas.AddComponent<engine::Canvas>();
        Object& o = e.CreateObject("picture", &canvas);
        auto& raw = o.AddComponent<engine::RawImage>();
        raw.texture = texture;
        raw.size = {400.f, 200.f};
    });
    Pixels shot = Draw();
    // Samples near the outer ends, 180 of 200 units from the middle, keep clear of the seam where
    // the two colours may blend.
    EXPECT_TRUE(Near(Canvas(shot, {-180.f, 0.f}), kRed, 10)) << Show(Canvas(shot, {-180.f, 0.f}));
    EXPECT_TRUE(Near(Canvas(shot, {180.f, 0.f}), kBlue, 10));

    // New pixels with a new version are uploaded again.
    texture->rgba = {0, 255, 0, 255, 0, 255, 0, 255};
    // The texture object and its dimensions stay the same, so the version is what tells the
    // renderer that the bytes differ.
    ++texture->version;
    shot = Draw();
    EXPECT_TRUE(Near(Canvas(shot, {-180.f, 0.f}), kGreen, 10));
}

TEST_F(RendererTest, AnUnknownSpriteIsDrawnAsAPlaceholderAndLoggedOnce) {
    REQUIRE_GL();
    engine::Sprite unknown;
    unknown.name = "a sprite nobody drew";
    unknown.size = {2.f, 2.f};
    // The sprite stays in GlobalAssets after this test, which is why the SpriteArt test skips it
    // by name.
    const engine::Sprite* sprite = engine::GlobalAssets().AddSprite(unknown);
    Build([&](engine::Engine& e) {
        for (int i = 0; i < 3; ++i) {
            Object& o = e.CreateObject("mystery");
            o.SetLocalPosition({-3.f + 3.f * static_cast<float>(i), 0.f, 0.f});
            o.AddComponent<engine::SpriteRenderer>().sprite = sprite;
        }
    });
    const Pixels shot = Draw();
    // Three objects over two draws make six uses of the unknown name, yet the log must hold a
    // single line about it.
    Draw();
    int lines = 0;
    for (const std::string& line : h_->Log().Lines()) lines += line.find("a sprite nobody drew") != std::string::npos;
    EXPECT_EQ(lines, 1);
    EXPECT_FALSE(Near(World(shot, {0.f, 0.f}), kBackground));
}

TEST_F(RendererTest, PlayingParticleEffectsShowAndStoppedOnesDoNot) {
    REQUIRE_GL();
    engine::ParticleEffect* burst = nullptr;
    engine::ParticleEffect* idle = nullptr;
    Build([&](engine::Engine& e) {
        Object& a = e.CreateObject("burst");
        a.SetLocalPosition({-3.f, 0.f, 0.f});
        burst = &a.AddComponent<engine::ParticleEffect>();
        burst->color = kGreen;
        burst->particleSize = 0.4f;
        Object& b = e.CreateObject("idle");
        b.SetLocalPosition({3.f, 0.f, 0.f});
        idle = &b.AddComponent<engine::ParticleEffect>();
        idle->color = kGreen;
    });
    burst->Play();
    // Six steps make 0.1 s, at 60 steps a second.
    h_->Step(6);  // 0.1 s in: the burst has spread a little
    const Pixels shot = Draw();
    // Within 1.5 units of each effect: 75 pixels around (-3, 0) and (3, 0).
    EXPECT_GT(CountNear(shot, 45, 405, 195, 555, kGreen, 90), 50) << "the burst is missing";
    // This effect was never played. The wide tolerance of 90 makes the zero checks stricter, as
    // even faint green counts.
    EXPECT_EQ(CountNear(shot, 345, 405, 495, 555, kGreen, 90), 0) << "a stopped effect shows";
    h_->StepSeconds(1.f);  // past its duration
    EXPECT_EQ(CountNear(Draw(), 45, 405, 195, 555, kGreen, 90), 0) << "a finished burst still shows";
}

TEST_F(RendererTest, AToggleThatIsOnIsRingedAndOneThatIsOffIsNot) {
    REQUIRE_GL();
    engine::Toggle* on = nullptr;
    Build([&](engine::Engine& e) {
        Object& canvas = e.CreateObject("Canvas");
        canvas.AddComponent<engine::Canvas>();
        for (int i = 0; i < 2; ++i) {
            Object& o = e.CreateObject("toggle", &canvas);
            o.SetLocalPosition({i == 0 ? -250.f : 250.f, 0.f, 0.f});
            // The toggles get no Image, so gold pixels can only come from the ring that the toggle
            // itself draws.
            auto& toggle = o.AddComponent<engine::Toggle>();
            toggle.size = {200.f, 200.f};
            if (i == 0) on = &toggle;
        }
    });
    on->SetIsOnWithoutNotify(true);
    const Pixels shot = Draw();
    // The ring lies along the edge of the 200 x 200 box: look at a band across its left side.
    const engine::Color gold{1.f, 0.8f, 0.25f, 1.f};
    // The toggle at x -250 is centred on pixel 145 and reaches 50 pixels each way, so its left
    // edge is at 95, inside the band 90 to 106. The other toggle's edge is at 345, inside 340 to
    // 356. The band is 20 rows high, so more than 20 matches need a ring wider than one pixel
    // column.
    EXPECT_GT(CountNear(shot, 90, 470, 106, 490, gold, 60), 20);
    EXPECT_EQ(CountNear(shot, 340, 470, 356, 490, gold, 60), 0);
}

TEST(SpriteArt, EverySpriteTheGameNamesHasItsOwnLook) {
    engine::headless::Harness h;
    scenes::RegisterScenes(h.GetEngine());
    h.GetEngine().LoadScene(scenes::kBoot);
    // Lets the app start up, so that the loop below sees the sprites registered by then; the
    // assertion after it keeps an empty list from passing unnoticed.
    h.StepSeconds(0.5f);
    ASSERT_FALSE(engine::GlobalAssets().Sprites().empty());
    Pixels out;
    for (const auto& sprite : engine::GlobalAssets().Sprites()) {
        if (sprite->name == "a sprite nobody drew") continue;  // the placeholder case above
        // The return value alone is checked: false means that there is no art under that name.
        EXPECT_TRUE(platform::gl::RasterizeSprite(sprite->name, 64, 64, out)) << "no art for '" << sprite->name << "'";
    }
}

TEST(SpriteArt, DiceValuesDifferInColourAndInPips) {
    // Each value must read on its own: the six faces differ pairwise in most pixels.
    std::vector<Pixels> faces(7);
    // Face v is stored at index v - 1. ASSERT stops the test if one is missing, since the
    // comparison below indexes two faces in step and needs both at the same size.
    for (int v = 1; v <= 7; ++v)
        ASSERT_TRUE(platform::gl::RasterizeSprite("dice " + std::to_string(v), 48, 48, faces[v - 1]));
    for (int a = 0; a < 7; ++a)
        for (int b = a + 1; b < 7; ++b) {
            int differing = 0;
            // Each pixel adds 0 or 1: the red, green and blue differences are summed first and
            // then compared with 60. Stepping by 4 leaves alpha out.
            for (std::size_t i = 0; i < faces[a].rgba.size(); i += 4)
                differing += std::abs(int(faces[a].rgba[i]) - int(faces[b].rgba[i])) +
                                 std::abs(int(faces[a].rgba[i + 1]) - int(faces[b].rgba[i + 1])) +
                                 std::abs(int(faces[a].rgba[i + 2]) - int(faces[b].rgba[i + 2])) >
                             60;
            // 48 x 48 / 3 is 768, so each of the 21 pairs must differ in more than a third of its
            // 2304 pixels.
            EXPECT_GT(differing, 48 * 48 / 3) << "dice " << a + 1 << " and " << b + 1 << " look alike";
        }
}

// The expected view lists x, y, width and height, then the whole framebuffer's size; the tests
// compare the first four.
struct LetterboxCase {
    int fbw, fbh;
    platform::gl::Viewport expected;
};

TEST(Letterbox, TheViewKeepsNineBySixteenCentredInAnyWindow) {
    // At 1920 x 1080 the width is 1080 x 9 / 16 = 607.5, rounded to 608, and the bars are (1920 -
    // 608) / 2 = 656. At 540 x 1200 the height is 960, which leaves 120 above and below. A 0 x 0
    // window must give an empty view, though it has no aspect ratio to work from.
    const LetterboxCase cases[] = {
        {540, 960, {0, 0, 540, 960, 540, 960}},
        {1080, 1920, {0, 0, 1080, 1920, 1080, 1920}},
        {1920, 1080, {656, 0, 608, 1080, 1920, 1080}},  // bars left and right
        {540, 1200, {0, 120, 540, 960, 540, 1200}},     // bars above and below
        {0, 0, {0, 0, 0, 0, 0, 0}},                     // minimised
    };
    for (const LetterboxCase& c : cases) {
        const platform::gl::Viewport v = platform::gl::Letterbox(c.fbw, c.fbh);
        EXPECT_EQ(v.x, c.expected.x) << c.fbw << "x" << c.fbh;
        EXPECT_EQ(v.y, c.expected.y) << c.fbw << "x" << c.fbh;
        EXPECT_EQ(v.width, c.expected.width) << c.fbw << "x" << c.fbh;
        EXPECT_EQ(v.height, c.expected.height) << c.fbw << "x" << c.fbh;
    }
}

// The front ends' view: any portrait shape from 3:4 to 9:21 is filled edge to edge; outside
// that range (and in landscape) the view is letterboxed to the nearer end of it.
TEST(FitView, FillsPortraitShapesFromThreeByFourToNineByTwentyOneAndLetterboxesTheRest) {
    // At 1080 x 2700 the height is held to 1080 x 21 / 9 = 2520, leaving 90 above and below.
    // Square and landscape windows take the 3:4 end: 1600 x 3 / 4 = 1200 with bars of 200, and
    // 1080 x 3 / 4 = 810 with bars of 555. The rows at exactly 3:4 and 9:21 pin both ends of the
    // range as filled.
    const LetterboxCase cases[] = {
        {540, 960, {0, 0, 540, 960, 540, 960}},          // 9:16
        {1080, 2340, {0, 0, 1080, 2340, 1080, 2340}},    // 9:19.5
        {1080, 2520, {0, 0, 1080, 2520, 1080, 2520}},    // 9:21
        {1200, 1600, {0, 0, 1200, 1600, 1200, 1600}},    // 3:4
        {412, 915, {0, 0, 412, 915, 412, 915}},          // a phone's CSS pixels
        {1080, 2700, {0, 90, 1080, 2520, 1080, 2700}},   // taller than 9:21: bars above and below
        {1600, 1600, {200, 0, 1200, 1600, 1600, 1600}},  // square: a 3:4 view, bars at the sides
        {1920, 1080, {555, 0, 810, 1080, 1920, 1080}},   // landscape
        {0, 0, {0, 0, 0, 0, 0, 0}},                      // minimised
    };
    for (const LetterboxCase& c : cases) {
        const platform::gl::Viewport v = platform::gl::FitView(c.fbw, c.fbh);
        EXPECT_EQ(v.x, c.expected.x) << c.fbw << "x" << c.fbh;
        EXPECT_EQ(v.y, c.expected.y) << c.fbw << "x" << c.fbh;
        EXPECT_EQ(v.width, c.expected.width) << c.fbw << "x" << c.fbh;
        EXPECT_EQ(v.height, c.expected.height) << c.fbw << "x" << c.fbh;
    }
}

}  // namespace
