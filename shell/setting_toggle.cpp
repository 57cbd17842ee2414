/*
 * Copies the stored setting into the widget on waking, writes the widget's state back on a change,
 * and refreshes the label after both.
 */
#include "shell/setting_toggle.h"

#include <string>

#include "engine/log.h"
#include "engine/object.h"
#include "shell/sound_manager.h"

void SettingToggle::Awake() {
    // Stored before SetIsOn is called below, because that call can notify _valueChanged, which
    // reads this field.
    toggle = GetObject().GetComponent<engine::Toggle>();
    engine::Toggle* widget = toggle.get();
    if (!widget) {
        engine::LogLine("SettingToggle on \"" + GetObject().Name() + "\": no toggle on the object; nothing to show");
        return;
    }
    if (const SoundManager* manager = SoundManager::instance()) {
        switch (eSetting) {
            case ESetting::vibration: widget->SetIsOn(manager->vibration()); break;
            case ESetting::sfx: widget->SetIsOn(manager->sfx()); break;
            case ESetting::music: widget->SetIsOn(manager->music()); break;
        }
    } else {
        engine::LogLine("SettingToggle: no SoundManager in the scene; the toggle keeps its state");
    }
    // Runs with or without a manager, so the label matches whatever state the widget ended up in.
    ShowStatus();
}

void SettingToggle::_valueChanged() {
    const engine::Toggle* widget = toggle.get();
    if (!widget) return;
    SoundManager* manager = SoundManager::instance();
    if (!manager) {
        engine::LogLine("SettingToggle: no SoundManager in the scene; the change is not stored");
    } else {
        // The new state is read from the widget itself, since the event handler takes no argument.
        // With no manager the label still follows the widget, though nothing is stored.
        const bool on = widget->IsOn();
        switch (eSetting) {
            case ESetting::vibration: manager->SetVibration(on); break;
            case ESetting::sfx: manager->SetSfx(on); break;
            case ESetting::music: manager->SetMusic(on); break;
        }
    }
    ShowStatus();
}

void SettingToggle::ShowStatus() {
    engine::TextLabel* label = statusText.get();
    const engine::Toggle* widget = toggle.get();
    if (label && widget) label->text = widget->IsOn() ? "On" : "Off";
}
