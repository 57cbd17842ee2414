/*
 * Checks that an on/off settings button keeps four things in step: its own state, its marker
 * object, the stored preference and the sound manager's notification. The stored value is
 * inverted: 1 means off, while 0 or a missing key means on, so a fresh install has everything on.
 * SettingsRig builds a scene with a real SoundManager, and each test adds its button through the
 * build callback. The last tests leave out the manager or the bridge and expect a log line instead
 * of a failure.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/headless/harness.h"
#include "shell/on_off_setting.h"
#include "shell/settings.h"
#include "shell/sound_manager.h"

namespace {

using engine::headless::Harness;

// Sets only a name and a length; the headless tests need no sound data.
engine::AudioClip Clip(const char* name, float length) {
    engine::AudioClip c;
    c.name = name;
    c.length = length;
    return c;
}

// A scene with a sound manager (one music track) and whatever controls `build` adds.
struct SettingsRig {
    // Declared before the harness and so destroyed after it, because the manager inside the engine
    // keeps a pointer to this clip.
    engine::AudioClip track = Clip("track", 30.f);
    Harness h;
    SoundManager* manager = nullptr;
    int musicRaised = 0, sfxRaised = 0, vibrationRaised = 0;

    void Load(const std::function<void(engine::Engine&)>& build) {
        // The builder copies `build` but refers to the rig itself, so the rig must not move once a
        // scene is registered.
        h.GetEngine().RegisterScene(0, "settings", [&, build](engine::Engine& e) {
            engine::Object& root = e.CreateObject("Sound");
            // Set before `build` runs, so a test's callback can hand rig.manager to its controls;
            // read any earlier it is still null.
            manager = &root.AddComponent<SoundManager>();
            manager->originAS = &e.CreateObject("Sfx", &root).AddComponent<engine::AudioSource>();
            manager->bgClips.push_back(&track);
            manager->musicOnOff.AddListener([this] { ++musicRaised; });
            manager->sfxOnOff.AddListener([this] { ++sfxRaised; });
            manager->vibrationOnOff.AddListener([this] { ++vibrationRaised; });
            build(e);
        });
        h.GetEngine().LoadScene(0);
        // Runs one frame so that the components have started before a test looks at them.
        h.Step();
    }
    // A missing key reads as 0 as well; tests that need the difference ask HasKey.
    int Stored(const char* key) { return h.Prefs().GetInt(key, 0); }
};

struct OnOffButton {
    OnOffSetting* control = nullptr;
    engine::Object* marker = nullptr;
};

OnOffButton AddOnOff(engine::Engine& e, ESetting setting, SoundManager* manager, const char* name = "button") {
    engine::Object& o = e.CreateObject(name);
    OnOffButton b;
    b.control = &o.AddComponent<OnOffSetting>();
    b.control->settingType = setting;
    b.control->soundManager = manager;
    b.marker = &e.CreateObject("on", &o);
    b.marker->SetActive(false);  // as the scenes set it up
    b.control->onObj = b.marker;
    return b;
}

TEST(OnOffSetting, ClickFlipsTheMarkerTheInvertedKeyAndTheManagersNotification) {
    struct Case {
        ESetting setting;
        const char* key;
        // A pointer to member lets the table name a counter before any rig exists; it is applied
        // to each case's own rig below.
        int SettingsRig::*raised;  // null: nothing is raised for this setting
    };
    const Case cases[] = {
        {ESetting::SOUND, "sfx", &SettingsRig::sfxRaised},
        {ESetting::MUSIC, "music", &SettingsRig::musicRaised},
        {ESetting::HAPTIC, "vibration", &SettingsRig::vibrationRaised},
        {ESetting::NOTIFI, "notifi", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SettingsRig rig;
        OnOffButton b;
        rig.Load([&](engine::Engine& e) { b = AddOnOff(e, c.setting, rig.manager); });
        // A fresh install has every setting on, and showing the button changes nothing stored.
        EXPECT_TRUE(b.control->on());
        // The marker was created inactive, so seeing it active shows that the control has set it.
        EXPECT_TRUE(b.marker->ActiveSelf());
        EXPECT_FALSE(rig.h.Prefs().HasKey(c.key));

        b.control->_click();
        EXPECT_FALSE(b.control->on());
        EXPECT_FALSE(b.marker->ActiveSelf());
        EXPECT_EQ(rig.Stored(c.key), 1);
        // With the sum and the setting's own counter both at 1, no other notification can have
        // been raised.
        const int raised = rig.musicRaised + rig.sfxRaised + rig.vibrationRaised;
        if (c.raised) {
            EXPECT_EQ(rig.*c.raised, 1);
            EXPECT_EQ(raised, 1);
        } else {
            EXPECT_EQ(raised, 0);
        }

        b.control->_click();
        EXPECT_TRUE(b.control->on());
        EXPECT_TRUE(b.marker->ActiveSelf());
        EXPECT_EQ(rig.Stored(c.key), 0);
    }
}

TEST(OnOffSetting, ShowsTheStoredValueEachTimeItIsEnabled) {
    SettingsRig rig;
    // Has to be stored before the scene loads, since the button reads the value when it is
    // enabled.
    rig.h.Prefs().SetInt("vibration", 1);  // switched off in an earlier session
    OnOffButton b;
    rig.Load([&](engine::Engine& e) { b = AddOnOff(e, ESetting::HAPTIC, rig.manager); });
    EXPECT_FALSE(b.control->on());
    EXPECT_FALSE(b.marker->ActiveSelf());
    // Showing the button must not write the value back or flip it.
    EXPECT_EQ(rig.Stored("vibration"), 1);

    // Changed elsewhere while the settings screen was closed.
    b.control->GetObject().SetActive(false);
    rig.manager->SetVibration(true);
    b.control->GetObject().SetActive(true);
    EXPECT_TRUE(b.control->on());
    EXPECT_TRUE(b.marker->ActiveSelf());

    b.control->GetObject().SetActive(false);
    // The same in the other direction, so a button that simply came back as on would not pass.
    rig.manager->SetVibration(false);
    b.control->GetObject().SetActive(true);
    EXPECT_FALSE(b.control->on());
    EXPECT_FALSE(b.marker->ActiveSelf());
}

TEST(OnOffSetting, MusicButtonStopsAndRestartsTheMusic) {
    SettingsRig rig;
    OnOffButton b;
    rig.Load([&](engine::Engine& e) { b = AddOnOff(e, ESetting::MUSIC, rig.manager); });
    rig.manager->SetMusic(true);  // what the scene does to start the music
    rig.h.StepSeconds(5.f);       // pause of 2 to 4 s, then the track fades in
    ASSERT_NE(rig.manager->bgSource.get(), nullptr);
    ASSERT_TRUE(rig.manager->bgSource->IsPlaying());
    // Kept because the click clears bgSource, while the source itself must still be asked whether
    // it stopped.
    engine::AudioSource* music = rig.manager->bgSource.get();

    b.control->_click();
    EXPECT_EQ(rig.Stored("music"), 1);
    EXPECT_EQ(rig.manager->bgSource.get(), nullptr);
    EXPECT_FALSE(music->IsPlaying());
    // Longer than the longest pause of 4 s, so a start that was still pending would have shown
    // itself by now.
    rig.h.StepSeconds(6.f);
    EXPECT_EQ(rig.manager->bgSource.get(), nullptr);  // stays silent

    b.control->_click();
    EXPECT_EQ(rig.Stored("music"), 0);
    // Restarting goes through the pause again, so the music is not expected right after the click.
    rig.h.StepSeconds(5.f);
    ASSERT_NE(rig.manager->bgSource.get(), nullptr);
    EXPECT_TRUE(rig.manager->bgSource->IsPlaying());
    EXPECT_EQ(rig.manager->bgSource->clip, &rig.track);
}

TEST(OnOffSetting, WithoutASoundManagerItLogsAndKeepsGoing) {
    Harness h;
    OnOffButton b;
    h.GetEngine().RegisterScene(0, "bare", [&](engine::Engine& e) { b = AddOnOff(e, ESetting::SOUND, nullptr); });
    h.GetEngine().LoadScene(0);
    h.Step();
    // Logged while the scene starts, before any click.
    EXPECT_TRUE(h.Log().Contains("no SoundManager"));
    b.control->_click();
    EXPECT_FALSE(b.marker->ActiveSelf());
    // Without the manager the click changes only what is shown; nothing reaches the store.
    EXPECT_FALSE(h.Prefs().HasKey("sfx"));
}

TEST(Settings, RateWithoutABridgeLogsInsteadOfFailing) {
    Harness h;
    Settings* settings = nullptr;
    h.GetEngine().RegisterScene(
        0, "bare", [&](engine::Engine& e) { settings = &e.CreateObject("rate").AddComponent<Settings>(); });
    h.GetEngine().LoadScene(0);
    h.Step();
    // The scene holds no bridge, so the request has nowhere to go and must end in the log line.
    settings->_rate();
    EXPECT_TRUE(h.Log().Contains("no bridge in the scene"));
}

}  // namespace
