// Where the browser lays its <video> element: over the end-game video panel as the game scene
// builds it, in the canvas's CSS pixels, for any canvas shape and pixel ratio.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/media.h"
#include "engine/object.h"
#include "platform/gl/renderer.h"
#include "platform/web/shared/video_rect.h"
#include "tests/board/game_scene_fixture.h"

namespace {

using platform::web::PlayingVideo;
using platform::web::VideoPanelRect;

// Builds on the game scene fixture so that the rectangle is measured on the panel the scene really
// creates. Each test first starts the video through the helper, then asks the web layer which
// player is showing or where it lies.
class VideoRectTest : public GameSceneTest {
protected:
    // Activates the panel before looking up its "video" child and playing it; the returned
    // reference belongs to the scene's component, so it is valid only while that object lives.
    engine::VideoPlayer& StartEndGameVideo() {
        engine::Object* panel = h.GetEngine().ActiveScene()->Find("EndGameVideoPanel");
        EXPECT_NE(panel, nullptr);
        panel->SetActive(true);
        auto* player = panel->FindChild("video")->GetComponent<engine::VideoPlayer>();
        player->url = "https://example.com/promo.mp4";
        player->Play();
        // Playback may begin some frames after Play(), so the engine is stepped until it does,
        // with 120 steps as the limit that keeps a failed start from hanging the test.
        for (int i = 0; i < 120 && !player->IsPlaying(); ++i) h.Step();
        EXPECT_TRUE(player->IsPlaying());
        return *player;
    }
};

TEST_F(VideoRectTest, OnlyAPlayingVisiblePlayerIsShown) {
    EXPECT_EQ(PlayingVideo(h.GetEngine()), nullptr) << "no video plays at the start";
    engine::VideoPlayer& player = StartEndGameVideo();
    EXPECT_EQ(PlayingVideo(h.GetEngine()), &player);
    player.Stop();
    EXPECT_EQ(PlayingVideo(h.GetEngine()), nullptr);
    player.Play();
    h.Step();
    ASSERT_EQ(PlayingVideo(h.GetEngine()), &player);
    // Stop() is not called here, so a null result must follow from deactivating the parent alone.
    player.GetObject().Parent()->SetActive(false);  // the panel closes
    EXPECT_EQ(PlayingVideo(h.GetEngine()), nullptr);
}

TEST_F(VideoRectTest, ThePanelSitsInTheLetterboxedViewAtEveryPixelRatio) {
    engine::VideoPlayer& player = StartEndGameVideo();
    const struct {
        const char* name;
        int bufferW, bufferH;
        double dpr;
    } cases[] = {
        {"exact 9:16", 1080, 1920, 1.0},
        {"wide window, bars left and right", 2400, 1920, 2.0},
        {"tall phone, bars above and below", 1284, 2778, 3.0},
        {"landscape", 1920, 1080, 1.5},
    };
    double widthShare = -1;  // of the view, the same in every case
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::gl::Viewport vp = platform::gl::Letterbox(c.bufferW, c.bufferH);
        // The engine's screen is the letterboxed view, not the whole buffer; the bars enter only
        // through vp.
        h.GetEngine().screen.width = vp.width;
        h.GetEngine().screen.height = vp.height;
        // CSS pixels per buffer pixel: at a ratio of 2, a 2400-wide buffer is 1200 CSS pixels
        // wide, so the centre expected below is 600.
        const double css = 1.0 / c.dpr;
        const auto r = VideoPanelRect(h.GetEngine(), player, vp, css);

        // Viewport y counts up from the buffer's bottom while CSS y counts down from the top,
        // hence the flip: a view 100 high at y = 10 in a 150-high buffer has 40 above it.
        const double viewX = vp.x * css, viewY = (c.bufferH - vp.y - vp.height) * css;
        const double viewW = vp.width * css, viewH = vp.height * css;
        EXPECT_NEAR(r.x + r.w / 2.0, c.bufferW * css / 2.0, 1.0) << "centred: the panel is at x = 0 under the camera";
        EXPECT_NEAR(static_cast<double>(r.w) / r.h, 9.0 / 5.06, 0.03) << "the mesh's 16:9";
        EXPECT_GE(r.x, viewX - 1);
        EXPECT_LE(r.x + r.w, viewX + viewW + 1);
        EXPECT_GE(r.y, viewY - 1);
        EXPECT_LE(r.y + r.h, viewY + viewH + 1);
        EXPECT_LT(r.y + r.h / 2.0, viewY + viewH / 2.0)
            << "the end-game panel is above the board's centre (y up in the world)";
        const double share = r.w / viewW;
        // The first case sets the reference share, and later ones are compared with it.
        if (widthShare < 0) widthShare = share;
        EXPECT_NEAR(share, widthShare, 0.01) << "the panel scales with the view";
    }
}

}  // namespace
