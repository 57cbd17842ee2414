// Videos drawn for real: a playing video's pictures replace the poster on its mesh, and a video
// player without a mesh (a full-screen advertisement) fills the view. Decoded by FFmpeg from the
// IAB's sample video, on the decoder's own clock (no sound device here).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "engine/assets.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "engine/ui_build.h"
#include "engine/video_backend.h"
#include "platform/video/ffmpeg_video.h"
#include "tests/render/drawing_fixture.h"

namespace {

using namespace render_test;
using Clock = std::chrono::steady_clock;

const std::string kSample =
    std::string(HEPTAD_SOURCE_DIR) + "/tests/fixtures/video/VAST-4.0-Short-Intro-low-resolution.mp4";

// A fingerprint of the picture inside a rectangle of view pixels.
std::uint64_t Region(const platform::gl::Pixels& p, int x0, int y0, int x1, int y1) {
    std::uint64_t sum = 1469598103934665603ull;
    for (int y = y0; y < y1; y += 3)
        for (int x = x0; x < x1; x += 3) {
            const std::uint8_t* px = p.At(x, y);
            sum = (sum ^ (px[0] | px[1] << 8 | px[2] << 16)) * 1099511628211ull;
        }
    return sum;
}

class VideoDrawingTest : public DrawingTest {
protected:
    void SetUp() override { engine::SetVideoBackend(&backend_); }
    void TearDown() override {
        h_.reset();  // the players go before the backend
        engine::SetVideoBackend(nullptr);
    }
    // Steps and draws until changed(picture) says so, for at most `limit` real seconds.
    bool DrawUntil(const std::function<bool(const platform::gl::Pixels&)>& changed, double limit = 30.0) {
        const auto until = Clock::now() + std::chrono::duration<double>(limit);
        while (Clock::now() < until) {
            h_->Step();
            if (changed(Draw())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    platform::video::FfmpegVideoBackend backend_{nullptr};
};

TEST_F(VideoDrawingTest, APlayingVideoReplacesThePosterOnItsMesh) {
    REQUIRE_GL();
    const engine::Vec2 size{6.f, 3.375f};
    engine::VideoPlayer* player = nullptr;
    Build([&](engine::Engine& e) {
        engine::Object& o = e.CreateObject("video");
        auto& mesh = o.AddComponent<engine::SpriteRenderer>();
        mesh.sprite = engine::GlobalAssets().NamedSprite("video poster", size);
        mesh.size = size;
        player = &o.AddComponent<engine::VideoPlayer>();
        player->url = kSample;
    });
    // the region of the mesh, a little inside its edges, in view pixels (50 to the unit)
    const int x0 = kW / 2 - 140, x1 = kW / 2 + 140, y0 = kH / 2 - 76, y1 = kH / 2 + 76;
    const std::uint64_t poster = Region(Draw(), x0, y0, x1, y1);
    const Rgb outside = World(Draw(), {0.f, 3.f});

    const auto asked = Clock::now();
    player->Play();
    std::uint64_t first = 0;
    ASSERT_TRUE(DrawUntil([&](const platform::gl::Pixels& p) { return (first = Region(p, x0, y0, x1, y1)) != poster; }))
        << "the poster stayed";
    const double toFirst = std::chrono::duration<double>(Clock::now() - asked).count();
    std::printf("Play() to the first video picture on the screen: %.0f ms\n", toFirst * 1000.0);
    RecordProperty("first_picture_ms", static_cast<int>(toFirst * 1000.0));

    // the pictures move on, and only inside the mesh
    int changes = 0;
    std::uint64_t last = first;
    ASSERT_TRUE(DrawUntil([&](const platform::gl::Pixels& p) {
        const std::uint64_t now = Region(p, x0, y0, x1, y1);
        if (now != last) ++changes;
        last = now;
        EXPECT_TRUE(Near(World(p, {0.f, 3.f}), {outside.r / 255.f, outside.g / 255.f, outside.b / 255.f, 1.f}));
        return changes >= 5;
    })) << "the video stood still";
    EXPECT_TRUE(player->IsPlaying());
    // decoded at the size it is drawn, never larger
    const auto picture = player->CurrentFrame();
    ASSERT_TRUE(picture);
    EXPECT_LE(picture->width, 300);
    EXPECT_LE(picture->height, 169);

    // stopped, the poster is back
    player->Stop();
    h_->Step();
    EXPECT_EQ(Region(Draw(), x0, y0, x1, y1), poster);
}

TEST_F(VideoDrawingTest, AVideoWithoutAMeshFillsTheView) {
    REQUIRE_GL();
    engine::VideoPlayer* player = nullptr;
    Build([&](engine::Engine& e) {
        engine::Object& o = e.CreateObject("advertisement");
        player = &o.AddComponent<engine::VideoPlayer>();
        player->url = kSample;
        player->muted = true;
    });
    const std::uint64_t before = Region(Draw(), kW / 4, kH / 2 - 60, 3 * kW / 4, kH / 2 + 60);
    player->Play();
    std::uint64_t last = before;
    int changes = 0;
    ASSERT_TRUE(DrawUntil([&](const platform::gl::Pixels& p) {
        const std::uint64_t now = Region(p, kW / 4, kH / 2 - 60, 3 * kW / 4, kH / 2 + 60);
        if (now != last) ++changes;
        last = now;
        return changes >= 5;
    })) << "the video did not play over the view";
    // a landscape video in a portrait view: black bars above and below it
    const Rgb top = At(Draw(), kW / 2, 10);
    EXPECT_TRUE(Near(top, kBackground)) << Show(top);
}

// A full-screen ad's player on its own canvas above the game: the video draws in the canvas's
// order, over the black card before it and under the control that comes after it.
TEST_F(VideoDrawingTest, AVideoOnACanvasDrawsOverWhatIsBeforeItAndUnderWhatComesAfter) {
    REQUIRE_GL();
    engine::VideoPlayer* player = nullptr;
    Build([&](engine::Engine& e) {
        engine::Object& root = e.CreateObject("ad card");
        root.AddComponent<engine::Canvas>().sortingOrder = 1110;
        engine::AddImage(root, nullptr, {1080.f, 1920.f}, {0.f, 0.f, 0.f, 1.f});
        engine::Object& video = engine::AddChild(e, "video", root, {0.f, 0.f, 0.f});
        player = &video.AddComponent<engine::VideoPlayer>();
        player->url = kSample;
        player->muted = true;
        video.AddComponent<engine::SpriteRenderer>().size = {1080.f, 608.f};
        // a control over the video's right edge
        engine::Object& control = engine::AddChild(e, "control", root, {400.f, 0.f, 0.f});
        engine::AddImage(control, nullptr, {200.f, 200.f}, {1.f, 1.f, 1.f, 1.f});
    });
    // the video's box left of the control, in view pixels (half a canvas unit each)
    const int x0 = 20, x1 = 400, y0 = kH / 2 - 140, y1 = kH / 2 + 140;
    const std::uint64_t before = Region(Draw(), x0, y0, x1, y1);
    player->Play();
    std::uint64_t last = before;
    int changes = 0;
    ASSERT_TRUE(DrawUntil([&](const platform::gl::Pixels& p) {
        const std::uint64_t now = Region(p, x0, y0, x1, y1);
        if (now != last) ++changes;
        last = now;
        const Rgb control = Canvas(p, {400.f, 0.f});
        EXPECT_TRUE(Near(control, {1.f, 1.f, 1.f, 1.f})) << "the video covered the control: " << Show(control);
        return changes >= 5;
    })) << "the video did not play on its card";
    const Rgb card = Canvas(Draw(), {0.f, 700.f});
    EXPECT_TRUE(Near(card, {0.f, 0.f, 0.f, 1.f})) << "the card around the video: " << Show(card);
}

}  // namespace
