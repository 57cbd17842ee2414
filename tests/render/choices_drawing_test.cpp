// Each panel's lesser choice is drawn as an outlined button: its caption and a light rim on the
// bare card, no yellow button behind it, as there is behind the choice beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "board/continue_panel.h"
#include "board/pause_menu.h"
#include "board/table.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/gl/pixels.h"
#include "platform/headless/harness.h"
#include "shell/panel_motion.h"
#include "tests/render/game_boot.h"
#include "tests/render/render_fixture.h"
#include "tests/support/object_path.h"

namespace {

using engine::Vec2;

constexpr int kW = 540, kH = 960;  // half a pixel per canvas unit

struct Box {
    Vec2 centre, size;  // canvas units
};

struct Ink {
    int fill = 0;   // pixels of the main button's fill colour
    int card = 0;   // pixels of the card's own colour
    int light = 0;  // pixels of a light caption
    int all = 0;
};

bool Near(const std::uint8_t* p, engine::Color c) {
    const int want[3] = {static_cast<int>(c.r * 255.f + 0.5f), static_cast<int>(c.g * 255.f + 0.5f),
                         static_cast<int>(c.b * 255.f + 0.5f)};
    for (int k = 0; k < 3; ++k)
        if (std::abs(p[k] - want[k]) > 14) return false;
    return true;
}

// The colours are read from the scene, so a new palette keeps the test meaningful.
Ink InkIn(const platform::gl::Pixels& shot, Box b, engine::Color fill, engine::Color card) {
    Ink ink;
    for (float y = b.centre.y - b.size.y * 0.5f + 4.f; y < b.centre.y + b.size.y * 0.5f - 4.f; y += 2.f)
        for (float x = b.centre.x - b.size.x * 0.5f + 4.f; x < b.centre.x + b.size.x * 0.5f - 4.f; x += 2.f) {
            const std::uint8_t* p = shot.At(static_cast<int>(kW / 2 + x * 0.5f), static_cast<int>(kH / 2 - y * 0.5f));
            ++ink.all;
            ink.fill += Near(p, fill);
            ink.card += Near(p, card);
            ink.light += p[0] > 170 && p[1] > 170 && p[2] > 170;
        }
    return ink;
}

// Light pixels in the bands just inside a box's left and right edges, over its middle half.
int RimLight(const platform::gl::Pixels& shot, Box b, int& all) {
    int light = 0;
    for (float y = b.centre.y - b.size.y * 0.25f; y < b.centre.y + b.size.y * 0.25f; y += 2.f)
        for (float inset : {2.f, 4.f})
            for (float x : {b.centre.x - b.size.x * 0.5f + inset, b.centre.x + b.size.x * 0.5f - inset}) {
                const std::uint8_t* p =
                    shot.At(static_cast<int>(kW / 2 + x * 0.5f), static_cast<int>(kH / 2 - y * 0.5f));
                ++all;
                light += p[0] > 170 && p[1] > 170 && p[2] > 170;
            }
    return light;
}

struct ChoiceCase {
    const char* name;
    std::function<void(engine::headless::Harness&, Table&)> open;
    const char* panel;        // path of the panel from the canvas, its card below it
    const char* primaryName;  // the yellow button's object on the panel
    Box primary;              // the yellow button
    Box lesser;               // the text button
};

const ChoiceCase kChoices[] = {
    {"continue offer",
     [](engine::headless::Harness&, Table& t) { t.continuePanel->Load(); },
     "ContinuePanel",
     "continue",
     {{0.f, -170.f}, {600.f, 180.f}},
     {{0.f, -420.f}, {420.f, 150.f}}},
    {"pause menu",
     [](engine::headless::Harness&, Table& t) { t._Pause(true); },
     "SettingPanel",
     "close",
     {{190.f, -495.f}, {460.f, 150.f}},
     {{-250.f, -495.f}, {360.f, 150.f}}},
    {"new game question",
     [](engine::headless::Harness& h, Table& t) {
         t._Pause(true);
         h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
         t.settingPanel->GetComponent<PauseMenu>()->_NewGame();
     },
     "SettingPanel/NewGameQuestion",
     "yes",
     {{0.f, -30.f}, {420.f, 150.f}},
     {{0.f, -215.f}, {300.f, 150.f}}},
};

TEST(ChoicesDrawing, TheLesserChoiceIsAnOutlinedButtonWithoutTheYellowFill) {
    REQUIRE_GL();
    for (const ChoiceCase& c : kChoices) {
        SCOPED_TRACE(c.name);
        auto booted = render_test::BootedGame(5, kW, kH);  // no banner: nothing over the panels
        engine::headless::Harness& h = *booted;
        Table* table = render_test::PastTheDragLesson(h);  // the drag lesson holds the pause back
        ASSERT_NE(table, nullptr);
        c.open(h, *table);
        h.StepSeconds(1.f);

        engine::Object* canvas = h.GetEngine().ActiveScene()->Find("Canvas");
        engine::Object* panel = canvas ? heptad::testing::FindPath(*canvas, c.panel) : nullptr;
        ASSERT_NE(panel, nullptr);
        const engine::Image* card = panel->FindChild("card")->GetComponent<engine::Image>();
        const engine::Image* button = panel->FindChild(c.primaryName)->GetComponent<engine::Image>();
        ASSERT_NE(card, nullptr);
        ASSERT_NE(button, nullptr);

        platform::gl::Pixels shot;
        render_test::GlContext::Get().Render(h.GetEngine(), kW, kH, shot);
        const Ink primary = InkIn(shot, c.primary, button->color, card->color);
        const Ink lesser = InkIn(shot, c.lesser, button->color, card->color);
        EXPECT_GT(primary.fill, primary.all / 2) << "the main choice is a filled button";
        EXPECT_EQ(lesser.fill, 0) << "the lesser choice has the main button's fill behind it";
        EXPECT_GT(lesser.card, lesser.all / 2) << "the lesser choice lies on the bare card";
        EXPECT_GT(lesser.light, lesser.all / 50) << "its caption is drawn";
        int rim = 0;
        EXPECT_GT(RimLight(shot, c.lesser, rim), rim / 2) << "its outline is drawn";
    }
}

}  // namespace
