#pragma once
// Binds a toggle widget to one of the player settings and labels it "On" or "Off". The toggle
// takes the stored value once, when the component is created; bind _valueChanged to the
// toggle's change event to store what the player picks. Setting the toggle at creation
// notifies its listeners when the stored value differs from the widget's initial state, so
// with _valueChanged bound the stored value is applied again then (music starts, for one).
#include <cstdint>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/ui.h"

class SettingToggle : public engine::Component {
public:
    enum class ESetting : std::int32_t { music = 0, sfx = 1, vibration = 2 };

    // --- scene data
    ESetting eSetting = ESetting::music;
    engine::Ref<engine::TextLabel> statusText;  // optional
    // --- found on the same object when created
    engine::Ref<engine::Toggle> toggle;

    // Bound to the toggle's change event.
    void _valueChanged();

protected:
    void Awake() override;

private:
    void ShowStatus();
};
