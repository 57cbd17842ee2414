#pragma once
// A button that flips one player setting and shows an "on" marker while it is on. It reads the
// stored setting each time it is shown, so opening a settings screen never changes anything.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/object.h"
#include "shell/e_setting.h"

class SoundManager;

class OnOffSetting : public engine::Component {
public:
    // --- scene data
    ESetting settingType = ESetting::SOUND;
    // The scene's sound manager, which keeps the settings, handed over by the scene builder.
    SoundManager* soundManager = nullptr;
    // Must start hidden: a new button shows "off" and only a change touches the marker.
    engine::Ref<engine::Object> onObj;

    bool on() const { return on_; }
    // Acts only on a change: stores the value and shows or hides the marker.
    void setOn(bool value);

    // Bound to the button.
    void _click();

protected:
    void OnEnable() override;

private:
    bool ReadSetting() const;
    bool on_ = false;
};
