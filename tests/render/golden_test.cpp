// The game scene as a player first sees it (on a 9:16 screen and on a tall 9:19.5 phone, which
// the view fills edge to edge), with the settings open and half-way in, and the result with the
// promotion, drawn offscreen and compared with stored images.
// HEPTAD_UPDATE_GOLDEN=1 rewrites the stored image (look at it before committing).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "board/finish_panel.h"
#include "board/table.h"
#include "platform/gl/png_io.h"
#include "platform/headless/harness.h"
#include "services/cross_promotion_controller.h"
#include "tests/render/game_boot.h"
#include "tests/render/render_fixture.h"

#ifndef HEPTAD_SOURCE_DIR
#error "HEPTAD_SOURCE_DIR names the source tree holding tests/golden"
#endif

namespace {

using platform::gl::Pixels;

struct Difference {
    int worst = 0;         // largest channel difference
    long long beyond = 0;  // pixels with some channel further off than the tolerance
};

Difference Compare(const Pixels& a, const Pixels& b, int tolerance) {
    Difference d;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        int pixelWorst = 0;
        for (int c = 0; c < 3; ++c)
            pixelWorst = std::max(pixelWorst, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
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
    const std::filesystem::path golden =
        std::filesystem::path(HEPTAD_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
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

// The app booted to the game scene on a screen of that size, two seconds in, with no ad over
// the board, so the picture is the same on every machine.
std::unique_ptr<engine::headless::Harness> BootGame(int width = 540, int height = 960) {
    return render_test::BootedGame(5, width, height);
}

// A returning player's board: the first run's drag lesson holds the pause back.
Table& ReturningPlayersTable(engine::headless::Harness& h) {
    Table* table = render_test::PastTheDragLesson(h);
    EXPECT_NE(table, nullptr);
    return *table;
}

void ExpectScreenMatches(engine::headless::Harness& h, const std::string& name) {
    Pixels shot;
    render_test::GlContext::Get().Render(h.GetEngine(), 540, 960, shot);
    ExpectMatchesGolden(shot, name);
}

TEST(GoldenImage, FreshGameSceneWithTheDragLesson) {
    REQUIRE_GL();
    auto h = BootGame();
    ExpectScreenMatches(*h, "game_scene_fresh");
}

TEST(GoldenImage, SettingsPanelOpenOverTheBoard) {
    REQUIRE_GL();
    auto h = BootGame();
    Table& table = ReturningPlayersTable(*h);
    table._Pause(true);
    h->StepSeconds(1.5f);  // past the panel's appear animation
    ASSERT_TRUE(table.settingPanel && table.settingPanel->ActiveInHierarchy());
    ExpectScreenMatches(*h, "settings_open");
}

// A tenth of a second in: the backdrop has faded in, the card is still growing (past its rest
// size, the ease overshoots), the buttons have not come yet.
TEST(GoldenImage, SettingsPanelHalfwayIn) {
    REQUIRE_GL();
    auto h = BootGame();
    Table& table = ReturningPlayersTable(*h);
    table._Pause(true);
    h->StepSeconds(0.1f);
    ExpectScreenMatches(*h, "settings_appearing");
}

// The result with cross promotion switched on: the promoted app's icon and banner in their
// row, and the icon in the top bar behind the backdrop.
TEST(GoldenImage, ResultWithThePromotion) {
    REQUIRE_GL();
    auto h = BootGame();
    Table& table = ReturningPlayersTable(*h);
    auto* cross = Korvan::CrossPromotion::CrossPromotionController::instance();
    ASSERT_NE(cross, nullptr);
    auto picture = [](int w, int ht, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        auto t = std::make_shared<engine::Texture>();
        t->width = w;
        t->height = ht;
        for (int i = 0; i < w * ht; ++i) t->rgba.insert(t->rgba.end(), {r, g, b, 255});
        t->version = 1;
        return t;
    };
    cross->EnableCrossPromotion = true;
    cross->SetEnableIconOnMenu(1);
    cross->SetEnableIconOnEndgame(1);
    cross->SetEnableBannerOnEndGame(1);
    cross->appIcon = picture(64, 64, 240, 90, 40);
    cross->appBanner = picture(320, 80, 40, 130, 240);
    table.finished = true;
    table.finishPanel->Load(420, 1280);
    h->StepSeconds(1.f);
    ExpectScreenMatches(*h, "result_with_promotion");
}

// A tall phone (9:19.5): the board keeps its width and place, the margins take the extra
// height, the score and the pause button sit on the top edge.
TEST(GoldenImage, FreshGameSceneOnATallPhone) {
    REQUIRE_GL();
    auto h = BootGame(540, 1170);
    Pixels shot;
    render_test::GlContext::Get().Render(h->GetEngine(), 540, 1170, shot);
    ASSERT_EQ(shot.height, 1170) << "the view fills the tall screen";
    ExpectMatchesGolden(shot, "game_scene_tall");
}

}  // namespace
