// The renderer keeps its picture between frames and paints again only where the drawing
// changed. These play the game's moving moments frame by frame and draw every frame twice, in
// the same GL context: through the renderer as the front ends use it, and through one that
// paints the whole view every time. The two pictures must be the same, bit for bit.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "board/cell.h"
#include "board/dice_tray.h"
#include "board/table.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/gl/renderer.h"
#include "platform/headless/harness.h"
#include "scenes/game_scene.h"
#include "shell/on_off_setting.h"
#include "tests/render/game_boot.h"
#include "tests/render/render_fixture.h"

namespace {

using engine::Object;
using engine::headless::Harness;
using platform::gl::Pixels;

constexpr int kW = 540, kH = 960, kTallH = 1170;

// A returning player's board, its lesson done, with no ad network that ever fills (its banner
// would come in at a time of its own).
std::unique_ptr<Harness> BootBoard() {
    auto h = render_test::BootedGame(11, kW, kH);
    render_test::PastTheDragLesson(*h);
    return h;
}

Cell& CellAt(int index) {
    return *scenes::GameTable(engine::Engine::Current())->cells()[static_cast<std::size_t>(index)];
}

engine::Vec2 Rest() {
    return scenes::GameTable(engine::Engine::Current())->diceTray->GetObject().Parent()->Position().xy();
}

// Where the finger goes so that the piece's first dice lands on the cell (the piece floats two
// units above the finger).
engine::Vec2 FingerFor(int index) {
    const DiceTray& tray = *scenes::GameTable(engine::Engine::Current())->diceTray;
    const engine::Vec2 first = tray.diceSRs[0]->GetObject().Position().xy() - tray.GetObject().Position().xy();
    return CellAt(index).WorldPos() - first - engine::Vec2{0.f, 2.f};
}

struct Moment {
    const char* what;
    std::function<void(Harness&)> setUp;  // once, before the first frame compared
    // One frame's input and step; frame counts from 0.
    std::function<void(Harness&, int frame)> step;
    int frames;
    int tallFrom = -1;  // from this frame on the screen is a tall phone's (a new view size)
};

// A drag of the dealt piece from its rest to the cell, `frames` long, then its release.
void DragStep(Harness& h, int frame, int index, int frames) {
    const engine::Vec2 from = Rest(), to = FingerFor(index);
    if (frame == 0) h.Press(from);
    if (frame > 0 && frame <= frames) h.MoveTo(from + (to - from) * (static_cast<float>(frame) / frames));
    if (frame == frames + 1) h.Release(to);
    h.Step();
}

const Moment kMoments[] = {
    {"a drag in progress, back home", nullptr,
     [](Harness& h, int f) {
         const engine::Vec2 from = Rest(), to = from + engine::Vec2{-2.5f, 6.f};
         if (f == 0) h.Press(from);
         if (f > 0 && f <= 20) h.MoveTo(from + (to - from) * (static_cast<float>(f) / 20.f));
         if (f == 21) h.Release(to);
         h.Step();
     },
     60},
    {"a drop and its merge",
     [](Harness& h) {
         scenes::GameTable(engine::Engine::Current())->diceTray->CustomGenerate(2);
         for (int i : {11, 13}) CellAt(i).SetDice(2, CellAt(i).WorldPos());
         h.StepSeconds(0.5f);  // the new piece comes into the tray: dragged before, it would not drop
     },
     [](Harness& h, int f) { DragStep(h, f, 12, 10); }, 130},
    {"a rocket fired along its line",
     [](Harness& h) {
         scenes::GameTable(engine::Engine::Current())->diceTray->CustomGenerate(8);
         for (int i : {2, 7, 17, 22}) CellAt(i).SetDice(3, CellAt(i).WorldPos());
         h.StepSeconds(0.5f);
     },
     [](Harness& h, int f) { DragStep(h, f, 12, 8); }, 130},
    {"the settings pop up, the sound is switched off, they close", nullptr,
     [](Harness& h, int f) {
         Table& table = *scenes::GameTable(engine::Engine::Current());
         if (f == 0) table._Pause(true);
         if (f == 50)
             if (Object* sound = table.settingPanel->FindChild("card")->FindChild("sound"))
                 sound->GetComponent<OnOffSetting>()->_click();
         if (f == 60) table._Pause(false);
         h.Step();
     },
     100},
    {"the booster panel slides in and out", nullptr,
     [](Harness& h, int f) {
         Object* panel = h.GetEngine().ActiveScene()->Find("BoostPanel");
         if (panel && f == 0) panel->SetActive(true);
         if (panel && f == 45) panel->SetActive(false);
         h.Step();
     },
     70},
    {"a drag while the view grows taller", nullptr,
     [](Harness& h, int f) {
         const engine::Vec2 from = Rest(), to = from + engine::Vec2{1.5f, 5.f};
         if (f == 0) h.Press(from);
         if (f > 0 && f <= 16) h.MoveTo(from + (to - from) * (static_cast<float>(f) / 16.f));
         if (f == 17) h.Release(to);
         h.Step();
     },
     40, 8},
};

// The first pixel where the pictures differ, for the message.
std::string FirstDifference(const Pixels& a, const Pixels& b) {
    if (a.width != b.width || a.height != b.height)
        return std::to_string(a.width) + "x" + std::to_string(a.height) + " against " + std::to_string(b.width) + "x" +
               std::to_string(b.height);
    long long count = 0, first = -1;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
        if (a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2]) {
            if (first < 0) first = static_cast<long long>(i / 4);
            ++count;
        }
    if (first < 0) return "none";
    return std::to_string(count) + " pixels, the first at (" + std::to_string(first % a.width) + ", " +
           std::to_string(first / a.width) + ")";
}

