// The controls of the settings panel: one on/off button per player setting and the rating
// button. Each button reads the stored setting whenever the panel opens.
#include "engine/assets.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "engine/ui_build.h"
#include "scenes/game_scene_parts.h"
#include "shell/e_setting.h"
#include "shell/on_off_setting.h"
#include "shell/settings.h"

namespace scenes {
namespace {

using engine::Object;
using engine::Vec2;
using engine::Vec3;

// A row: the setting's icon on the left, its name, and a switch on the right that reads
// "OFF" until the "ON" marker covers it.
struct SettingsLayout {
    static constexpr Vec2 kRowSize{840.f, 120.f};
    static constexpr float kFirstRowY = 270.f;
    static constexpr float kRowPitch = 140.f;
    static constexpr Vec3 kIcon{-355.f, 0.f, 0.f};
    static constexpr Vec2 kIconSize{96.f, 96.f};
    static constexpr Vec3 kCaption{-30.f, 0.f, 0.f};
    static constexpr Vec2 kCaptionSize{520.f, 100.f};
    static constexpr Vec3 kMarker{315.f, 0.f, 0.f};
    static constexpr Vec2 kMarkerSize{160.f, 84.f};
    static constexpr Vec3 kRateButton{0.f, -300.f, 0.f};
    static constexpr Vec2 kRateSize{500.f, 110.f};
    static constexpr engine::Color kRowColour{0.25f, 0.27f, 0.37f, 1.f};
    static constexpr engine::Color kOnColour{0.3f, 0.8f, 0.4f, 1.f};
    static constexpr engine::Color kOffColour{0.42f, 0.43f, 0.5f, 1.f};
    static constexpr engine::Color kOffText{0.8f, 0.8f, 0.84f, 1.f};
    static constexpr engine::Color kRateColour{0.98f, 0.72f, 0.2f, 1.f};
};

// A row that names the setting, with an "ON" marker on its right shown while it is on.
OnOffSetting& AddOnOffRow(engine::Engine& e, Object& panel, const char* name, const char* caption, const char* icon,
                          ESetting setting, int row) {
    Object& o = engine::AddChild(e, name, panel,
                                 {0.f, SettingsLayout::kFirstRowY - SettingsLayout::kRowPitch * static_cast<float>(row), 0.f});
    engine::AddImage(o, engine::GlobalAssets().SlicedSprite("row", 0.6f), SettingsLayout::kRowSize, SettingsLayout::kRowColour);
    auto& button = engine::AddButton(o, SettingsLayout::kRowSize);
    auto& control = o.AddComponent<OnOffSetting>();
    control.settingType = setting;
    engine::Assets& art = engine::GlobalAssets();
    engine::AddImage(engine::AddChild(e, "icon", o, SettingsLayout::kIcon), art.NamedSprite(icon, SettingsLayout::kIconSize * 0.01f),
                     SettingsLayout::kIconSize);
    engine::AddLabel(engine::AddChild(e, "label", o, SettingsLayout::kCaption), caption, 56.f, SettingsLayout::kCaptionSize).align =
        engine::TextAlign::Left;

    const engine::Sprite* pill = art.SlicedSprite("switch", 2.f);  // corners wider than the switch: round ends
    Object& off = engine::AddChild(e, "off", o, SettingsLayout::kMarker);
    engine::AddImage(off, pill, SettingsLayout::kMarkerSize, SettingsLayout::kOffColour);
    engine::AddLabel(engine::AddChild(e, "label", off), "OFF", 48.f, SettingsLayout::kMarkerSize, SettingsLayout::kOffText);
    Object& marker = engine::AddChild(e, "on", o, SettingsLayout::kMarker);
    engine::AddImage(marker, pill, SettingsLayout::kMarkerSize, SettingsLayout::kOnColour);
    engine::AddLabel(engine::AddChild(e, "label", marker), "ON", 48.f, SettingsLayout::kMarkerSize);
    // A new control shows "off" and only touches the marker on a change, so it starts hidden.
    marker.SetActive(false);
    control.onObj = &marker;

    button.onClick.AddListener([&control] { control._click(); });
    return control;
}

}  // namespace

void BuildSettingsControls(engine::Engine& e, engine::Object& settingPanel) {
    AddOnOffRow(e, settingPanel, "music", "MUSIC", "music icon", ESetting::MUSIC, 0);
    AddOnOffRow(e, settingPanel, "sound", "SOUND", "sound icon", ESetting::SOUND, 1);
    AddOnOffRow(e, settingPanel, "vibration", "VIBRATION", "vibration icon", ESetting::HAPTIC, 2);
    AddOnOffRow(e, settingPanel, "notifications", "NOTIFICATIONS", "notifications icon", ESetting::NOTIFI, 3);

    Object& rate = engine::AddChild(e, "rate", settingPanel, SettingsLayout::kRateButton);
    engine::AddImage(rate, engine::GlobalAssets().SlicedSprite("button", 1.4f), SettingsLayout::kRateSize, SettingsLayout::kRateColour);
    auto& button = engine::AddButton(rate, SettingsLayout::kRateSize);
    auto& settings = rate.AddComponent<Settings>();
    button.onClick.AddListener([&settings] { settings._rate(); });
    engine::AddLabel(engine::AddChild(e, "label", rate), "RATE US", 56.f, SettingsLayout::kRateSize);
}

}  // namespace scenes
