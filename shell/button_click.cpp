#include "shell/button_click.h"

#include "engine/handle.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "shell/sound_manager.h"

void ButtonClick::Awake() { Subscribe(); }

// Code that adds the button after this component gets a second chance on the first frame.
void ButtonClick::Start() {
    Subscribe();
    if (!subscribed_) engine::LogLine("ButtonClick: object \"" + GetObject().Name() + "\" has no Button");
}

void ButtonClick::Subscribe() {
    if (subscribed_) return;
    engine::Button* button = GetObject().GetComponent<engine::Button>();
    if (!button) return;
    subscribed_ = true;
    // This component gives the button its click: the app-wide one would sound a second time.
    button->clickFeedback = false;
    button->onClick.AddListener([self = engine::Ref<ButtonClick>(this)] {
        if (ButtonClick* click = self.get()) click->OnClick();
    });
}

void ButtonClick::OnClick() {
    SoundManager* manager = soundManager;
    if (!manager) {
        engine::LogLine("ButtonClick: no SoundManager in the scene");
        return;
    }
    manager->PlaySfx(sfxClip ? sfxClip : manager->btnClickClip, 0.f);
}
