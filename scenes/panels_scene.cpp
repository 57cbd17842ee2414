#include "board/continue_panel.h"
#include "board/finish_panel.h"
#include "board/hole_caption.h"
#include "board/merge_resolver.h"
#include "board/pause_menu.h"
#include "board/score_popups.h"
#include "board/table.h"
#include "engine/assets.h"
#include "engine/log.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "engine/ui_build.h"
#include "progression/booster_manager.h"
#include "scenes/back_key.h"
#include "scenes/game_art.h"
#include "scenes/game_scene_parts.h"
#include "scenes/game_sounds.h"
#include "services/internet_requirement.h"
#include "services/rate_game.h"
#include "shell/close_panel.h"
#include "shell/panel_motion.h"

namespace scenes {
namespace {

using engine::Object;
using engine::Vec2;
using engine::Vec3;
using panel_motion::Role;

// Layout of the panels in canvas units (1080 x 1920, origin at the centre).
struct PanelLayout {
    static constexpr Vec2 kPanelSize{4000.f, 8000.f};  // the backdrop covers any portrait screen
    // The hole's one-time caption: under the hole (top right), over the board's top row for
    // the moment it shows, its right end under the hole's.
    static constexpr Vec3 kHoleCaption{130.f, 540.f, 0.f};
    static constexpr Vec2 kHoleCaptionSize{680.f, 84.f};
    static constexpr Vec3 kPauseButton{-440.f, 845.f, 0.f};  // top left: the dice hole is top right
    static constexpr Vec3 kTitle{0.f, 420.f, 0.f};
    // The continue offer sits lower: the end-game promotion video may show above it.
    static constexpr Vec3 kOfferCard{0.f, -60.f, 0.f};
    static constexpr Vec2 kOfferCardSize{900.f, 960.f};
    static constexpr Vec3 kOfferTitle{0.f, 330.f, 0.f};
    static constexpr Vec3 kOfferLine{0.f, 215.f, 0.f};  // what the advertisement buys
    static constexpr Vec3 kCountdown{0.f, 60.f, 0.f};
    static constexpr Vec3 kAcceptButton{0.f, -170.f, 0.f};
    static constexpr Vec3 kNoAdLine{0.f, -305.f, 0.f};  // under the accept, over the decline
    static constexpr Vec3 kDeclineButton{0.f, -420.f, 0.f};
    static constexpr Vec3 kResultCard{0.f, -20.f, 0.f};
    static constexpr Vec2 kResultCardSize{900.f, 1120.f};
    static constexpr Vec3 kSettingsCard{0.f, -25.f, 0.f};
    static constexpr Vec2 kSettingsCardSize{940.f, 1150.f};
    // The menu's last row: the way out of the run as a plain text on the left, RESUME (the
    // usual choice) as the button on the right.
    // Every control is at least 150 units each way: 48 CSS px, a finger's width, on a 360 px
    // phone.
    static constexpr Vec3 kResumeButton{190.f, -495.f, 0.f};
    static constexpr Vec2 kResumeSize{460.f, 150.f};
    static constexpr Vec3 kNewGameButton{-250.f, -495.f, 0.f};
    static constexpr Vec2 kNewGameSize{360.f, 150.f};
    // "Start a new game?", over the menu's card.
    static constexpr Vec3 kQuestionCard{0.f, 0.f, 0.f};
    static constexpr Vec2 kQuestionCardSize{820.f, 680.f};
    static constexpr Vec3 kQuestionTitle{0.f, 215.f, 0.f};
    static constexpr Vec3 kQuestionNote{0.f, 120.f, 0.f};
    static constexpr Vec3 kQuestionYes{0.f, -30.f, 0.f};
    static constexpr Vec3 kQuestionNo{0.f, -215.f, 0.f};
    // "Watch an ad to fill the booster?", asked once before the first such advertisement.
    static constexpr Vec3 kAdQuestionCard{0.f, 0.f, 0.f};
    static constexpr Vec2 kAdQuestionCardSize{940.f, 560.f};
    static constexpr Vec3 kAdQuestionTitle{0.f, 150.f, 0.f};
    static constexpr float kAdQuestionFont = 48.f;
    static constexpr Vec3 kAdQuestionYes{0.f, -20.f, 0.f};
    static constexpr Vec2 kAdQuestionYesSize{420.f, 150.f};
    static constexpr Vec3 kAdQuestionNo{0.f, -185.f, 0.f};
    static constexpr Vec2 kAdQuestionNoSize{320.f, 150.f};
    static constexpr Vec3 kScoreBox{0.f, 200.f, 0.f};
    static constexpr Vec3 kHighScore{0.f, -40.f, 0.f};
    // The run's own figures either side of the best: its highest die and its merges.
    static constexpr Vec3 kTopDice{-320.f, -40.f, 0.f};
    static constexpr Vec3 kMerges{320.f, -40.f, 0.f};
    // The offer's seconds as a bar along the foot of the accept button, inside its rim.
    static constexpr Vec3 kTimeBar{0.f, -62.f, 0.f};
    static constexpr Vec2 kTimeBarSize{500.f, 18.f};
    // Low on the card: the promoted app's icon and banner may take the row above it.
    static constexpr Vec3 kReplayButton{0.f, -460.f, 0.f};
    static constexpr engine::Color kBackdrop{0.f, 0.f, 0.f, 0.72f};
    static constexpr engine::Color kCard{0.17f, 0.18f, 0.26f, 1.f};
    static constexpr engine::Color kRecord{1.f, 0.82f, 0.3f, 1.f};
    // A secondary button: its caption and outline light on the dark card, with no fill of its
    // own, so it reads as a button and as the lesser choice beside a yellow one.
    static constexpr engine::Color kTextButtonInk{0.82f, 0.85f, 0.96f, 1.f};
    static constexpr engine::Color kNote{0.75f, 0.77f, 0.86f, 1.f};
};

// Kept here: a label on its own object, one line of the panels' width for its font.
engine::TextLabel& MakeLabel(engine::Engine& e, const char* name, Object& parent, Vec3 position,
                             const std::string& text, float fontSize) {
    return engine::AddLabel(engine::AddChild(e, name, parent, position), text, fontSize, {900.f, fontSize * 1.5f});
}

// Kept here: the panels' buttons share one look, their caption on a child of its own.
engine::Button& MakeButton(engine::Engine& e, const char* name, Object& parent, Vec3 position, Vec2 size,
                           const std::string& caption, std::function<void()> onClick) {
    Object& o = engine::AddChild(e, name, parent, position);
    const engine::Sprite* look = engine::GlobalAssets().SlicedSprite("button", 1.4f);  // the rounded button look
    engine::AddImage(o, look, size, UiColours::kButtonFace);
    auto& button = engine::AddButton(o, size);
    button.onClick.AddListener(std::move(onClick));
    engine::AddLabel(engine::AddChild(e, "label", o), caption, 64.f, size, UiColours::kButtonInk);
    return button;
}

// Kept here: the lesser choice of a panel, outlined (no fill behind its caption).
engine::Button& MakeTextButton(engine::Engine& e, const char* name, Object& parent, Vec3 position, Vec2 size,
                               const std::string& caption, std::function<void()> onClick) {
    Object& o = engine::AddChild(e, name, parent, position);
    engine::AddImage(o, engine::GlobalAssets().SlicedSprite("button outline", 1.4f), size, PanelLayout::kTextButtonInk);
    auto& button = engine::AddButton(o, size);
    button.onClick.AddListener(std::move(onClick));
    engine::AddLabel(engine::AddChild(e, "label", o), caption, 56.f, size, PanelLayout::kTextButtonInk);
    return button;
}

// A full-screen panel that swallows every press behind it while it is up, with a dark
// backdrop that fades in and the rounded card its content sits on, which grows into place.
// Positions of what goes on the card are given in the panel's frame (see OnCard).
struct Panel {
    Object& root;
    Object& card;
    ClosePanel& closer;
    Vec3 cardAt;

