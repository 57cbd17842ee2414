// Every panel and popup of the game scene, opened the way the game opens it and closed through
// its own button with the pointer: it comes in through its animation (the backdrop fading, the
// card growing, the buttons following), rests, and goes out the same way; a second press on
// the way out does nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../board/game_scene_fixture.h"
#include "board/continue_panel.h"
#include "board/finish_panel.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "progression/booster_manager.h"
#include "services/rate_game.h"
#include "shell/close_panel.h"
#include "shell/panel_motion.h"
#include "shell/ui_appear.h"
#include "tests/support/object_path.h"

namespace {

using engine::headless::Harness;

class PanelMotionTest : public GameSceneTest {
protected:
    void BeforeLoad() override {
        h.Prefs().SetInt("PlayedDragTutorial", 1);  // the lessons hold the pause back
        h.Prefs().SetInt("PlayedBoosterTutorial", 1);
    }
    static float AlphaOf(const engine::Object& o) { return engine::EffectiveAlpha(o); }
    static engine::Object& Child(engine::Object& root, const char* path) {
        engine::Object* o = heptad::testing::FindPath(root, path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    void StepPast(float seconds) { h.StepSeconds(seconds + 2.f * Harness::kFrame); }

public:
    Harness& H() { return h; }
};

struct PanelCase {
    const char* name;
    std::function<engine::Object&(PanelMotionTest&, Table&)> open;  // returns the panel's root
    const char* backdrop;                                           // paths under the root
    const char* card;
    const char* closeButton;
    // What the close button does, counted: it must happen once however often it is pressed.
    std::function<int(Table&)> acted;
    // Pressed again on the way out. The offer's result covers it at once (the flow tests
    // press the offer twice with the result out of the way).
    bool pressTwice = true;
};

TEST_F(PanelMotionTest, EveryPanelComesAndGoesThroughItsAnimation) {
    const PanelCase cases[] = {
        {"settings",
         [](PanelMotionTest& t, Table& table) -> engine::Object& {
             t.H().ClickCanvas({-440.f, 850.f});  // the pause button
             return *table.settingPanel;
         },
         "backdrop", "card", "close", [](Table& table) { return table.finished ? 0 : 1; }},
        {"continue offer",
         [](PanelMotionTest&, Table& table) -> engine::Object& {
             table.finished = true;
             table.continuePanel->Load();
             return table.continuePanel->GetObject();
         },
         "backdrop", "card", "no thanks",
         [](Table& table) { return table.finishPanel->GetObject().ActiveSelf() ? 1 : 0; }, false},
        {"result",
         [](PanelMotionTest&, Table& table) -> engine::Object& {
             table.finished = true;
             table.finishPanel->Load(12, 40);
             return table.finishPanel->GetObject();
         },
         "backdrop", "card", "replay", [](Table& table) { return table.finished ? 0 : 1; }},
        {"booster picker",
         [](PanelMotionTest&, Table& table) -> engine::Object& {
             table.boosterManager->AddPoint(100, 0);
             table.boosterManager->_clickBooster();
             return *table.boosterManager->boosterPanel;
         },
         "Backdrop", "Card", "CloseButton",
         [](Table& table) { return table.boosterManager->boosterPanel->ActiveSelf() ? 0 : 1; }},
        {"rating popup",
         [](PanelMotionTest&, Table& table) -> engine::Object& {
             OpenPanel(table.rateGame->GetObject());
             return table.rateGame->GetObject();
         },
         "backdrop", "card", "card/ratePanel/later",
         [](Table& table) { return table.rateGame->GetObject().ActiveSelf() ? 0 : 1; }},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Object& root = c.open(*this, *table);
        engine::Object& backdrop = Child(root, c.backdrop);
        engine::Object& card = Child(root, c.card);
        engine::Object& button = Child(root, c.closeButton);
        ASSERT_TRUE(root.ActiveInHierarchy());
        int startCloses = 0, closes = 0;
        auto* closer = root.GetComponent<ClosePanel>();
        ASSERT_NE(closer, nullptr);
        closer->onStartCloseEvt.AddListener([&] { ++startCloses; });
        closer->onCloseEvt.AddListener([&] { ++closes; });

        // Part-way in: the backdrop half faded, the card still growing, the buttons yet to come.
        h.StepSeconds(0.05f);
        EXPECT_GT(AlphaOf(backdrop), 0.f);
        EXPECT_LT(AlphaOf(backdrop), 1.f);
        EXPECT_LT(card.LocalScale().x, 0.99f);
        EXPECT_FLOAT_EQ(AlphaOf(button), 0.f);
        // At rest.
        StepPast(panel_motion::kAppearSeconds);
        EXPECT_FLOAT_EQ(AlphaOf(backdrop), 1.f);
        EXPECT_FLOAT_EQ(AlphaOf(button), 1.f);
        EXPECT_NEAR(card.LocalScale().x, 1.f, 1e-4f);
        EXPECT_NEAR(button.LocalScale().x, 1.f, 1e-4f);
        EXPECT_TRUE(PanelOpen(root));
        EXPECT_EQ(c.acted(*table), 0);

        // Out through its button, pressed twice.
        const engine::Vec2 at = button.Position().xy();
        h.ClickCanvas(at);
        EXPECT_EQ(startCloses, 1);
        EXPECT_FALSE(PanelOpen(root));
        h.StepSeconds(panel_motion::kCloseSeconds * 0.5f);
        EXPECT_TRUE(root.ActiveSelf()) << "hidden before its elements are out";
        EXPECT_LT(AlphaOf(backdrop), 1.f);
        EXPECT_GT(AlphaOf(backdrop), 0.f);
        if (c.pressTwice) h.ClickCanvas(at);
        StepPast(panel_motion::kCloseSeconds);
        EXPECT_FALSE(root.ActiveSelf());
        EXPECT_EQ(startCloses, 1);
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(c.acted(*table), 1);
        StepPast(2.f);  // a replay or a result that follows settles before the next case
        if (table->finishPanel->GetObject().ActiveSelf()) table->finishPanel->GetObject().SetActive(false);
    }
}

// The settings panel is the pause: it animates in full while the game is held, and reopening
// it while it closes keeps it up.
TEST_F(PanelMotionTest, PauseReopenedWhileClosingStaysUpAndHeld) {
    table->_Pause(true);
    StepPast(panel_motion::kAppearSeconds);
    table->_Pause(false);
    h.StepSeconds(0.05f);
    table->_Pause(true);
    StepPast(1.f);
    EXPECT_TRUE(table->settingPanel->ActiveInHierarchy());
    EXPECT_TRUE(table->finished);
    EXPECT_FLOAT_EQ(AlphaOf(Child(*table->settingPanel, "close")), 1.f);
}

}  // namespace
