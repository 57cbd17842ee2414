// The score labels, the two meters with their buttons, the booster picker and the tutorial of
// the game scene. Canvas positions are in 1080 x 1920 reference units, origin at the centre;
// with the camera 10.8 world units wide one world unit is 100 canvas units.
#include <string>
#include <vector>

#include "board/merge_resolver.h"
#include "board/table.h"
#include "engine/assets.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "engine/ui_build.h"
#include "progression/boost_panel.h"
#include "progression/booster_manager.h"
#include "progression/high_score_ui.h"
#include "progression/tutorial.h"
#include "scenes/game_art.h"
#include "scenes/game_scene.h"
#include "scenes/game_scene_parts.h"
#include "scenes/game_sounds.h"
#include "services/interstitial_pacing.h"
#include "shell/button_click.h"
#include "shell/close_panel.h"
#include "shell/panel_motion.h"
#include "shell/ui_appear.h"

namespace scenes {
namespace {

using engine::Color;
using engine::Engine;
using engine::Object;
using engine::Vec2;
using engine::Vec3;

// Where things sit on the canvas.
struct ProgressionLayout {
    // Stacked so that the lines of the three labels (1.2 of their font size each) keep apart,
    // and the combo stays above the board's top edge (y = 590).
    static constexpr Vec3 kHighScore{0.f, 895.f, 0.f};
    static constexpr Vec3 kScore{0.f, 780.f, 0.f};
    static constexpr Vec3 kCombo{0.f, 650.f, 0.f};
    // The meters flank the tray, clear of the piece (a pair spans about 190 units each side),
    // and a finger's width clear of the 170-unit banner strip along the bottom edge.
    static constexpr Vec3 kBoosterButton{-390.f, -655.f, 0.f};
    static constexpr Vec3 kChangeDiceButton{390.f, -655.f, 0.f};
    static constexpr Vec2 kMeterButtonSize{200.f, 200.f};
    // The icon sits high on its button: the caption that says what a tap does takes the foot.
    static constexpr Vec3 kMeterIcon{0.f, 22.f, 0.f};
    static constexpr Vec2 kMeterIconSize{112.f, 112.f};
    static constexpr Vec3 kCaption{0.f, -64.f, 0.f};
    static constexpr Vec2 kCaptionSize{176.f, 52.f};
    static constexpr float kCaptionFont = 36.f;
    // On the booster's caption the advertisement marker stands before the word ("> FILL").
    static constexpr Vec3 kCaptionMarker{-52.f, 0.f, 0.f};
    static constexpr Vec2 kCaptionMarkerSize{40.f, 40.f};
    static constexpr Vec3 kCaptionWordAfterMarker{20.f, 0.f, 0.f};
    // A meter's "12 / 40" note sits just above its button, clear of the board (bottom edge
    // y = -355) and of the piece. The swap's has a second line and leans inwards, clear of
    // the screen's edge.
    static constexpr Vec3 kProgressNote{0.f, 150.f, 0.f};
    static constexpr Vec2 kProgressNoteSize{220.f, 80.f};
    static constexpr Vec3 kSwapNote{-40.f, 170.f, 0.f};
    static constexpr Vec2 kSwapNoteSize{320.f, 120.f};
    static constexpr float kSwapNoteFont = 44.f;
    // The drag lesson's words sit between the score and the board, where the combo shows
    // only after the lesson's last drop; a piece in the tray, turned upright, would cover
    // them below the board.
    static constexpr Vec3 kLessonHint{0.f, 652.f, 0.f};
    static constexpr Vec2 kLessonHintSize{1000.f, 80.f};
    // What the game is for, over the board's top row: the drag lesson never uses that row.
    static constexpr Vec3 kLessonGoal{0.f, 500.f, 0.f};
    static constexpr Vec2 kLessonGoalSize{956.f, 192.f};  // the row and its rims
    static constexpr float kLessonGoalFont = 46.f;
    // The picker: three rows of dice toggles, the use button below, a close button on top.
    static constexpr float kToggleTop = 400.f;
    static constexpr float kTogglePitch = 260.f;
    static constexpr Vec2 kToggleSize{220.f, 220.f};
    static constexpr Vec3 kUseButton{0.f, -420.f, 0.f};
    static constexpr Vec3 kCloseButton{360.f, 600.f, 0.f};  // the card's top right corner
    static constexpr Vec2 kCloseSize{150.f, 150.f};         // a finger's width (48 px on the narrowest phone)
    static constexpr Vec3 kPickerCard{0.f, 80.f, 0.f};
    static constexpr Vec2 kPickerCardSize{900.f, 1220.f};
    static constexpr Vec3 kPickerTitle{0.f, 600.f, 0.f};
    // The special pieces' names, under their dice.
    static constexpr Vec3 kToggleName{0.f, -145.f, 0.f};
    static constexpr Vec2 kToggleNameSize{270.f, 56.f};  // wider than the pitch: only the middle name is long
    static constexpr float kToggleNameFont = 36.f;
};

// Two words under each dice the picker offers that does more than count: what it is.
struct PieceName {
    int diceId;
    const char* name;
};
constexpr PieceName kPieceNames[] = {
    {7, "Explosive 7"},
    {8, "Column rocket"},
    {9, "Row rocket"},
};

// The dice ids the picker offers: the seven values and both rockets.
constexpr int kOfferedDiceIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

constexpr Color kComboColor{1.f, 0.85f, 0.3f, 1.f};
constexpr Color kLabelColor{0.95f, 0.92f, 0.86f, 1.f};  // light on the dark background
constexpr Color kMeterBack{0.8f, 0.76f, 0.7f, 1.f};
constexpr Color kBoosterFill{0.95f, 0.55f, 0.2f, 1.f};
constexpr Color kChangeDiceFill{0.3f, 0.65f, 0.95f, 1.f};
constexpr Color kMarkerColor{1.f, 0.9f, 0.3f, 0.85f};
constexpr Color kCardColor{0.17f, 0.18f, 0.26f, 1.f};      // the panels' card
constexpr Color kCaptionBack{0.17f, 0.18f, 0.26f, 0.92f};  // a meter's caption: the card's colour
constexpr Color kGoalColor{1.f, 0.85f, 0.3f, 1.f};         // the lesson's goal, gold on the card

// The interface pieces of this area, made once per process like the rest of the art.
struct ProgressionArt {
    const engine::Sprite* meterBack = nullptr;
    const engine::Sprite* meterFill = nullptr;
    const engine::Sprite* adMarker = nullptr;
    const engine::Sprite* panelBack = nullptr;
    const engine::Sprite* button = nullptr;
    const engine::Sprite* marker = nullptr;
    const engine::Sprite* hand = nullptr;
    const engine::Sprite* boosterIcon = nullptr;
    const engine::Sprite* changeDiceIcon = nullptr;
    const engine::Sprite* card = nullptr;
};

const ProgressionArt& PArt() {
    static const ProgressionArt art = [] {
        engine::Assets& assets = engine::GlobalAssets();
        auto named = [&assets](std::string name, Vec2 size) {
            engine::Sprite s;
            s.name = std::move(name);
            s.size = size;
            return assets.AddSprite(std::move(s));
        };
        ProgressionArt a;
        a.meterBack = named("meter back", {2.f, 2.f});
        a.meterFill = named("meter fill", {2.f, 2.f});
        a.adMarker = named("ad marker", {0.6f, 0.6f});
        a.panelBack = named("panel back", {10.8f, 19.2f});
        a.button = assets.SlicedSprite("button", 1.4f);
        a.marker = named("tutorial marker", {1.9f, 1.9f});
        a.hand = named("tutorial hand", {1.2f, 1.2f});
        a.boosterIcon = named("booster icon", {1.3f, 1.3f});
        a.changeDiceIcon = named("change dice icon", {1.3f, 1.3f});
        a.card = assets.SlicedSprite("panel", 1.8f);
        return a;
    }();
    return art;
}

// Kept here: this area's labels are one width, clear of the dice hole in the top right corner.
engine::TextLabel& Label(Object& o, float fontSize, Color color, const std::string& text) {
    return engine::AddLabel(o, text, fontSize, {600.f, fontSize * 1.5f}, color);
}

// Kept here: a button with the usual click sound (the engine knows no sound manager).
engine::Button& ClickButton(Object& o, Vec2 size, SoundManager* sound) {
    engine::Button& button = engine::AddButton(o, size);
    o.AddComponent<ButtonClick>().soundManager = sound;
    return button;
}

HighScoreUI& BuildScore(GameSceneContext& ctx) {
    Engine& e = ctx.engine;
    Object& root = engine::AddChild(e, "HighScoreUI", ctx.canvas);
    root.AddComponent<engine::CanvasAnchor>().edge = engine::CanvasAnchor::Edge::Top;  // the HUD's top row
    auto& ui = root.AddComponent<HighScoreUI>();
    ui.comboTime = 3.f;
    ui.comboTextColor = kComboColor;

    Object& best = engine::AddChild(e, "HighScoreText", root, ProgressionLayout::kHighScore);
    ui.highScoreText = &Label(best, 56.f, kLabelColor, "000");
    // The crown says which number is the best score; it sits clear of six digits.
    const Vec3 crownAt{ProgressionLayout::kHighScore.x - 135.f, ProgressionLayout::kHighScore.y, 0.f};
    engine::AddImage(engine::AddChild(e, "HighScoreCrown", root, crownAt),
                     engine::GlobalAssets().NamedSprite("crown icon", {0.6f, 0.6f}), {60.f, 60.f});
    Object& score = engine::AddChild(e, "ScoreText", root, ProgressionLayout::kScore);
    ui.scoreText = &Label(score, 110.f, kLabelColor, "0");

    // The combo label starts transparent: it only shows for a moment after each merge.
    Object& combo = engine::AddChild(e, "ComboText", root, ProgressionLayout::kCombo);
    // One line, the count and what keeps it going, narrow enough to keep clear of the dice
    // hole on the right and the promoted app's icon on the left.
    ui.comboText = &Label(combo, 38.f, Color{1.f, 1.f, 1.f, 0.f}, "");
    ui.comboText->size = {760.f, 60.f};
    auto& appear = combo.AddComponent<UIAppear>();
    appear.duration = 0.2f;
    AppearAnim pop;
    pop.appearType = EAppearType::scale;
    pop.ease = engine::Ease::OutBack;
    pop.startValue = {0.5f, 0.5f, 1.f};
    appear.anims = {pop};
    ui.comboUA = &appear;
    return ui;
}

// One meter: a button with a back image, a fill image above it and the button's icon on top,
// drawn with a rim so the fill shows round it at any level.
engine::Image& BuildMeter(Engine& e, Object& button, Color fillColor, const engine::Sprite* icon) {
    engine::AddImage(button, PArt().meterBack, ProgressionLayout::kMeterButtonSize, kMeterBack);
    Object& fill = engine::AddChild(e, "Fill", button);
    engine::Image& image = engine::AddImage(fill, PArt().meterFill, ProgressionLayout::kMeterButtonSize, fillColor);
    image.fill = engine::FillMethod::Vertical;
    image.fillAmount = 0.f;
    engine::AddImage(engine::AddChild(e, "Icon", button, ProgressionLayout::kMeterIcon), icon,
                     ProgressionLayout::kMeterIconSize);
    return image;
}

// A caption at the foot of a meter button: a dark pill with one word, and room on its left
// for a marker when `marker` is set.
Object& BuildCaption(Engine& e, Object& button, const char* name, const char* word, bool marker = false) {
    Object& caption = engine::AddChild(e, name, button, ProgressionLayout::kCaption);
    engine::AddImage(caption, engine::GlobalAssets().SlicedSprite("switch", 2.f), ProgressionLayout::kCaptionSize,
                     kCaptionBack);
    Object& text = engine::AddChild(e, "Word", caption, marker ? ProgressionLayout::kCaptionWordAfterMarker : Vec3{});
    Label(text, ProgressionLayout::kCaptionFont, kLabelColor, word).size = ProgressionLayout::kCaptionSize;
    if (marker)
        engine::AddImage(engine::AddChild(e, "Marker", caption, ProgressionLayout::kCaptionMarker), PArt().adMarker,
                         ProgressionLayout::kCaptionMarkerSize);
    return caption;
}

BoostPanel& BuildBoostPanel(GameSceneContext& ctx) {
    Engine& e = ctx.engine;
    Object& root = engine::AddChild(e, "BoostPanel", ctx.canvas);
    // Hidden until the full booster meter opens it; its wake-up waits for that first showing.
    root.SetActive(false);
    constexpr Vec2 kCover{4000.f, 8000.f};  // any portrait screen
    // The panel takes every press while it is up, so nothing under the open picker reacts.
    root.AddComponent<engine::UiControl>().size = kCover;
    root.AddComponent<engine::CanvasGroup>();
    ClosePanel& closer = panel_motion::Closer(root);
    auto& panel = root.AddComponent<BoostPanel>();
    Object& backdrop = engine::AddChild(e, "Backdrop", root);
    engine::AddImage(backdrop, PArt().panelBack, kCover, Color{0.f, 0.f, 0.f, 0.75f});
    panel_motion::Animate(closer, backdrop, panel_motion::Role::Backdrop);
    // The title and the dice sit on the card and grow in with it.
    Object& card = engine::AddChild(e, "Card", root, ProgressionLayout::kPickerCard);
    engine::AddImage(card, PArt().card, ProgressionLayout::kPickerCardSize, kCardColor);
    panel_motion::Animate(closer, card, panel_motion::Role::Card);
    const Vec3 onCard = Vec3{} - ProgressionLayout::kPickerCard;
    Label(engine::AddChild(e, "Title", card, ProgressionLayout::kPickerTitle + onCard), 72.f, kLabelColor,
          "PICK A DICE");

    const std::vector<const engine::Sprite*>& diceArt = Art().dice;
    int slot = 0;
    for (int id : kOfferedDiceIds) {
        const float x = static_cast<float>(slot % 3 - 1) * ProgressionLayout::kTogglePitch;
        const float y = ProgressionLayout::kToggleTop - static_cast<float>(slot / 3) * ProgressionLayout::kTogglePitch;
        ++slot;
        Object& o = engine::AddChild(e, "Toggle " + std::to_string(id), card, Vec3{x, y, 0.f} + onCard);
        const auto index = static_cast<std::size_t>(id - 1);
        engine::AddImage(o, index < diceArt.size() ? diceArt[index] : nullptr, ProgressionLayout::kToggleSize);
        auto& toggle = o.AddComponent<engine::Toggle>();
        toggle.size = ProgressionLayout::kToggleSize;
        panel.toggles.push_back(&toggle);
        // Beside the toggle, not on it: the name is read on the card, not on the dice.
        for (const PieceName& piece : kPieceNames)
            if (piece.diceId == id)
                Label(engine::AddChild(e, "Name " + std::to_string(id), card,
                                       Vec3{x, y, 0.f} + onCard + ProgressionLayout::kToggleName),
                      ProgressionLayout::kToggleNameFont, kLabelColor, piece.name)
                    .size = ProgressionLayout::kToggleNameSize;
    }
    // One pick at a time: switching a toggle on switches the others off and picks its id.
    for (std::size_t i = 0; i < panel.toggles.size(); ++i) {
        BoostPanel* p = &panel;
        const int id = kOfferedDiceIds[i];
        panel.toggles[i]->onValueChanged.AddListener([p, i, id](bool on) {
            if (!on) return;
            for (std::size_t j = 0; j < p->toggles.size(); ++j)
                if (j != i) p->toggles[j]->SetIsOnWithoutNotify(false);
            p->_SelectBoost(id);
        });
    }

    Object& use = engine::AddChild(e, "UseButton", root, ProgressionLayout::kUseButton);
    engine::AddImage(use, PArt().button, {300.f, 120.f}, kBoosterFill);
    Label(use, 64.f, UiColours::kButtonInk, "USE").size = {300.f, 120.f};
    ClickButton(use, {300.f, 120.f}, ctx.sound).onClick.AddListener([p = &panel] { p->_UseBooster(); });
    panel.useBtn = &use;
    panel_motion::Animate(closer, use, panel_motion::Role::Control);

    // Closing without a pick spends nothing: the meter stays full for the next press.
    Object& close = engine::AddChild(e, "CloseButton", root, ProgressionLayout::kCloseButton);
    engine::AddImage(close, PArt().button, ProgressionLayout::kCloseSize, kMeterBack);
    Label(close, 64.f, Color{0.25f, 0.22f, 0.2f, 1.f}, "X").size = ProgressionLayout::kCloseSize;
    ClickButton(close, ProgressionLayout::kCloseSize, ctx.sound).onClick.AddListener([&closer] {
        closer._close(false);
    });
    panel_motion::Animate(closer, close, panel_motion::Role::Control);
    return panel;
}

// A meter's progress note, hidden until its button is pressed before the meter is full.
engine::TextLabel& BuildProgressNote(Engine& e, Object& button, Vec3 at = ProgressionLayout::kProgressNote,
                                     Vec2 size = ProgressionLayout::kProgressNoteSize, float fontSize = 48.f) {
    Object& note = engine::AddChild(e, "Progress", button, at);
    engine::AddImage(note, engine::GlobalAssets().SlicedSprite("switch", 2.f), size, kCardColor);
    engine::TextLabel& label = Label(note, fontSize, kLabelColor, "");
    label.size = size;
    note.SetActive(false);
    return label;
}

BoosterManager& BuildBoosters(GameSceneContext& ctx) {
    Engine& e = ctx.engine;
    Object& root = engine::AddChild(e, "BoosterManager", ctx.canvas);
    auto& manager = root.AddComponent<BoosterManager>();
    manager.board = &ctx.table;
    manager.sound = ctx.sound;
    manager.openBoosterPanelClip = Sounds().openBoosterPanel;
    manager.activeBoosterPoint = 100;
    manager.changeDicePoint = 40;

    Object& booster = engine::AddChild(e, "BoosterButton", root, ProgressionLayout::kBoosterButton);
    manager.boosterFillImage = &BuildMeter(e, booster, kBoosterFill, PArt().boosterIcon);
    // Short of full a tap asks for an advertisement that fills the meter ("> FILL"); full, it
    // opens the picker ("PICK").
    manager.adObj = &BuildCaption(e, booster, "AdObj", "FILL", true);
    manager.boosterReadyCaption = &BuildCaption(e, booster, "ReadyCaption", "PICK");
    manager.boosterReadyCaption->SetActive(false);
    // Silent: the panel that opens after an advertisement has a sound of its own.
    engine::Button& boosterButton = engine::AddButton(booster, ProgressionLayout::kMeterButtonSize);
    boosterButton.onClick.AddListener([m = &manager] { m->_clickBooster(); });
    manager.boosterButton = &boosterButton;
    manager.boosterProgressText = &BuildProgressNote(e, booster);

    Object& change = engine::AddChild(e, "ChangeDiceButton", root, ProgressionLayout::kChangeDiceButton);
    manager.changeDiceFillImage = &BuildMeter(e, change, kChangeDiceFill, PArt().changeDiceIcon);
    BuildCaption(e, change, "Caption", "SWAP");
    engine::Button& changeButton = engine::AddButton(change, ProgressionLayout::kMeterButtonSize);
    changeButton.onClick.AddListener([m = &manager] { m->_clickChangeDice(); });
    manager.changeDiceButton = &changeButton;
    manager.changeDiceProgressText = &BuildProgressNote(
        e, change, ProgressionLayout::kSwapNote, ProgressionLayout::kSwapNoteSize, ProgressionLayout::kSwapNoteFont);
    return manager;
}

// The tutorial lives in the world, over the board: two markers and the pointing hand.
Tutorial& BuildTutorial(GameSceneContext& ctx) {
    Engine& e = ctx.engine;
    Object& root = e.CreateObject("Tutorial");
    root.SetActive(false);  // shown only while a lesson plays
    auto& tutorial = root.AddComponent<Tutorial>();
    tutorial.board = &ctx.table;
    for (int k = 0; k < 2; ++k) {
        Object& square = e.CreateObject("square " + std::to_string(k), &root);
        auto& sr = square.AddComponent<engine::SpriteRenderer>();
        sr.sprite = PArt().marker;
        sr.color = kMarkerColor;
        sr.sortingLayer = 2;
        tutorial.squares.push_back(&square);
    }
    Object& hand = e.CreateObject("hand", &root);
    auto& handSR = hand.AddComponent<engine::SpriteRenderer>();
    handSR.sprite = PArt().hand;
    // Over the interface: the booster lesson points at a button on the canvas.
    handSR.sortingLayer = engine::kOverUiSortingLayer;
    auto& animator = hand.AddComponent<engine::Animator>();
    animator.states = {"drag 1", "drag 2", "tap to rotate", "drag 3", "tap booster"};
    tutorial.hand = &hand;
    tutorial.animator = &animator;
    // The step's words are interface text, so they live on the canvas.
    Object& hint = engine::AddChild(e, "LessonHint", ctx.canvas, ProgressionLayout::kLessonHint);
    tutorial.hintText = &Label(hint, 52.f, kLabelColor, "");
    tutorial.hintText->size = ProgressionLayout::kLessonHintSize;
    hint.SetActive(false);
    // The booster lesson speaks in the same place and voice as the drag lesson.
    tutorial.boosterHintText = tutorial.hintText;
    if (ctx.table.highScoreUI) tutorial.comboText = ctx.table.highScoreUI->comboText;
    Object& goal = engine::AddChild(e, "LessonGoal", ctx.canvas, ProgressionLayout::kLessonGoal);
    engine::AddImage(goal, engine::GlobalAssets().SlicedSprite("row", 0.6f), ProgressionLayout::kLessonGoalSize,
                     kCardColor);
    tutorial.goalText = &Label(goal, ProgressionLayout::kLessonGoalFont, kGoalColor, "");
    tutorial.goalText->size = ProgressionLayout::kLessonGoalSize;
    goal.SetActive(false);
    return tutorial;
}

}  // namespace

void BuildProgression(GameSceneContext& ctx) {
    HighScoreUI& score = BuildScore(ctx);
    ctx.table.highScoreUI = &score;
    // The score paces the interstitials; the merge resolver asks before each deal.
    auto& pacing = score.GetObject().AddComponent<InterstitialPacing>();
    score.adPacing = &pacing;
    if (ctx.table.mergeResolver) ctx.table.mergeResolver->adPacing = &pacing;
    BoosterManager& boosters = BuildBoosters(ctx);
    // Built after the meters so that the open picker lies above their buttons.
    BoostPanel& picker = BuildBoostPanel(ctx);
    picker.manager = &boosters;
    boosters.boosterPanel = &picker.GetObject();
    ctx.table.boosterManager = &boosters;
    ctx.table.tutorial = &BuildTutorial(ctx);
    boosters.tutorial = ctx.table.tutorial;
}

}  // namespace scenes
