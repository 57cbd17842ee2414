// The settings panel of the game scene, driven through the pointer as a player would.
#include <gtest/gtest.h>

#include "engine/object.h"
#include "shell/on_off_setting.h"
#include "tests/board/game_scene_fixture.h"

namespace {

class SettingsPanelTest : public GameSceneTest {
protected:
    void BeforeLoad() override {
        h.Prefs().SetInt("PlayedDragTutorial", 1);  // the lesson blocks the pause
        h.Prefs().SetInt("sfx", 1);                 // effects switched off last session
    }
    engine::Object& Row(const char* name) {
        engine::Object* card = table->settingPanel->FindChild("card");  // the rows sit on the card
        engine::Object* row = card ? card->FindChild(name) : nullptr;
        EXPECT_NE(row, nullptr) << name;
        return *row;
    }
    bool MarkerShown(const char* name) { return Row(name).FindChild("on")->ActiveSelf(); }
    void Click(engine::Object& o) { h.ClickCanvas(o.Position().xy()); }
};

TEST_F(SettingsPanelTest, OpeningShowsTheStoredSettingsAndClicksChangeThem) {
    ASSERT_NE(table->settingPanel, nullptr);
    table->_Pause(true);
    h.Step();
    ASSERT_TRUE(table->settingPanel->ActiveInHierarchy());
    EXPECT_TRUE(MarkerShown("music"));
    EXPECT_FALSE(MarkerShown("sound"));
    EXPECT_TRUE(MarkerShown("vibration"));
    EXPECT_TRUE(MarkerShown("notifications"));

    Click(Row("music"));
    EXPECT_FALSE(MarkerShown("music"));
    EXPECT_EQ(h.Prefs().GetInt("music"), 1);
    Click(Row("sound"));
    EXPECT_TRUE(MarkerShown("sound"));
    EXPECT_EQ(h.Prefs().GetInt("sfx"), 0);
    Click(Row("notifications"));
    EXPECT_EQ(h.Prefs().GetInt("notifi"), 1);

    // Closed and opened again: the rows read the store afresh.
    table->_Pause(false);
    h.Step();
    h.Prefs().SetInt("music", 0);
    table->_Pause(true);
    h.Step();
    EXPECT_TRUE(MarkerShown("music"));
    EXPECT_FALSE(MarkerShown("notifications"));
}

TEST_F(SettingsPanelTest, RateButtonAsksTheBridgeForTheRatingPrompt) {
    table->_Pause(true);
    h.Step();
    h.Log().Clear();
    Click(Row("rate"));
    EXPECT_TRUE(h.Log().Contains("=====Rate Success====="));
}

}  // namespace
