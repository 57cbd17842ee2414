// Every control a player presses in the game scene clicks once: the buttons and toggles of the
// HUD, the pause menu, the offer, the result, the rating popup and the booster picker, pressed
// through the pointer. Those with a click of their own do not click twice; with effects
// switched off nothing clicks.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "../board/game_scene_fixture.h"
#include "../support/fake_ad_service.h"
#include "board/continue_panel.h"
#include "board/finish_panel.h"
#include "engine/media.h"
#include "engine/object.h"
#include "progression/booster_manager.h"
#include "services/rate_game.h"
#include "shell/close_panel.h"
#include "shell/panel_motion.h"
#include "shell/sound_manager.h"
#include "tests/support/object_path.h"

namespace {

using engine::Vec2;
using heptad::testing::ScopedFakeAds;

// Where the panels' controls sit on the canvas (reference units, origin at the centre).
constexpr Vec2 kPause{-440.f, 850.f};
constexpr Vec2 kResume{190.f, -495.f};
constexpr Vec2 kAcceptContinue{0.f, -170.f};
constexpr Vec2 kDeclineContinue{0.f, -420.f};
constexpr Vec2 kReplay{0.f, -460.f};

class PressClickTest : public GameSceneTest {
protected:
    void BeforeLoad() override {
        h.Prefs().SetInt("PlayedDragTutorial", 1);  // the lessons hold the pause back
        h.Prefs().SetInt("PlayedBoosterTutorial", 1);
        heptad::testing::FakeAdScript script;
        script.rewardedLoaded = false;  // WATCH AD stays on the offer
        script.interstitialLoaded = false;
        ads.emplace(h.GetEngine(), script);
    }

public:
    // What the cases do to bring their control on screen.
    // Lets a panel just opened come to rest, its controls taking presses.
    void Settle() { h.StepSeconds(panel_motion::kAppearSeconds + 0.1f); }
    // A control by its path under an object ("card/ratePanel/later").
    static engine::Object& At(engine::Object& root, const std::string& path) {
        engine::Object* o = heptad::testing::FindPath(root, path);
        EXPECT_NE(o, nullptr) << path;
        return o ? *o : root;
    }
    static Vec2 Where(const engine::Object& o) { return o.Position().xy(); }
    engine::Object& Named(const std::string& name) {
        engine::Object* o = h.GetEngine().ActiveScene()->Find(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    Vec2 Paused(Vec2 at) {
        table->_Pause(true);
        Settle();
        return at;
    }
    Vec2 SettingsRow(const std::string& name) {
        Paused({});
        return Where(At(*table->settingPanel, "card/" + name));
    }
    Vec2 OnOffer(Vec2 at) {
        table->finished = true;
        table->continuePanel->Load();
        Settle();
        return at;
    }
    Vec2 OnResult(Vec2 at) {
        table->finished = true;
        table->finishPanel->Load(12, 40);
        Settle();
        return at;
    }
    Vec2 OnRating(const std::string& path) {
        engine::Object& popup = table->rateGame->GetObject();
        OpenPanel(popup);
        Settle();
        return Where(At(popup, "card/ratePanel/" + path));
    }
    void FillMeters() {
        BoosterManager& meters = *table->boosterManager;
        meters.AddPoint(meters.activeBoosterPoint, meters.changeDicePoint);
        h.Step();
    }
    Vec2 OnPicker(const std::string& path) {
        FillMeters();
        table->boosterManager->_clickBooster();
        Settle();
        return Where(At(Named("BoostPanel"), path));
    }

protected:
    // Presses the canvas point and answers how many clicks it started.
    int ClicksOf(Vec2 canvas) {
        SoundManager* sound = SoundManager::instance();
        EXPECT_NE(sound, nullptr);
        if (!sound) return -1;
        std::map<const engine::AudioSource*, std::uint64_t> before;
        for (const auto& s : sound->asPool)
            if (s) before[s.get()] = s->PlayCount();
        h.ClickCanvas(canvas);
        int clicks = 0;
        for (const auto& s : sound->asPool) {
            if (!s || s->clip != sound->btnClickClip) continue;
            const auto it = before.find(s.get());
            clicks += static_cast<int>(s->PlayCount() - (it == before.end() ? 0 : it->second));
        }
        return clicks;
    }

    std::optional<ScopedFakeAds> ads;
};

struct PressCase {
    const char* name;
    // Brings the control on screen and answers where to press it.
    std::function<Vec2(PressClickTest&)> open;
};

class EveryControlClicks : public PressClickTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(EveryControlClicks, OnceAPress) {
    const Vec2 at = GetParam().open(*this);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(ClicksOf(at), 1);
}

using T = PressClickTest;
INSTANTIATE_TEST_SUITE_P(
    Controls, EveryControlClicks,
    ::testing::Values(PressCase{"Pause", [](T&) { return kPause; }},
                      PressCase{"Resume", [](T& game) { return game.Paused(kResume); }},
                      PressCase{"MusicRow", [](T& game) { return game.SettingsRow("music"); }},
                      PressCase{"SoundRow", [](T& game) { return game.SettingsRow("sound"); }},
                      PressCase{"VibrationRow", [](T& game) { return game.SettingsRow("vibration"); }},
                      PressCase{"NotificationsRow", [](T& game) { return game.SettingsRow("notifications"); }},
                      PressCase{"RateUs", [](T& game) { return game.SettingsRow("rate"); }},
                      // Has a click of its own: still once.
                      PressCase{"HowToPlay", [](T& game) { return game.SettingsRow("how to play"); }},
                      PressCase{"WatchAd", [](T& game) { return game.OnOffer(kAcceptContinue); }},
                      PressCase{"NoThanks", [](T& game) { return game.OnOffer(kDeclineContinue); }},
                      PressCase{"PlayAgain", [](T& game) { return game.OnResult(kReplay); }},
                      PressCase{"Rate", [](T& game) { return game.OnRating("submit"); }},
                      PressCase{"Later", [](T& game) { return game.OnRating("later"); }},
                      PressCase{"RatingStar", [](T& game) { return game.OnRating("star 4"); }},
                      PressCase{"BoosterButton",
                                [](T& game) {
                                    game.FillMeters();
                                    return T::Where(game.Named("BoosterButton"));
                                }},
                      PressCase{"ChangeDiceButton",
                                [](T& game) {
                                    game.FillMeters();
                                    return T::Where(game.Named("ChangeDiceButton"));
                                }},
                      PressCase{"PickerChoice", [](T& game) { return game.OnPicker("Card/Toggle 3"); }},
                      // Has a click of its own: still once.
                      PressCase{"PickerClose", [](T& game) { return game.OnPicker("CloseButton"); }}),
    [](const ::testing::TestParamInfo<PressCase>& p) { return std::string(p.param.name); });

TEST_F(PressClickTest, WithEffectsOffNothingClicksAndTheSoundRowClicksAsTheSwitchStood) {
    h.Prefs().SetInt("sfx", 1);
    EXPECT_EQ(ClicksOf(kPause), 0);
    Settle();
    ASSERT_TRUE(table->finished);
    const Vec2 sound = At(*table->settingPanel, "card/sound").Position().xy();
    // Switching effects on is silent (they were off when pressed); switching them off clicks.
    EXPECT_EQ(ClicksOf(sound), 0);
    EXPECT_EQ(h.Prefs().GetInt("sfx"), 0);
    EXPECT_EQ(ClicksOf(sound), 1);
    EXPECT_EQ(h.Prefs().GetInt("sfx"), 1);
    EXPECT_EQ(ClicksOf(kResume), 0);
    EXPECT_FALSE(table->finished);
}

}  // namespace