    // The card's content, placed in the panel's frame: it grows and fades with the card.
    Object& OnCard(engine::Engine& e, const char* name, Vec3 at) const {
        return engine::AddChild(e, name, card, at - cardAt);
    }
    engine::TextLabel& Label(engine::Engine& e, const char* name, Vec3 at, const std::string& text,
                             float fontSize) const {
        return engine::AddLabel(OnCard(e, name, at), text, fontSize, {900.f, fontSize * 1.5f});
    }
    // A button over the card that pops in after it.
    engine::Button& Button(engine::Engine& e, const char* name, Vec3 at, Vec2 size, const std::string& caption,
                           std::function<void()> onClick) const {
        engine::Button& b = MakeButton(e, name, root, at, size, caption, std::move(onClick));
        panel_motion::Animate(closer, b.GetObject(), Role::Control);
        return b;
    }
    // A text button over the card that pops in after it.
    engine::Button& TextButton(engine::Engine& e, const char* name, Vec3 at, Vec2 size, const std::string& caption,
                               std::function<void()> onClick) const {
        engine::Button& b = MakeTextButton(e, name, root, at, size, caption, std::move(onClick));
        panel_motion::Animate(closer, b.GetObject(), Role::Control);
        return b;
    }
};

Panel MakePanel(engine::Engine& e, const char* name, Object& canvas, Vec3 cardAt, Vec2 cardSize) {
    Object& panel = e.CreateObject(name, &canvas);
    panel.AddComponent<engine::UiControl>().size = PanelLayout::kPanelSize;
    panel.AddComponent<engine::CanvasGroup>();
    ClosePanel& closer = panel_motion::Closer(panel);
    Object& backdrop = engine::AddChild(e, "backdrop", panel);
    engine::AddImage(backdrop, nullptr, PanelLayout::kPanelSize, PanelLayout::kBackdrop);
    panel_motion::Animate(closer, backdrop, Role::Backdrop);
    Object& card = engine::AddChild(e, "card", panel, cardAt);
    engine::AddImage(card, engine::GlobalAssets().SlicedSprite("panel", 1.8f), cardSize, PanelLayout::kCard);
    panel_motion::Animate(closer, card, Role::Card);
    return {panel, card, closer, cardAt};
}

void BuildContinuePanel(engine::Engine& e, Table& table, Object& canvas) {
    Panel p = MakePanel(e, "ContinuePanel", canvas, PanelLayout::kOfferCard, PanelLayout::kOfferCardSize);
    auto& cont = p.root.AddComponent<ContinuePanel>();
    cont.table = &table;
    cont.endGameClip = Sounds().endGame;
    p.Label(e, "title", PanelLayout::kOfferTitle, "CONTINUE?", 96.f);
    // What the advertisement buys, in so many words: the continue empties the bottom two rows.
    p.Label(e, "offer", PanelLayout::kOfferLine, ContinuePanel::kOfferText, 36.f).color = PanelLayout::kNote;
    cont.timeText = &p.Label(e, "time", PanelLayout::kCountdown, "6", 200.f);
    engine::Button& accept =
        p.Button(e, "continue", PanelLayout::kAcceptButton, {600.f, 180.f}, "WATCH AD", [&cont] { cont._watchAd(); });
    // The countdown drains along the button itself: the time the offer has left to take it.
    Object& bar = engine::AddChild(e, "time bar", accept.GetObject(), PanelLayout::kTimeBar);
    engine::AddImage(bar, nullptr, PanelLayout::kTimeBarSize, UiColours::kButtonInk.WithAlpha(0.25f));
    engine::Image& left = engine::AddImage(engine::AddChild(e, "time left", bar), nullptr, PanelLayout::kTimeBarSize,
                                           UiColours::kButtonInk);
    left.fill = engine::FillMethod::Horizontal;
    cont.timeBar = &left;
    // Between the two choices, shown when the accept finds no advertisement to show.
    cont.noAdText = &p.Label(e, "no ad", PanelLayout::kNoAdLine, ContinuePanel::kNoAdText, 40.f);
    cont.noAdText->color = PanelLayout::kNote;
    cont.noAdText->GetObject().SetActive(false);
    p.TextButton(e, "no thanks", PanelLayout::kDeclineButton, {420.f, 150.f}, "NO THANKS", [&cont] { cont._close(); });
    p.root.SetActive(false);
    table.continuePanel = &cont;
}

void BuildFinishPanel(engine::Engine& e, Table& table, Object& canvas) {
    Panel p = MakePanel(e, "FinishPanel", canvas, PanelLayout::kResultCard, PanelLayout::kResultCardSize);
    auto& finish = p.root.AddComponent<FinishPanel>();
    finish.table = &table;
    finish.newHighScoreClip = Sounds().newHighScore;
    finish.finishClip = Sounds().finish;
    p.Label(e, "title", PanelLayout::kTitle, "GAME OVER", 96.f);
    Object& scoreBox = p.OnCard(e, "score box", PanelLayout::kScoreBox);
    MakeLabel(e, "caption", scoreBox, {0.f, 110.f, 0.f}, "SCORE", 56.f);
    finish.scoreText = &MakeLabel(e, "score", scoreBox, {}, "000", 120.f);
    Object& highScore = p.OnCard(e, "high score", PanelLayout::kHighScore);
    finish.highScoreLabel = &MakeLabel(e, "best", highScore, {0.f, 90.f, 0.f}, "BEST", 56.f).GetObject();
    // On a record the score box gives way to this banner, so it may take the box's place.
    auto& record = MakeLabel(e, "new best", highScore, {0.f, 220.f, 0.f}, "NEW HIGH SCORE!", 76.f);
    record.color = PanelLayout::kRecord;
    finish.highScoreLabelBig = &record.GetObject();
    finish.highScoreText = &MakeLabel(e, "high score", highScore, {}, "000", 120.f);
    // Beside the best, in the same two lines: a caption over the figure.
    auto figure = [&](const char* name, Vec3 at, const char* caption, const char* shown) -> engine::TextLabel& {
        Object& o = p.OnCard(e, name, at);
        engine::AddLabel(engine::AddChild(e, "caption", o, {0.f, 90.f, 0.f}), caption, 44.f, {240.f, 66.f}).color =
            PanelLayout::kNote;
        return engine::AddLabel(engine::AddChild(e, "value", o), shown, 80.f, {260.f, 120.f});
    };
    // Until a run ends: a run begins with 1s.
    finish.topDiceText = &figure("top dice", PanelLayout::kTopDice, FinishPanel::kTopDiceCaption, "1");
    finish.mergesText = &figure("merges", PanelLayout::kMerges, FinishPanel::kMergesCaption, "0");
    auto& burst = p.OnCard(e, "record burst", PanelLayout::kHighScore).AddComponent<engine::ParticleEffect>();
    burst.burst = 48;
    burst.duration = 1.2f;
    finish.finishPS = &burst;
    p.Button(e, "replay", PanelLayout::kReplayButton, {600.f, 180.f}, "PLAY AGAIN", [&finish] { finish._Replay(); });
    p.root.SetActive(false);
    table.finishPanel = &finish;
}

void BuildSettingsPanel(engine::Engine& e, Table& table, Object& canvas, SoundManager* sound) {
    Panel p = MakePanel(e, "SettingPanel", canvas, PanelLayout::kSettingsCard, PanelLayout::kSettingsCardSize);
    p.Label(e, "title", PanelLayout::kTitle, "SETTINGS", 96.f);
    BuildSettingsControls(e, p.card, sound);
    p.Button(e, "close", PanelLayout::kResumeButton, PanelLayout::kResumeSize, "RESUME",
             [&table] { table._Pause(false); });
    auto& menu = p.root.AddComponent<PauseMenu>();
    menu.table = &table;
    p.TextButton(e, "new game", PanelLayout::kNewGameButton, PanelLayout::kNewGameSize, "NEW GAME",
                 [&menu] { menu._NewGame(); });

    // Last on the menu, so it draws over it and its backdrop takes the presses meant for it.
    Panel q = MakePanel(e, "NewGameQuestion", p.root, PanelLayout::kQuestionCard, PanelLayout::kQuestionCardSize);
    q.Label(e, "title", PanelLayout::kQuestionTitle, "Start a new game?", 72.f);
    q.Label(e, "note", PanelLayout::kQuestionNote, "This run ends. Your best score stays.", 40.f).color =
        PanelLayout::kNote;
    q.Button(e, "yes", PanelLayout::kQuestionYes, {420.f, 150.f}, "YES", [&menu] { menu._ConfirmNewGame(); });
    q.TextButton(e, "no", PanelLayout::kQuestionNo, {300.f, 150.f}, "NO", [&menu] { menu._CancelNewGame(); });
    q.root.SetActive(false);
    menu.question = &q.root;

    p.root.SetActive(false);
    table.settingPanel = &p.root;
}

// The question before the first advertisement for the booster: over the HUD and the picker.
Object* BuildAdQuestion(engine::Engine& e, Table& table, Object& canvas) {
    BoosterManager* manager = table.boosterManager;
    if (!manager) {
        engine::LogLine("Panels: no booster manager to ask about its advertisement");
        return nullptr;
    }
    Panel q = MakePanel(e, "BoosterAdConfirm", canvas, PanelLayout::kAdQuestionCard, PanelLayout::kAdQuestionCardSize);
    q.Label(e, "question", PanelLayout::kAdQuestionTitle, BoosterManager::kAdQuestion, PanelLayout::kAdQuestionFont);
    q.Button(e, "yes", PanelLayout::kAdQuestionYes, PanelLayout::kAdQuestionYesSize, "YES",
             [manager] { manager->_ConfirmAd(); });
    q.TextButton(e, "no", PanelLayout::kAdQuestionNo, PanelLayout::kAdQuestionNoSize, "NO",
                 [manager] { manager->_DeclineAd(); });
    q.root.SetActive(false);
    manager->adConfirm = &q.root;
    return &q.root;
}

// The "+N" of each merge: over the board and the HUD, under every panel.
void BuildScorePopups(engine::Engine& e, Table& table, Object& canvas) {
    auto& popups = e.CreateObject("ScorePopups", &canvas).AddComponent<ScorePopups>();
    if (table.mergeResolver)
        table.mergeResolver->scorePopups = &popups;
    else
        engine::LogLine("Panels: no merge resolver to show the points of");
}

// The word on the dice hole, the first time dice fly into it.
void BuildHoleCaption(engine::Engine& e, Table& table, Object& canvas) {
    Object& root = e.CreateObject("HoleCaption", &canvas);
    auto& hole = root.AddComponent<HoleCaption>();
    Object& caption = engine::AddChild(e, "caption", root, PanelLayout::kHoleCaption);
    hole.group = &caption.AddComponent<engine::CanvasGroup>();
    engine::AddImage(caption, engine::GlobalAssets().SlicedSprite("row", 0.6f), PanelLayout::kHoleCaptionSize,
                     PanelLayout::kCard.WithAlpha(0.92f));
    engine::AddLabel(engine::AddChild(e, "label", caption), HoleCaption::kText, 40.f,
                     PanelLayout::kHoleCaptionSize - Vec2{40.f, 0.f}, PanelLayout::kTextButtonInk);
    caption.SetActive(false);
    hole.caption = &caption;
    if (table.mergeResolver)
        table.mergeResolver->holeCaption = &hole;
    else
        engine::LogLine("Panels: no merge resolver to caption the hole for");
}

}  // namespace

void BuildPauseButton(GameSceneContext& ctx) {
    Table& table = ctx.table;
    MakeButton(ctx.engine, "pause", ctx.canvas, PanelLayout::kPauseButton, {150.f, 150.f}, "II",
               [&table] { table._Pause(true); })
        .GetObject()
        .AddComponent<engine::CanvasAnchor>()
        .edge = engine::CanvasAnchor::Edge::Top;
}

void BuildPanels(GameSceneContext& ctx) {
    BuildHoleCaption(ctx.engine, ctx.table, ctx.canvas);
    BuildScorePopups(ctx.engine, ctx.table, ctx.canvas);
    BuildContinuePanel(ctx.engine, ctx.table, ctx.canvas);
    BuildFinishPanel(ctx.engine, ctx.table, ctx.canvas);
    BuildSettingsPanel(ctx.engine, ctx.table, ctx.canvas, ctx.sound);
    Object* adQuestion = BuildAdQuestion(ctx.engine, ctx.table, ctx.canvas);
    // Over every other panel: the rating popup, then the connectivity overlay on top of all.
    ctx.table.rateGame = &BuildRatePopup(ctx.engine, ctx.canvas);
    InternetRequirement& gate = BuildInternetGate(ctx.engine);
    // The gate holds the board while offline. The two live and go with the game scene; the
    // handle still reads as none should the board go first.
    engine::Ref<Table> board(ctx.table);
    gate.boardHeld = [board] { return !board || board->finished; };
    gate.pauseBoard = [board](bool pause) {
        if (board) board->_Pause(pause);
    };

    // The back button (Escape): settings in and out, the picker closed, the rest left alone.
    auto& back = ctx.engine.CreateObject("BackKey").AddComponent<BackKey>();
    back.table = &ctx.table;
    for (Object* child : ctx.canvas.Children())
        if (child->Name() == "BoostPanel")
            back.boostPanel = child;
        else if (child->Name() == "HowToPlay")
            back.howToPlay = child;
    back.blockers.push_back(gate.blockObj);
    // The question takes a yes or a no.
    if (adQuestion) back.blockers.push_back(adQuestion);
}

}  // namespace scenes
