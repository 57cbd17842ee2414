// The controls of the settings panel: one on/off button per player setting, the rating
// button and the "How to play" card. Each button reads the stored setting whenever the panel
// opens.
#include <string>

#include "engine/assets.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "engine/ui_build.h"
#include "scenes/game_art.h"
#include "scenes/game_scene_parts.h"
#include "services/bridge_controller.h"
#include "shell/button_click.h"
#include "shell/close_panel.h"
#include "shell/e_setting.h"
#include "shell/on_off_setting.h"
#include "shell/panel_motion.h"
#include "shell/settings.h"

namespace scenes {
namespace {

using engine::Object;
using engine::Vec2;
using engine::Vec3;

// A row: the setting's icon on the left, its name, and a switch on the right that reads
// "OFF" until the "ON" marker covers it.
struct SettingsLayout {
    // Every control is at least 150 units tall: 48 CSS px, a finger's width, on a 360 px phone.
    // Positions on the card, whose centre lies 25 units below the screen's.
    static constexpr Vec2 kRowSize{840.f, 150.f};
    static constexpr float kFirstRowY = 315.f;
    static constexpr float kRowPitch = 155.f;
    static constexpr Vec3 kIcon{-355.f, 0.f, 0.f};
    static constexpr Vec2 kIconSize{96.f, 96.f};
    static constexpr Vec3 kCaption{-30.f, 0.f, 0.f};
    static constexpr Vec2 kCaptionSize{520.f, 100.f};
    static constexpr Vec3 kMarker{315.f, 0.f, 0.f};
    static constexpr Vec2 kMarkerSize{160.f, 84.f};
    // The two buttons under the rows share their line.
    static constexpr Vec3 kHowToPlayButton{-215.f, -310.f, 0.f};
    static constexpr Vec3 kRateButton{215.f, -310.f, 0.f};
    static constexpr Vec2 kRateSize{400.f, 150.f};
    static constexpr float kButtonFont = 48.f;
    static constexpr engine::Color kRowColour{0.25f, 0.27f, 0.37f, 1.f};
};

// The "How to play" card: one rule a row, its picture on the left and two short lines beside.
struct HowToPlayLayout {
    static constexpr Vec2 kCover{4000.f, 8000.f};  // any portrait screen
    static constexpr Vec2 kCardSize{960.f, 1560.f};
    static constexpr Vec3 kTitle{0.f, 680.f, 0.f};
    static constexpr float kTitleFont = 84.f;
    static constexpr float kFirstRowY = 510.f;
    static constexpr float kRowPitch = 170.f;
    static constexpr Vec3 kPicture{-375.f, 0.f, 0.f};
    static constexpr Vec2 kPictureSize{120.f, 120.f};
    static constexpr Vec3 kText{70.f, 0.f, 0.f};  // left-aligned from x = -290
    static constexpr Vec2 kTextSize{720.f, 140.f};
    static constexpr float kTextFont = 44.f;
    static constexpr Vec3 kCloseButton{0.f, -680.f, 0.f};
    static constexpr Vec2 kCloseSize{420.f, 150.f};
    static constexpr engine::Color kBackdrop{0.f, 0.f, 0.f, 0.72f};
    static constexpr engine::Color kCard{0.17f, 0.18f, 0.26f, 1.f};
    static constexpr engine::Color kInk{0.95f, 0.92f, 0.86f, 1.f};
};

struct Rule {
    const char* picture;  // a sprite of the game's art
    const char* text;
};
// What a new player needs to know, in the order they meet it.
constexpr Rule kRules[] = {
    {"dice 1", "Drag the dice onto the board.\nTap a pair to turn it."},
    {"dice 3", "Three or more of a kind merge\ninto one dice, one value up."},
    {"dice 7", "Merged 7s explode and empty\nthe cells around them."},
    {"rocket horizontal", "A rocket clears its whole\nrow or column."},
    {"booster icon", "Merges fill the booster meter:\nwhen full, pick your next dice."},
    {"change dice icon", "And the swap meter: when full,\nchange the dice you hold."},
    {"dice hole", "Merged dice drop into the hole.\nA full board ends the run."},
};

// A row that names the setting, with an "ON" marker on its right shown while it is on.
OnOffSetting& AddOnOffRow(engine::Engine& e, Object& panel, const char* name, const char* caption, const char* icon,
                          ESetting setting, int row, SoundManager* sound) {
    Object& o = engine::AddChild(
        e, name, panel, {0.f, SettingsLayout::kFirstRowY - SettingsLayout::kRowPitch * static_cast<float>(row), 0.f});
    engine::AddImage(o, engine::GlobalAssets().SlicedSprite("row", 0.6f), SettingsLayout::kRowSize,
                     SettingsLayout::kRowColour);
    auto& button = engine::AddButton(o, SettingsLayout::kRowSize);
    auto& control = o.AddComponent<OnOffSetting>();
    control.settingType = setting;
    control.soundManager = sound;
    engine::Assets& art = engine::GlobalAssets();
    engine::AddImage(engine::AddChild(e, "icon", o, SettingsLayout::kIcon),
                     art.NamedSprite(icon, SettingsLayout::kIconSize * 0.01f), SettingsLayout::kIconSize);
    engine::AddLabel(engine::AddChild(e, "label", o, SettingsLayout::kCaption), caption, 56.f,
                     SettingsLayout::kCaptionSize)
        .align = engine::TextAlign::Left;

    const engine::Sprite* pill = art.SlicedSprite("switch", 2.f);  // corners wider than the switch: round ends
    Object& off = engine::AddChild(e, "off", o, SettingsLayout::kMarker);
    engine::AddImage(off, pill, SettingsLayout::kMarkerSize, UiColours::kSwitchOff);
    engine::AddLabel(engine::AddChild(e, "label", off), "OFF", 48.f, SettingsLayout::kMarkerSize,
                     UiColours::kSwitchOffInk);
    Object& marker = engine::AddChild(e, "on", o, SettingsLayout::kMarker);
    engine::AddImage(marker, pill, SettingsLayout::kMarkerSize, UiColours::kSwitchOn);
    engine::AddLabel(engine::AddChild(e, "label", marker), "ON", 48.f, SettingsLayout::kMarkerSize);
    // A new control shows "off" and only touches the marker on a change, so it starts hidden.
    marker.SetActive(false);
    control.onObj = &marker;

    button.onClick.AddListener([&control] { control._click(); });
    return control;
}

// A yellow button with its caption.
engine::Button& AddYellowButton(engine::Engine& e, Object& parent, const char* name, Vec3 at, Vec2 size,
                                const char* caption, float fontSize) {
    Object& o = engine::AddChild(e, name, parent, at);
    engine::AddImage(o, engine::GlobalAssets().SlicedSprite("button", 1.4f), size, UiColours::kButtonFace);
    auto& button = engine::AddButton(o, size);
    engine::AddLabel(engine::AddChild(e, "label", o), caption, fontSize, size, UiColours::kButtonInk);
    return button;
}

// The canvas the panel lies on.
Object* CanvasOf(Object& o) {
    for (Object* p = &o; p; p = p->Parent())
        if (p->GetComponent<engine::Canvas>()) return p;
    return nullptr;
}

// A full-screen card over the settings that tells the rules; it comes and goes as every panel
// does, and its button (or the back key) closes it back onto the settings.
Object& BuildHowToPlay(engine::Engine& e, Object& canvas, SoundManager* sound) {
    Object& root = engine::AddChild(e, "HowToPlay", canvas);
    root.AddComponent<engine::UiControl>().size = HowToPlayLayout::kCover;  // swallows presses behind it
    root.AddComponent<engine::CanvasGroup>();
    ClosePanel& closer = panel_motion::Closer(root);
    Object& backdrop = engine::AddChild(e, "backdrop", root);
    engine::AddImage(backdrop, nullptr, HowToPlayLayout::kCover, HowToPlayLayout::kBackdrop);
    panel_motion::Animate(closer, backdrop, panel_motion::Role::Backdrop);
    Object& card = engine::AddChild(e, "card", root);
    engine::AddImage(card, engine::GlobalAssets().SlicedSprite("panel", 1.8f), HowToPlayLayout::kCardSize,
                     HowToPlayLayout::kCard);
    panel_motion::Animate(closer, card, panel_motion::Role::Card);
    engine::AddLabel(engine::AddChild(e, "title", card, HowToPlayLayout::kTitle), "HOW TO PLAY",
                     HowToPlayLayout::kTitleFont, {900.f, HowToPlayLayout::kTitleFont * 1.5f}, HowToPlayLayout::kInk);

    engine::Assets& art = engine::GlobalAssets();
    float y = HowToPlayLayout::kFirstRowY;
    for (const Rule& rule : kRules) {
        Object& row = engine::AddChild(e, std::string("rule ") + rule.picture, card, {0.f, y, 0.f});
        y -= HowToPlayLayout::kRowPitch;
        engine::AddImage(engine::AddChild(e, "picture", row, HowToPlayLayout::kPicture),
                         art.NamedSprite(rule.picture, HowToPlayLayout::kPictureSize * 0.01f),
                         HowToPlayLayout::kPictureSize);
        engine::AddLabel(engine::AddChild(e, "text", row, HowToPlayLayout::kText), rule.text,
                         HowToPlayLayout::kTextFont, HowToPlayLayout::kTextSize, HowToPlayLayout::kInk)
            .align = engine::TextAlign::Left;
    }

    engine::Button& close =
        AddYellowButton(e, root, "close", HowToPlayLayout::kCloseButton, HowToPlayLayout::kCloseSize, "GOT IT", 64.f);
    close.GetObject().AddComponent<ButtonClick>().soundManager = sound;
    close.onClick.AddListener([&root] { HidePanel(root); });
    panel_motion::Animate(closer, close.GetObject(), panel_motion::Role::Control);
    root.SetActive(false);
    return root;
}

}  // namespace

std::function<bool()> BridgeRatePrompt() {
    // The bridge outlives every scene: it is asked at the press, not kept.
    return [] {
        auto* bridge = Korvan::Bridge::BridgeController::instance();
        if (!bridge) return false;
        bridge->RateGame(nullptr);
        return true;
    };
}

void BuildSettingsControls(engine::Engine& e, engine::Object& settingPanel, SoundManager* sound) {
    AddOnOffRow(e, settingPanel, "music", "MUSIC", "music icon", ESetting::MUSIC, 0, sound);
    AddOnOffRow(e, settingPanel, "sound", "SOUND", "sound icon", ESetting::SOUND, 1, sound);
    AddOnOffRow(e, settingPanel, "vibration", "VIBRATION", "vibration icon", ESetting::HAPTIC, 2, sound);
    AddOnOffRow(e, settingPanel, "notifications", "NOTIFICATIONS", "notifications icon", ESetting::NOTIFI, 3, sound);

    engine::Button& rate = AddYellowButton(e, settingPanel, "rate", SettingsLayout::kRateButton,
                                           SettingsLayout::kRateSize, "RATE US", SettingsLayout::kButtonFont);
    auto& settings = rate.GetObject().AddComponent<Settings>();
    settings.ratePrompt = BridgeRatePrompt();
    rate.onClick.AddListener([&settings] { settings._rate(); });

    // The card lies on the canvas over the settings panel (built just before these controls),
    // under every popup built after it.
    Object* canvas = CanvasOf(settingPanel);
    if (!canvas) return;
    Object& howToPlay = BuildHowToPlay(e, *canvas, sound);
    engine::Button& open = AddYellowButton(e, settingPanel, "how to play", SettingsLayout::kHowToPlayButton,
                                           SettingsLayout::kRateSize, "HOW TO PLAY", SettingsLayout::kButtonFont);
    open.GetObject().AddComponent<ButtonClick>().soundManager = sound;
    open.onClick.AddListener([&howToPlay] { OpenPanel(howToPlay); });
}

}  // namespace scenes
