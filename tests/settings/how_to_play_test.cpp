// The "How to play" card of the settings panel, opened and closed with the pointer and the back
// key on the game scene, as a player would.
#include <gtest/gtest.h>

#include <string>

#include "engine/input.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "shell/panel_motion.h"
#include "tests/board/game_scene_fixture.h"

namespace {

class HowToPlayTest : public GameSceneTest {
protected:
    void BeforeLoad() override {
        h.Prefs().SetInt("PlayedDragTutorial", 1);  // the lesson blocks the pause
        h.Prefs().SetInt("PlayedBoosterTutorial", 1);
    }
    void SetUp() override {
        GameSceneTest::SetUp();
        if (HasFatalFailure()) return;
        card = h.GetEngine().ActiveScene()->Find("HowToPlay");
        ASSERT_NE(card, nullptr);
        table->_Pause(true);
        h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
        ASSERT_TRUE(SettingsShown());
    }
    engine::Object& OnSettings(const char* name) {
        engine::Object* o = table->settingPanel->FindChild("card")->FindChild(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    void Click(engine::Object& o) { h.ClickCanvas(o.Position().xy()); }
    void OpenCard() {
        Click(OnSettings("how to play"));
        h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
    }
    void Back() { h.GetEngine().Input().KeyDown(static_cast<int>(engine::Key::Escape)); }
    bool CardShown() const { return card->ActiveInHierarchy(); }
    bool SettingsShown() const { return table->settingPanel->ActiveInHierarchy(); }
    std::string CardText() const {
        std::string all;
        for (const engine::Object* row : card->FindChild("card")->Children())
            if (const engine::Object* text = row->FindChild("text"))
                all += text->GetComponent<engine::TextLabel>()->text + "\n";
        return all;
    }

    engine::Object* card = nullptr;
};

TEST_F(HowToPlayTest, TheSettingsButtonOpensTheRulesAndGotItClosesThemBackOntoTheSettings) {
    EXPECT_FALSE(CardShown());
    OpenCard();
    ASSERT_TRUE(CardShown());
    EXPECT_TRUE(SettingsShown()) << "the card lies over the settings";
    EXPECT_TRUE(table->finished) << "still paused";
    // Every rule a new player needs is on it.
    const std::string text = CardText();
    for (const char* words : {"Drag the dice", "Tap a pair", "Three or more of a kind merge", "7s explode", "rocket",
                              "booster meter", "swap meter", "hole", "full board ends"})
        EXPECT_NE(text.find(words), std::string::npos) << words << " in:\n" << text;

    // The card takes the presses meant for the settings under it.
    const int music = h.Prefs().GetInt("music");
    Click(OnSettings("music"));
    EXPECT_EQ(h.Prefs().GetInt("music"), music);

    Click(*card->FindChild("close"));
    EXPECT_TRUE(CardShown()) << "it plays its close first";
    h.StepSeconds(panel_motion::kCloseSeconds + 0.05f);
    EXPECT_FALSE(CardShown());
    EXPECT_TRUE(SettingsShown());
    EXPECT_TRUE(table->finished);

    // Opened again it comes back whole.
    OpenCard();
    EXPECT_TRUE(CardShown());
    EXPECT_FLOAT_EQ(card->FindChild("close")->LocalScale().x, 1.f);
}

TEST_F(HowToPlayTest, BackClosesTheCardThenTheSettingsOneStepAtATime) {
    OpenCard();
    Back();
    h.Step();
    Back();  // pressed again while the card is on its way out: waits
    h.StepSeconds(panel_motion::kCloseSeconds + 0.05f);
    EXPECT_FALSE(CardShown());
    EXPECT_TRUE(SettingsShown()) << "only the card closed";
    EXPECT_TRUE(table->finished);

    Back();
    h.StepSeconds(panel_motion::kCloseSeconds + 0.05f);
    EXPECT_FALSE(SettingsShown());
    EXPECT_FALSE(table->finished) << "resumed";
}

}  // namespace
