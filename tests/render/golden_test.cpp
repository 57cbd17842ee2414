// The game scene as a player first sees it (on a 9:16 screen and on a tall 9:19.5 phone, which
// the view fills edge to edge), and with the settings open, drawn offscreen and compared with
// stored images.
// HEPTAD_UPDATE_GOLDEN=1 rewrites the stored image (look at it before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "board/table.h"
#include "platform/gl/png_io.h"
#include "platform/headless/harness.h"
#include "progression/tutorial.h"
#include "scenes/scene_indices.h"
#include "scenes/boot_scene.h"
#include "scenes/scenes.h"
#include "services/demo_ad_network.h"
#include "tests/render/render_fixture.h"

#ifndef HEPTAD_SOURCE_DIR
#error "HEPTAD_SOURCE_DIR names the source tree holding tests/golden"
#endif

namespace {

using platform::gl::Pixels;

struct Difference {
    int worst = 0;          // largest channel difference
    long long beyond = 0;   // pixels with some channel further off than the tolerance
};

Difference Compare(const Pixels& a, const Pixels& b, int tolerance) {
    Difference d;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        int pixelWorst = 0;
        for (int c = 0; c < 3; ++c) pixelWorst = std::max(pixelWorst, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
        d.worst = std::max(d.worst, pixelWorst);
        d.beyond += pixelWorst > tolerance;
    }
    return d;
}

// Each driver rasterises edges a little differently: a few pixels may stray beyond the
// tolerance, but a misplaced sprite, a missing label or a wrong colour moves thousands.
constexpr int kTolerance = 12;
constexpr double kStrayShare = 0.002;

void ExpectMatchesGolden(const Pixels& actual, const std::string& name) {
    const std::filesystem::path golden = std::filesystem::path(HEPTAD_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
    if (const char* update = std::getenv("HEPTAD_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        ASSERT_TRUE(platform::gl::WritePng(golden.string(), actual)) << golden;
        GTEST_SKIP() << "rewrote " << golden;
    }
    Pixels expected;
    ASSERT_TRUE(platform::gl::ReadPng(golden.string(), expected))
        << "no golden image " << golden << " (HEPTAD_UPDATE_GOLDEN=1 writes it)";
    const std::string actualPath = (std::filesystem::current_path() / (name + "-actual.png")).string();
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);
    const Difference d = Compare(expected, actual, kTolerance);
    const auto allowed = static_cast<long long>(kStrayShare * actual.width * actual.height);
    if (d.beyond > allowed) platform::gl::WritePng(actualPath, actual);
    EXPECT_LE(d.beyond, allowed) << d.beyond << " pixels differ by more than " << kTolerance << " (worst " << d.worst
                                 << "); this run's image is " << actualPath;
}

// The app started on a screen of that size, two seconds in.
std::unique_ptr<engine::headless::Harness> BootedGame(int width, int height) {
    engine::headless::HarnessOptions options;
    options.seed = 5;
    options.screenWidth = width;
    options.screenHeight = height;
    auto h = std::make_unique<engine::headless::Harness>(std::move(options));
    // The demo network loads in real time: on a slow run its banner strip would appear in the
    // picture. A network that never fills keeps the picture the same on every machine.
    KorvanMobileAds::DemoAdSettings ads;
    ads.loadSeconds = 1e6f;
    scenes::Boot().adNetwork = std::make_shared<KorvanMobileAds::DemoAdNetwork>(ads);
    scenes::RegisterScenes(h->GetEngine());
    h->GetEngine().LoadScene(scenes::kBoot);
    h->StepSeconds(2.f);
    scenes::Boot() = {};
    return h;
}

TEST(GoldenImage, FreshGameSceneWithTheDragLesson) {
    REQUIRE_GL();
    auto game = BootedGame(540, 960);
    engine::headless::Harness& h = *game;

    Pixels shot;
    render_test::GlContext::Get().Render(h.GetEngine(), 540, 960, shot);
    ExpectMatchesGolden(shot, "game_scene_fresh");
}

TEST(GoldenImage, SettingsPanelOpenOverTheBoard) {
    REQUIRE_GL();
    auto game = BootedGame(540, 960);
    engine::headless::Harness& h = *game;
    Table* table = Table::instance();
    ASSERT_NE(table, nullptr);
    // The first run's drag lesson holds the pause back: a returning player's board.
    if (table->tutorial) table->tutorial->doneDragTutorial();
    h.Step();
    table->_Pause(true);
    h.StepSeconds(1.5f);  // past the panel's appear animation
    ASSERT_TRUE(table->settingPanel && table->settingPanel->ActiveInHierarchy());

    Pixels shot;
    render_test::GlContext::Get().Render(h.GetEngine(), 540, 960, shot);
    ExpectMatchesGolden(shot, "settings_open");
}

// A tall phone (9:19.5): the board keeps its width and place, the margins take the extra
// height, the score and the pause button sit on the top edge.
TEST(GoldenImage, FreshGameSceneOnATallPhone) {
    REQUIRE_GL();
    auto game = BootedGame(540, 1170);
    engine::headless::Harness& h = *game;

    Pixels shot;
    render_test::GlContext::Get().Render(h.GetEngine(), 540, 1170, shot);
    ASSERT_EQ(shot.height, 1170) << "the view fills the tall screen";
    ExpectMatchesGolden(shot, "game_scene_tall");
}

}  // namespace
