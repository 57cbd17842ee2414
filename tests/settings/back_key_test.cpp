// The back button (Escape, and the phone's back key forwarded as Escape) in the game scene:
// pressed through the key input, in each state a player can be in.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "board/continue_panel.h"
#include "board/finish_panel.h"
#include "board/table.h"
#include "engine/input.h"
#include "engine/object.h"
#include "services/rate_game.h"
#include "tests/board/game_scene_fixture.h"

namespace {

class BackKeyTest : public GameSceneTest {
protected:
    // Marks both lessons as played before the scene reads the preferences; an active drag lesson
    // would keep the back key from opening the settings.
    void BeforeLoad() override {
        h.Prefs().SetInt("PlayedDragTutorial", 1);
        h.Prefs().SetInt("PlayedBoosterTutorial", 1);
    }
    // Presses the key and lets whatever it opened or closed finish its animation.
    void Back() {
        h.GetEngine().Input().KeyDown(static_cast<int>(engine::Key::Escape));
        h.StepSeconds(0.5f);
    }
    bool SettingsShown() const { return table->settingPanel->ActiveInHierarchy(); }
};

TEST_F(BackKeyTest, OpensTheSettingsAndPausesThenClosesThemAndResumes) {
    h.StepSeconds(0.5f);
    ASSERT_FALSE(SettingsShown());
    Back();
    EXPECT_TRUE(SettingsShown());
    EXPECT_TRUE(table->finished) << "the tray is paused";
    Back();
    EXPECT_FALSE(SettingsShown());
    EXPECT_FALSE(table->finished);
    Back();
    EXPECT_TRUE(SettingsShown()) << "and again";
}

TEST_F(BackKeyTest, ClosesTheBoosterPickerAndLeavesTheScreensThatAskForAChoice) {
    struct Case {
        const char* name;
        // Brings up one screen and returns the object whose visibility is checked after the key
        // press.
        std::function<engine::Object*(Table&, engine::Scene&)> open;
        // Whether the back key may dismiss the screen. The result panel and the continue offer
        // wait for a choice, so there the key must do nothing.
        bool closes;
    };
    const Case cases[] = {
        {"booster picker",
         [](Table&, engine::Scene& scene) {
             engine::Object* p = scene.Find("BoostPanel");
             p->SetActive(true);
             return p;
         },
         true},
        {"result panel",
         [](Table& t, engine::Scene&) {
             t.finished = true;
             FinishPanel* p = t.finishPanel;
             p->GetObject().SetActive(true);
             p->Load(120, 300);
             return &p->GetObject();
         },
         false},
        {"continue offer",
         [](Table& t, engine::Scene&) {
             t.finished = true;
             ContinuePanel* p = t.continuePanel;
             p->GetObject().SetActive(true);
             p->Load();
             return &p->GetObject();
         },
         false},
        {"rating popup",
         [](Table& t, engine::Scene&) {
             RateGame* r = t.rateGame;
             r->GetObject().SetActive(true);
             return &r->GetObject();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Object* screen = c.open(*table, *h.GetEngine().ActiveScene());
        ASSERT_NE(screen, nullptr);
        h.StepSeconds(0.5f);
        // Noted before the press because it differs by row: the result and continue rows set it to
        // true themselves. The key may not change it in either case.
        const bool finished = table->finished;
        Back();
        EXPECT_EQ(screen->ActiveInHierarchy(), !c.closes);
        EXPECT_FALSE(SettingsShown()) << "no settings over it";
        EXPECT_EQ(table->finished, finished);
        // Wrapping one side in a string compares the text and not the pointers. The countdown is
        // stopped so that it does not run on into the next row.
        if (c.name == std::string("continue offer")) table->continuePanel->StopCountdown();
        screen->SetActive(false);
        // Puts the table back in play, since all rows share one scene.
        table->finished = false;
        h.Step();
    }
}

// Leaves the preferences alone, so unlike in the fixture above the drag lesson has not been played
// and starts with the scene.
class BackKeyInLessonTest : public GameSceneTest {};

TEST_F(BackKeyInLessonTest, DuringTheDragLessonNothingOpens) {
    h.StepSeconds(0.5f);
    h.GetEngine().Input().KeyDown(static_cast<int>(engine::Key::Escape));
    h.Step(2);
    // Checks the panel's own switch, which stays off even if a parent were hidden.
    EXPECT_FALSE(table->settingPanel->ActiveSelf());
    EXPECT_FALSE(table->finished);
}

}  // namespace
