// The renderer keeps what objects draw and how labels lay out between frames, and skips a
// frame that would draw what the last one drew. These check that a kept look never shows
// stale: every kind of change shows in the very next frame, exactly as a scene built that way
// from the start draws; and that a still scene makes no GL work yet still reads back right.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/headless/harness.h"
#include "tests/render/drawing_fixture.h"

namespace {

using engine::Object;
using platform::gl::Pixels;
using namespace render_test;

class DrawCacheTest : public DrawingTest {
protected:
    // Draws, and says whether the renderer handed a new picture to GL.
    Pixels DrawNoting(bool& changed) {
        Pixels shot = Draw();
        changed = GlContext::Get().Renderer().LastDrawChanged();
        return shot;
    }
};

// "panel back" is opaque white everywhere: the tint is the colour seen.
Object& AddBlock(engine::Engine& e, const char* name, engine::Vec2 at, engine::Color c) {
    Object& o = e.CreateObject(name);
    o.SetLocalPosition({at.x, at.y, 0.f});
    auto& sr = o.AddComponent<engine::SpriteRenderer>();
    sr.sprite = engine::GlobalAssets().NamedSprite("panel back", {2.f, 2.f});
    sr.color = c;
    return o;
}

Object& AddCanvas(engine::Engine& e) {
    Object& canvas = e.CreateObject("Canvas");
    canvas.AddComponent<engine::Canvas>();
    return canvas;
}

engine::TextLabel& AddLabel(engine::Engine& e, Object& parent, const std::string& text) {
    Object& o = e.CreateObject("Label", &parent);
    o.SetLocalPosition({0.f, 300.f, 0.f});
    auto& label = o.AddComponent<engine::TextLabel>();
    label.text = text;
    label.fontSize = 160.f;
    label.size = {900.f, 200.f};
    return label;
}

std::shared_ptr<engine::Texture> Solid(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto t = std::make_shared<engine::Texture>();
    t->width = t->height = 4;
    for (int i = 0; i < 16; ++i) t->rgba.insert(t->rgba.end(), {r, g, b, 255});
    t->version = 1;
    return t;
}

Object* Named(engine::Engine& e, const char* name) { return e.ActiveScene()->Find(name); }

template <class T>
T& Get(engine::Engine& e, const char* name) {
    Object* o = Named(e, name);
    EXPECT_NE(o, nullptr) << name;
    return *o->GetComponent<T>();
}

struct ChangeCase {
    const char* what;
    // Builds the scene as it is before the change, or (changed) as it is after it.
    std::function<void(engine::Engine&, bool changed)> build;
    // Turns the scene from before into the scene after, in place.
    std::function<void(engine::Engine&)> change;
};

TEST_F(DrawCacheTest, EveryChangeShowsInTheNextFrameAsAFreshSceneDrawsIt) {
    REQUIRE_GL();
    const ChangeCase cases[] = {
        {"a label's text", [](engine::Engine& e, bool changed) { AddLabel(e, AddCanvas(e), changed ? "85" : "12"); },
         [](engine::Engine& e) { Get<engine::TextLabel>(e, "Label").text = "85"; }},
        {"a label's text grows a line",
         [](engine::Engine& e, bool changed) { AddLabel(e, AddCanvas(e), changed ? "12\n34" : "12"); },
         [](engine::Engine& e) { Get<engine::TextLabel>(e, "Label").text = "12\n34"; }},
        {"a label's font size",
         [](engine::Engine& e, bool changed) { AddLabel(e, AddCanvas(e), "12").fontSize = changed ? 90.f : 160.f; },
         [](engine::Engine& e) { Get<engine::TextLabel>(e, "Label").fontSize = 90.f; }},
        {"a left-aligned label's box",
         [](engine::Engine& e, bool changed) {
             auto& label = AddLabel(e, AddCanvas(e), "12");
             label.align = engine::TextAlign::Left;
             label.size.x = changed ? 500.f : 900.f;
         },
         [](engine::Engine& e) { Get<engine::TextLabel>(e, "Label").size.x = 500.f; }},
        {"a world sprite moves",
         [](engine::Engine& e, bool changed) {
             AddBlock(e, "block", changed ? engine::Vec2{3.f, 2.f} : engine::Vec2{-3.f, 0.f}, kRed);
         },
         [](engine::Engine& e) {
             Named(e, "block")->SetLocalPosition({3.f, 2.f, 0.f});
         }},
        {"the parent of a canvas image moves",
         [](engine::Engine& e, bool changed) {
             Object& parent = e.CreateObject("parent", &AddCanvas(e));
             parent.SetLocalPosition({changed ? 250.f : -250.f, 0.f, 0.f});
             Object& o = e.CreateObject("image", &parent);
             o.AddComponent<engine::Image>().color = kGreen;
         },
         [](engine::Engine& e) {
             Named(e, "parent")->SetLocalPosition({250.f, 0.f, 0.f});
         }},
        {"an object is deactivated",
         [](engine::Engine& e, bool changed) {
             AddBlock(e, "stays", {-3.f, 0.f}, kBlue);
             AddBlock(e, "block", {3.f, 0.f}, kRed).SetActive(!changed);
         },
         [](engine::Engine& e) { Named(e, "block")->SetActive(false); }},
        {"an object is destroyed",
         [](engine::Engine& e, bool changed) {
             AddBlock(e, "stays", {-3.f, 0.f}, kBlue);
             if (!changed) AddBlock(e, "block", {3.f, 0.f}, kRed);
         },
         [](engine::Engine& e) { e.Destroy(*Named(e, "block")); }},
        {"an object gains an image",
         [](engine::Engine& e, bool changed) {
             Object& o = e.CreateObject("bare", &AddCanvas(e));
             if (changed) o.AddComponent<engine::Image>().color = kBlue;
         },
         [](engine::Engine& e) { Named(e, "bare")->AddComponent<engine::Image>().color = kBlue; }},
        {"a raw image's texture changes its pixels",
         [](engine::Engine& e, bool changed) {
             Object& o = e.CreateObject("raw", &AddCanvas(e));
             o.AddComponent<engine::RawImage>().texture = changed ? Solid(0, 0, 255) : Solid(255, 0, 0);
         },
         [](engine::Engine& e) {
             engine::Texture& t = *Get<engine::RawImage>(e, "raw").texture;
             for (std::size_t i = 0; i < t.rgba.size(); i += 4) {
                 t.rgba[i] = 0;
                 t.rgba[i + 2] = 255;
             }
             ++t.version;
         }},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        bool changed = false;
        Build([&](engine::Engine& e) { c.build(e, true); });
        const Pixels expected = Draw();

        Build([&](engine::Engine& e) { c.build(e, false); });
        const Pixels before = Draw();
        DrawNoting(changed);  // the same again: nothing to hand over
        EXPECT_FALSE(changed);
        c.change(h_->GetEngine());
        h_->Step();
        const Pixels after = DrawNoting(changed);
        EXPECT_TRUE(changed);
        EXPECT_TRUE(after.rgba != before.rgba) << "the change does not show";
        EXPECT_TRUE(after.rgba == expected.rgba) << "the frame differs from the scene built that way";
    }
}

TEST_F(DrawCacheTest, AStillSceneMakesNoNewPictureAndStillReadsBackTheLastOne) {
    REQUIRE_GL();
    Build([](engine::Engine& e) {
        AddBlock(e, "block", {0.f, 0.f}, kRed);
        AddLabel(e, AddCanvas(e), "42");
    });
    bool changed = false;
    const Pixels first = DrawNoting(changed);
    EXPECT_TRUE(changed);
    ASSERT_TRUE(Near(World(first, {0.f, 0.f}), kRed));

    // Frames go on with nothing moving; the target meanwhile holds another picture, as the
    // back buffer after a swap may.
    h_->Step(3);
    GlContext::Get().Clobber(1.f, 0.f, 1.f);
    const Pixels still = DrawNoting(changed);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(still.rgba == first.rgba) << "the read-back shows what the framebuffer held, not the frame";

    // A new view is a new picture; so is a frame the front end asks to have drawn again.
    GlContext& gl = GlContext::Get();
    Pixels smaller;
    gl.Render(h_->GetEngine(), kW / 2, kH / 2, smaller);
    EXPECT_TRUE(gl.Renderer().LastDrawChanged());
    DrawNoting(changed);
    EXPECT_TRUE(changed);
    gl.Renderer().Invalidate();
    DrawNoting(changed);
    EXPECT_TRUE(changed);
    DrawNoting(changed);
    EXPECT_FALSE(changed);
}

}  // namespace

