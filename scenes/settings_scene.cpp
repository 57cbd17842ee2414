// The controls of the settings panel: one on/off button per player setting and the rating
// button. Each button reads the stored setting whenever the panel opens.
#include "engine/object.h"
#include "engine/ui.h"
#include "scenes/game_scene_parts.h"
#include "shell/e_setting.h"
#include "shell/on_off_setting.h"
#include "shell/settings.h"

namespace scenes {
namespace {

using engine::Object;
using engine::Vec2;
using engine::Vec3;

struct SettingsLayout {
    static constexpr Vec2 kRowSize{720.f, 120.f};
    static constexpr float kFirstRowY = 270.f;
    static constexpr float kRowPitch = 140.f;
    static constexpr Vec3 kMarker{260.f, 0.f, 0.f};
    static constexpr Vec2 kMarkerSize{150.f, 90.f};
    static constexpr Vec3 kRateButton{0.f, -290.f, 0.f};
    static constexpr Vec2 kRateSize{500.f, 100.f};
    static constexpr engine::Color kRowColour{0.22f, 0.24f, 0.32f, 1.f};
    static constexpr engine::Color kOnColour{0.3f, 0.8f, 0.4f, 1.f};
    static constexpr engine::Color kRateColour{0.98f, 0.72f, 0.2f, 1.f};
};

engine::TextLabel& AddLabel(engine::Engine& e, const char* name, Object& parent, Vec3 position, const char* text,
                            Vec2 size, float fontSize) {
    Object& o = e.CreateObject(name, &parent);
    o.SetLocalPosition(position);
    auto& label = o.AddComponent<engine::TextLabel>();
    label.text = text;
    label.size = size;
    label.fontSize = fontSize;
    return label;
}

// A row that names the setting, with an "ON" marker on its right shown while it is on.
OnOffSetting& AddOnOffRow(engine::Engine& e, Object& panel, const char* name, const char* caption, ESetting setting,
                          int row) {
    Object& o = e.CreateObject(name, &panel);
    o.SetLocalPosition({0.f, SettingsLayout::kFirstRowY - SettingsLayout::kRowPitch * static_cast<float>(row), 0.f});
    auto& image = o.AddComponent<engine::Image>();
    image.size = SettingsLayout::kRowSize;
    image.color = SettingsLayout::kRowColour;
    auto& button = o.AddComponent<engine::Button>();
    button.size = SettingsLayout::kRowSize;
    auto& control = o.AddComponent<OnOffSetting>();
    control.settingType = setting;
    AddLabel(e, "label", o, {-80.f, 0.f, 0.f}, caption, {520.f, 100.f}, 60.f).align = engine::TextAlign::Left;

    Object& marker = e.CreateObject("on", &o);
    marker.SetLocalPosition(SettingsLayout::kMarker);
    auto& markerImage = marker.AddComponent<engine::Image>();
    markerImage.size = SettingsLayout::kMarkerSize;
    markerImage.color = SettingsLayout::kOnColour;
    AddLabel(e, "label", marker, {}, "ON", SettingsLayout::kMarkerSize, 56.f);
    // A new control shows "off" and only touches the marker on a change, so it starts hidden.
    marker.SetActive(false);
    control.onObj = &marker;

    button.onClick.AddListener([&control] { control._click(); });
    return control;
}

}  // namespace

void BuildSettingsControls(engine::Engine& e, engine::Object& settingPanel) {
    AddOnOffRow(e, settingPanel, "music", "MUSIC", ESetting::MUSIC, 0);
    AddOnOffRow(e, settingPanel, "sound", "SOUND", ESetting::SOUND, 1);
    AddOnOffRow(e, settingPanel, "vibration", "VIBRATION", ESetting::HAPTIC, 2);
    AddOnOffRow(e, settingPanel, "notifications", "NOTIFICATIONS", ESetting::NOTIFI, 3);

    Object& rate = e.CreateObject("rate", &settingPanel);
    rate.SetLocalPosition(SettingsLayout::kRateButton);
    auto& image = rate.AddComponent<engine::Image>();
    image.size = SettingsLayout::kRateSize;
    image.color = SettingsLayout::kRateColour;
    auto& button = rate.AddComponent<engine::Button>();
    button.size = SettingsLayout::kRateSize;
    auto& settings = rate.AddComponent<Settings>();
    button.onClick.AddListener([&settings] { settings._rate(); });
    AddLabel(e, "label", rate, {}, "RATE US", SettingsLayout::kRateSize, 56.f);
}

}  // namespace scenes
