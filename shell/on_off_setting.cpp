#include "shell/on_off_setting.h"

#include "engine/log.h"
#include "shell/sound_manager.h"

void OnOffSetting::setOn(bool value) {
    if (value == _on) return;
    _on = value;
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
        case ESetting::NOTIFI: return manager->notifi();
    }
    return _on;  // a value outside the enumeration keeps what is shown
}

void OnOffSetting::OnEnable() { setOn(ReadSetting()); }

void OnOffSetting::_click() {
    setOn(!_on);
    SoundManager* manager = soundManager;
    if (!manager) {
        engine::LogLine("OnOffSetting: no SoundManager in the scene; the click changes nothing stored");
        return;
    }
    switch (settingType) {
        case ESetting::SOUND: manager->SetSfx(_on); break;
        case ESetting::MUSIC: manager->SetMusic(_on); break;
        case ESetting::HAPTIC: manager->SetVibration(_on); break;
        // Notifications only live in the store: nothing listens for a change of them.
        case ESetting::NOTIFI: manager->SetNotifi(_on); break;
    }
}