// A browser may take the GL context away and give a new one back: everything the renderer
// held (the atlas with the art and the glyphs, raw textures, buffers, programs) is made again,
// and the next frame, though nothing moved, paints the same picture into the cleared target.
TEST_F(DrawCacheTest, AfterANewContextTheSameSceneIsPaintedAgainAsBefore) {
    REQUIRE_GL();
    Build([](engine::Engine& e) {
        AddBlock(e, "block", {-2.f, -4.f}, kRed);
        Object& canvas = AddCanvas(e);
        AddLabel(e, canvas, "Seven 42");
        e.CreateObject("raw", &canvas).AddComponent<engine::RawImage>().texture = Solid(0, 0, 255);
    });
    bool changed = false;
    const Pixels first = DrawNoting(changed);
    h_->Step(2);
    Draw();

    GlContext& gl = GlContext::Get();
    gl.Clobber(1.f, 0.f, 1.f);  // a new context's drawing buffer holds nothing of the old picture
    ASSERT_TRUE(gl.Renderer().RebuildAfterContextLoss());
    const Pixels again = DrawNoting(changed);
    EXPECT_TRUE(changed) << "a still scene is painted again after a new context";
    EXPECT_TRUE(again.rgba == first.rgba) << "the picture after a new context differs from the one before";
    DrawNoting(changed);
    EXPECT_FALSE(changed);
}
