#include "shell/on_off_setting.h"

#include "engine/log.h"
#include "shell/sound_manager.h"

void OnOffSetting::setOn(bool value) {
    if (value == on_) return;
    on_ = value;
    if (engine::Object* marker = onObj.get()) marker->SetActive(value);
}

bool OnOffSetting::ReadSetting() const {
    const SoundManager* manager = soundManager;
    if (!manager) {
        engine::LogLine("OnOffSetting: no SoundManager in the scene; showing the setting as on");
        return true;  // what a fresh install has
    }
    switch (settingType) {
        case ESetting::SOUND: return manager->sfx();
        case ESetting::MUSIC: return manager->music();
        case ESetting::HAPTIC: return manager->vibration();
        case ESetting::NOTIFI: return manager->notifications();
    }
    return on_;  // a value outside the enumeration keeps what is shown
}

void OnOffSetting::OnEnable() { setOn(ReadSetting()); }

void OnOffSetting::_click() {
    setOn(!on_);
    SoundManager* manager = soundManager;
    if (!manager) {
        engine::LogLine("OnOffSetting: no SoundManager in the scene; the click changes nothing stored");
        return;
    }
    switch (settingType) {
        case ESetting::SOUND: manager->SetSfx(on_); break;
        case ESetting::MUSIC: manager->SetMusic(on_); break;
        case ESetting::HAPTIC: manager->SetVibration(on_); break;
        // Notifications only live in the store: nothing listens for a change of them.
        case ESetting::NOTIFI: manager->SetNotifications(on_); break;
    }
}
