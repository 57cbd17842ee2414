// What the scenes ask the art and the text drawing for, checked against what they can give:
// every sprite a scene names has a look of its own (an unknown name draws as a placeholder
// block), and every label's text, with the longest text the game writes into it, stays inside
// the label's box at its font size (text past the box runs into its neighbours or off screen).
// No window needed: the looks are rasterised on the CPU and the fonts are measured as baked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board/continue_panel.h"
#include "board/finish_panel.h"
#include "board/table.h"
#include "engine/assets.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/gl/atlas.h"
#include "platform/gl/font_atlas.h"
#include "platform/gl/renderer.h"
#include "platform/gl/sprite_art.h"
#include "platform/gl/view_space.h"
#include "platform/headless/harness.h"
#include "progression/high_score_ui.h"
#include "scenes/game_scene.h"
#include "services/cross_promotion_controller.h"
#include "services/cross_promotion_manager.h"
#include "services/demo_ad_overlay.h"
#include "tests/render/game_boot.h"

namespace {

using engine::Object;

// "Canvas/SettingPanel/music/label": where a failure is.
std::string PathOf(const Object& o) {
    std::string path = o.Name();
    for (const Object* p = o.Parent(); p; p = p->Parent()) path = p->Name() + "/" + path;
    return path;
}

// The app as it starts, up to the game scene, with every object of both scenes at hand.
class SceneArtTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Nothing fills: the test needs no network thread.
        render_test::BootToGame(h, render_test::GameBoot().Stepping(0.5f).WithoutRemoteConfig().WithDataFolder(data_));
        table = scenes::GameTable(h.GetEngine());
        ASSERT_NE(table, nullptr);
    }
    void TearDown() override { std::filesystem::remove_all(data_); }

    // Every object of the game scene and of the objects that survive loads, shown or not.
    std::vector<const Object*> AllObjects() {
        std::vector<const Object*> all;
        for (engine::Scene* scene : {h.GetEngine().ActiveScene(), &h.GetEngine().PersistentScene()})
            if (scene)
                for (const auto& o : scene->Objects()) all.push_back(o.get());
        return all;
    }

    std::filesystem::path data_ =
        std::filesystem::temp_directory_path() / ("heptad-scene-art-" + std::to_string(::getpid()));
    engine::headless::Harness h;
    Table* table = nullptr;
};

TEST_F(SceneArtTest, EverySpriteTheScenesNameHasALook) {
    std::vector<std::pair<std::string, const engine::Sprite*>> used;
    for (const Object* o : AllObjects())
        for (const auto& c : o->Components()) {
            if (const auto* image = dynamic_cast<const engine::Image*>(c.get()); image && image->sprite)
                used.emplace_back(PathOf(*o), image->sprite);
            if (const auto* sr = dynamic_cast<const engine::SpriteRenderer*>(c.get()); sr && sr->sprite)
                used.emplace_back(PathOf(*o), sr->sprite);
        }
    // The dice a cell or the tray may show later, and the picker's.
    for (const engine::Sprite* dice : table->diceSprites) used.emplace_back("Table/diceSprites", dice);
    ASSERT_FALSE(used.empty());

    platform::gl::Pixels pixels;
    for (const auto& [where, sprite] : used) {
        if (sprite->texture) continue;  // a downloaded picture, drawn as it came
        EXPECT_TRUE(platform::gl::RasterizeSprite(sprite->name, 16, 16, pixels))
            << where << " names the sprite '" << sprite->name << "', which has no look";
    }
}

TEST_F(SceneArtTest, EveryLabelFitsItsBoxWithTheLongestTextTheGameWrites) {
    platform::gl::Atlas atlas(2048);
    platform::gl::FontAtlas regular, bold;
    const platform::gl::RendererOptions fonts;
    if (!regular.Load(fonts.fontPath, atlas) || !bold.Load(fonts.boldFontPath, atlas))
        GTEST_SKIP() << "the DejaVu fonts are not installed";

    // Texts the game writes at run time, at their longest.
    struct Written {
        const char* what;
        engine::TextLabel* label;
        std::string text;
    };
    HighScoreUI* score = table->highScoreUI;
    ASSERT_NE(score, nullptr);
    ASSERT_NE(table->finishPanel, nullptr);
    ASSERT_NE(table->continuePanel, nullptr);
    std::vector<KorvanMobileAds::DemoAdOverlay*> overlays;
    h.GetEngine().FindObjectsOfType(overlays, /*includeInactive=*/true);
    KorvanMobileAds::DemoAdOverlay* overlay = overlays.empty() ? nullptr : overlays.front();
    ASSERT_NE(overlay, nullptr);
    const std::vector<Written> written = {
        {"score", score->scoreText, "9999999"},
        {"high score", score->highScoreText, "9999999"},
        {"combo", score->comboText, HighScoreUI::ComboLine(99, score->comboTime)},
        {"result top die", table->finishPanel->topDiceText, "7"},
        {"result merges", table->finishPanel->mergesText, "9999"},
        {"result score", table->finishPanel->scoreText, "9999999"},
        {"result high score", table->finishPanel->highScoreText, "9999999"},
        {"countdown", table->continuePanel->timeText, "6"},
        {"ad title", overlay->title, "Rewarded advertisement"},
        {"ad countdown", overlay->countdown, KorvanMobileAds::DemoAdOverlay::CountdownText(120.f)},
        {"ad reward note", overlay->rewardNoteLabel, "Watch to the end to earn the reward"},
        {"ad close", overlay->closeLabel, "CLOSE"},
    };
    for (const Written& w : written) {
        ASSERT_NE(w.label, nullptr) << w.what;
        w.label->text = w.text;
    }
    // The promoted address under the end-game video: links run long.
    auto* cross = Korvan::CrossPromotion::CrossPromotionController::instance();
    auto* manager = Korvan::CrossPromotion::CrossPromotionManager::instance();
    ASSERT_NE(cross, nullptr);
    ASSERT_NE(manager, nullptr);
    cross->AndroidAppPackage =
        "https://play.google.com/store/apps/details?id=com.example.a.rather.long.package.name.for.a.game";
    manager->_OpenVideoEndGame(true);
    h.Step();

    int checked = 0;
    for (const Object* o : AllObjects()) {
        const auto* label = o->GetComponent<engine::TextLabel>();
        if (!label || label->text.empty()) continue;
        const platform::gl::FontAtlas* font = platform::gl::LabelFont(regular, bold, label->fontSize);
        ASSERT_NE(font, nullptr);
        const platform::gl::LabelLines layout = platform::gl::LayoutLabel(*font, *label);
        float widest = 0.f;
        for (std::size_t i = 0; i <= label->text.size();) {
            std::size_t end = label->text.find('\n', i);
            if (end == std::string::npos) end = label->text.size();
            widest = std::max(widest, platform::gl::LineWidth(*font, label->text, i, end, layout.scale));
            i = end + 1;
        }
        const float height = static_cast<float>(layout.lines) * layout.lineHeight;
        EXPECT_LE(widest, label->size.x) << PathOf(*o) << " \"" << label->text << "\" at " << label->fontSize;
        EXPECT_LE(height, label->size.y) << PathOf(*o) << " \"" << label->text << "\" at " << label->fontSize;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