// A drawing target of the test's own that keeps its pixels from frame to frame (as a browser's
// canvas that preserves its drawing buffer), apart from the shared one the other renderers
// paint over; a new size gives it new, undefined pixels.
class KeptTarget {
public:
    KeptTarget() {
        glGenFramebuffers(1, &fbo_);
        glGenTextures(1, &colour_);
    }
    ~KeptTarget() {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &colour_);
    }
    KeptTarget(const KeptTarget&) = delete;
    KeptTarget& operator=(const KeptTarget&) = delete;

    void Render(platform::gl::Renderer& renderer, engine::Engine& e, int w, int h, Pixels& out) {
        if (w != width_ || h != height_) {
            width_ = w;
            height_ = h;
            glBindTexture(GL_TEXTURE_2D, colour_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        renderer.SetViewport(platform::gl::FitView(w, h));
        renderer.Draw(e);
        renderer.ReadViewport(out);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

private:
    unsigned fbo_ = 0, colour_ = 0;
    int width_ = 0, height_ = 0;
};

class PartialRepaint : public ::testing::TestWithParam<Moment> {};

TEST_P(PartialRepaint, EveryFrameEqualsAWholeRepaint) {
    REQUIRE_GL();
    render_test::GlContext& gl = render_test::GlContext::Get();
    // All new, so that their atlases fill in the same order and every texel sits at the same
    // place in each. `kept` paints into a picture of its own and copies it to the target;
    // `direct` paints into a target that keeps its pixels; `whole` paints everything.
    platform::gl::Renderer kept, direct, whole;
    platform::gl::RendererOptions options;
    ASSERT_TRUE(kept.Init(options));
    options.targetKeepsPixels = true;
    ASSERT_TRUE(direct.Init(options));
    options.targetKeepsPixels = false;
    options.partialRepaint = false;
    ASSERT_TRUE(whole.Init(options));
    KeptTarget canvas;

    const Moment& m = GetParam();
    auto h = BootBoard();
    ASSERT_NE(scenes::GameTable(engine::Engine::Current()), nullptr);
    if (m.setUp) {
        m.setUp(*h);
        h->Step();
    }
    int partial = 0, partialDirect = 0;
    Pixels a, b, c;
    for (int f = 0; f < m.frames; ++f) {
        const int height = m.tallFrom >= 0 && f >= m.tallFrom ? kTallH : kH;
        h->GetEngine().screen.height = height;
        gl.RenderWith(kept, h->GetEngine(), kW, height, a);
        canvas.Render(direct, h->GetEngine(), kW, height, c);
        gl.RenderWith(whole, h->GetEngine(), kW, height, b);
        ASSERT_TRUE(a.width == b.width && a.height == b.height && a.rgba == b.rgba)
            << m.what << ", frame " << f << ", the kept picture: " << FirstDifference(a, b) << " differ";
        ASSERT_TRUE(c.width == b.width && c.height == b.height && c.rgba == b.rgba)
            << m.what << ", frame " << f << ", the target that keeps its pixels: " << FirstDifference(c, b)
            << " differ";
        if (kept.LastDrawChanged()) partial += kept.LastFrame().repaintedRects > 0;
        if (direct.LastDrawChanged()) partialDirect += direct.LastFrame().repaintedRects > 0;
        m.step(*h, f);
    }
    kept.Shutdown();
    direct.Shutdown();
    whole.Shutdown();
    // Not vacuous: some frames really were painted in pieces.
    EXPECT_GT(partial, 0) << m.what;
    EXPECT_GT(partialDirect, 0) << m.what;
}

INSTANTIATE_TEST_SUITE_P(Moments, PartialRepaint, ::testing::ValuesIn(kMoments),
                         [](const ::testing::TestParamInfo<Moment>& param) {
                             std::string name;
                             for (const char* c = param.param.what; *c && name.size() < 40; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name + "_" + std::to_string(param.index);
                         });

// A frame the front end presents costs the browser a readback and a composite whatever it
// holds, so a present that shows the same picture as the one before it is pure waste. A drop
// and its aftermath are played to the end (a fading caption's last steps round to nothing);
// every frame the renderer reports as changed must show pixels that differ from the last
// presented ones.
TEST(PresentedFrames, EveryPresentChangesThePicture) {
    REQUIRE_GL();
    render_test::GlContext& gl = render_test::GlContext::Get();
    struct Case {
        const char* what;
        std::function<void()> setUp;
        int diceAfter;  // what the drop leaves on its cell: it really landed
    };
    const Case cases[] = {
        {"a drop on an empty cell", [] { scenes::GameTable(engine::Engine::Current())->diceTray->CustomGenerate(2); },
         2},
        {"a drop and its merge",
         [] {
             scenes::GameTable(engine::Engine::Current())->diceTray->CustomGenerate(2);
             for (int i : {11, 13}) CellAt(i).SetDice(2, CellAt(i).WorldPos());
         },
         3},
        {"a rocket fired along its line",
         [] {
             scenes::GameTable(engine::Engine::Current())->diceTray->CustomGenerate(8);
             for (int i : {2, 7, 17, 22}) CellAt(i).SetDice(3, CellAt(i).WorldPos());
         },
         0},
    };
    for (const Case& c : cases) {
        platform::gl::Renderer renderer;
        ASSERT_TRUE(renderer.Init());
        auto h = BootBoard();
        c.setUp();
        h->StepSeconds(0.5f);  // the new piece comes into the tray
        Pixels shown, now;
        gl.RenderWith(renderer, h->GetEngine(), kW, kH, shown);
        int presented = 0, unchanged = 0;
        std::string frames;
        for (int f = 0; f < 400; ++f) {
            DragStep(*h, f, 12, 10);
            gl.RenderWith(renderer, h->GetEngine(), kW, kH, now);
            if (!renderer.LastDrawChanged()) continue;
            ++presented;
            if (now.rgba == shown.rgba) {
                ++unchanged;
                frames += " " + std::to_string(f);
            }
            shown = now;
        }
        renderer.Shutdown();
        EXPECT_EQ(CellAt(12).diceID(), c.diceAfter) << c.what << ": the drop did not play out";
        EXPECT_EQ(unchanged, 0) << c.what << ": " << presented
                                << " frames presented, these showed the last picture again:" << frames;
    }
}

}  // namespace
