/*
 * Drives a button's click sound through a headless engine and checks which clip ends up playing in
 * the sound manager's pool. One test builds a scene, adds the button and its sound in either order
 * and clicks on the canvas by coordinates. The other covers the silent cases: no button, no
 * manager, and effects switched off. Results are read from the pool, matching clips by address
 * rather than by name.
 */
#include "shell/button_click.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/headless/harness.h"
#include "shell/sound_manager.h"

namespace {

using engine::AudioClip;

AudioClip Clip(const char* name, float length) {
    AudioClip c;
    c.name = name;
    c.length = length;
    return c;
}

// Answers the first pooled source that is sounding this very clip object, or null. Empty slots are
// skipped, and a finished source does not count even if it still points at the clip.
const engine::AudioSource* PlayingWith(const SoundManager& m, const AudioClip* clip) {
    for (const auto& s : m.asPool)
        if (s && s->IsPlaying() && s->clip == clip) return s.get();
    return nullptr;
}

TEST(ButtonClickSound, ClickPlaysTheButtonsClipOrTheDefault) {
    struct Case {
        const char* name;
        bool ownClip;
        bool buttonAddedLater;  // code that adds the click sound before the button
    };
    const Case cases[] = {
        {"default click", false, false},
        {"own clip", true, false},
        {"button added after the sound", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioClip click = Clip("click", 0.3f);
        const AudioClip own = Clip("own", 0.3f);
        engine::headless::Harness h;
        SoundManager* manager = nullptr;
        engine::Object* buttonObject = nullptr;
        h.GetEngine().RegisterScene(0, "ui", [&](engine::Engine& e) {
            engine::Object& sound = e.CreateObject("Sound");
            manager = &sound.AddComponent<SoundManager>();
            manager->originAS = &e.CreateObject("Sfx", &sound).AddComponent<engine::AudioSource>();
            manager->btnClickClip = &click;
            engine::Object& canvas = e.CreateObject("Canvas");
            canvas.AddComponent<engine::Canvas>();
            buttonObject = &e.CreateObject("Play", &canvas);
            buttonObject->SetLocalPosition({100.f, -200.f, 0.f});
        });
        h.GetEngine().LoadScene(0);
        // Outside a scene build components wake as they are added, so the order matters here.
        ButtonClick* sound = nullptr;
        if (c.buttonAddedLater) sound = &buttonObject->AddComponent<ButtonClick>();
        auto& button = buttonObject->AddComponent<engine::Button>();
        button.size = {300.f, 120.f};
        if (!sound) sound = &buttonObject->AddComponent<ButtonClick>();
        // The manager and the clip are assigned after the component has woken, so the test passes
        // only if ButtonClick reads both fields when the click comes.
        sound->soundManager = manager;
        if (c.ownClip) sound->sfxClip = &own;

        // The point is 10 units from the button's position on each axis, well within half of its
        // 300 by 120 size.
        h.ClickCanvas({110.f, -190.f});
        const AudioClip* expected = c.ownClip ? &own : &click;
        EXPECT_NE(PlayingWith(*manager, expected), nullptr);
        EXPECT_EQ(manager->asPool.size(), 1u);

        // Half a second outlasts the 0.3 s clip; without the wait the first click would still be
        // playing and would look like a hit by the second.
        h.StepSeconds(0.5f);
        h.ClickCanvas({-400.f, 600.f});  // beside the button
        EXPECT_EQ(PlayingWith(*manager, expected), nullptr);
        EXPECT_FALSE(h.Log().Contains("has no Button"));
    }
}

TEST(ButtonClickSound, SilentWhenEffectsAreOffOrNothingIsWired) {
    engine::headless::Harness h;
    engine::Object& o = h.GetEngine().CreateObject("Lonely");
    auto& sound = o.AddComponent<ButtonClick>();
    h.Step();
    EXPECT_TRUE(h.Log().Contains("has no Button"));
    sound.OnClick();
    EXPECT_TRUE(h.Log().Contains("no SoundManager"));

    const AudioClip click = Clip("click", 0.3f);
    SoundManager* manager = nullptr;
    h.GetEngine().RegisterScene(0, "ui", [&](engine::Engine& e) {
        engine::Object& s = e.CreateObject("Sound");
        manager = &s.AddComponent<SoundManager>();
        manager->originAS = &e.CreateObject("Sfx", &s).AddComponent<engine::AudioSource>();
        manager->btnClickClip = &click;
        engine::Object& b = e.CreateObject("Button");
        b.AddComponent<engine::Button>();
        b.AddComponent<ButtonClick>().soundManager = manager;
    });
    h.GetEngine().LoadScene(0);
    manager->SetSfx(false);
    // Invoking the callback list skips the pointer hit test, so this scene needs no canvas, size
    // or position.
    h.Find<engine::Button>()->onClick.Invoke();
    EXPECT_EQ(PlayingWith(*manager, &click), nullptr);
    manager->SetSfx(true);
    h.Find<engine::Button>()->onClick.Invoke();
    EXPECT_NE(PlayingWith(*manager, &click), nullptr);
}

}  // namespace
