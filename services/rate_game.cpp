#include "services/rate_game.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

#include "engine/assets.h"
#include "engine/callback_list.h"
#include "engine/log.h"
#include "engine/ui_build.h"
#include "services/bridge_controller.h"
#include "shell/close_panel.h"
#include "shell/panel_motion.h"

namespace {

constexpr const char* kRatedKey = "rate_game";
constexpr const char* kLastCheckKey = "last_check_rate";
constexpr int kGamesBeforeOffer = 4;
constexpr int kPreselectedStar = 3;  // four stars lit when the popup opens
constexpr int kLowestStoreStar = 3;  // from the fourth star on the store's review follows

// The decimal text of a 64-bit integer, as the store keeps it: optional blanks around, an
// optional sign. Anything else (empty text too) is not a number.
std::optional<std::int64_t> ParseDay(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

bool RateGame::rated() const { return GetEngine().Prefs().GetInt(kRatedKey, 0) == 1; }

void RateGame::SetRated(bool value) { GetEngine().Prefs().SetInt(kRatedKey, value ? 1 : 0); }

void RateGame::MarkRated(engine::PrefStore& prefs) { prefs.SetInt(kRatedKey, 1); }

std::optional<std::int64_t> RateGame::lastCheck() const {
    const engine::PrefStore& prefs = GetEngine().Prefs();
    if (!prefs.HasKey(kLastCheckKey)) return 0;
    const std::string text = prefs.GetString(kLastCheckKey);
    std::optional<std::int64_t> day = ParseDay(text);
    if (!day) engine::LogLine("RateGame: \"last_check_rate\" holds \"" + text + "\", which is not a day number");
    return day;
}

void RateGame::SetLastCheck(std::int64_t day) { GetEngine().Prefs().SetString(kLastCheckKey, std::to_string(day)); }

std::int64_t RateGame::Today() const { return DayNumber(clock ? clock() : LocalNow()); }

void RateGame::SetRatePoint(int value) {
    if (value == ratePoint_) return;
    ratePoint_ = value;
    ShowRatePoint();
}

void RateGame::ShowRatePoint() {
    // Without notifying: each star's own listener chooses that star.
    for (std::size_t i = 0; i < toggles.size(); ++i)
        if (toggles[i]) toggles[i]->SetIsOnWithoutNotify(static_cast<int>(i) <= ratePoint_);
}

void RateGame::UpdatePlayCount() { ++playCount_; }

void RateGame::CheckRate() {
    if (playCount_ < kGamesBeforeOffer) return;
    if (rated()) return;
    const std::int64_t today = Today();
    const std::optional<std::int64_t> last = lastCheck();
    if (!last) {
        engine::LogLine("RateGame: the rating popup is not offered");
        return;
    }
    if (*last >= today) return;
    // Written before the popup shows: closing it without rating uses up the day.
    SetLastCheck(Today());
    if (ratePanel) ratePanel->SetActive(true);
    if (thanksPanel) thanksPanel->SetActive(false);
    OpenPanel(GetObject());
    SetRatePoint(kPreselectedStar);
}

void RateGame::_Rate(int point) { SetRatePoint(point); }

void RateGame::_Rate() {
    // Any submitted rating is an answer, a low one too: asking again every day would nag a
    // player who has told us what they think. Closing with "LATER" is no answer.
    SetRated(true);
    if (ratePoint_ < kLowestStoreStar) {
        thankYou();
        return;
    }
    engine::LogLine("open store link");
    engine::CallbackListPtr onRated = engine::MakeCallbacks([this] { thankYou(); });
    if (auto* bridge = Korvan::Bridge::BridgeController::instance()) {
        bridge->RateGame(onRated);
        return;
    }
    // The game scene never runs without the bridge; should it, the player is still thanked.
    engine::LogLine("RateGame: no bridge; the store review is not started");
    engine::InvokeIfAny(onRated);
}

void RateGame::thankYou() {
    if (ratePanel) ratePanel->SetActive(false);
    if (thanksPanel) thanksPanel->SetActive(true);
}

void RateGame::OnEnable() {
    if (rated()) GetObject().SetActive(false);
}

// ---------------------------------------------------------------- layout

namespace {

// Kept here: the popup's buttons share one look and caption size.
// They pop in after the card and take no presses once the popup is closing.
engine::Button& MakeButton(engine::Engine& e, ClosePanel& closer, const char* name, engine::Object& parent,
                           engine::Vec3 at, engine::Vec2 size, const char* caption, std::function<void()> onClick) {
    engine::Object& o = engine::AddChild(e, name, parent, at);
    engine::AddImage(o, engine::GlobalAssets().SlicedSprite("button", 1.4f), size, {0.98f, 0.72f, 0.2f, 1.f});
    auto& button = engine::AddButton(o, size);
    button.onClick.AddListener(std::move(onClick));
    engine::AddLabel(o, caption, 60.f, size, {0.2f, 0.13f, 0.05f, 1.f});  // dark on yellow: white would not read
    panel_motion::Animate(closer, o, panel_motion::Role::Control);
    return button;
}

}  // namespace

RateGame& BuildRatePopup(engine::Engine& e, engine::Object& canvas) {
    constexpr engine::Vec2 kBackdrop{4000.f, 8000.f};  // any portrait screen
    constexpr int kStars = 5;
    constexpr float kStarPitch = 165.f;
    constexpr engine::Vec2 kCardSize{900.f, 1080.f};
    LoadLocalTimeZone();                         // the popup's day count reads the local time in play
    e.Prefs().ReserveString(kLastCheckKey, 24);  // a day number, first written in play

    engine::Object& root = e.CreateObject("RateGame", &canvas);
    root.AddComponent<engine::UiControl>().size = kBackdrop;  // swallows presses behind it
    root.AddComponent<engine::CanvasGroup>();
    ClosePanel& closer = panel_motion::Closer(root);
    auto& popup = root.AddComponent<RateGame>();
    engine::Object& backdrop = engine::AddChild(e, "backdrop", root);
    engine::AddImage(backdrop, nullptr, kBackdrop, {0.f, 0.f, 0.f, 0.72f});
    panel_motion::Animate(closer, backdrop, panel_motion::Role::Backdrop);
    // The card both the stars and the thanks sit on, like every panel of the game; both grow
    // in with it.
    constexpr engine::Vec3 kCardAt{0.f, -40.f, 0.f};
    engine::Object& card = engine::AddChild(e, "card", root, kCardAt);
    engine::AddImage(card, engine::GlobalAssets().SlicedSprite("panel", 1.8f), kCardSize, {0.17f, 0.18f, 0.26f, 1.f});
    panel_motion::Animate(closer, card, panel_motion::Role::Card);

    engine::Object& rate = engine::AddChild(e, "ratePanel", card, engine::Vec3{} - kCardAt);
    engine::AddLabel(engine::AddChild(e, "title", rate, {0.f, 370.f, 0.f}), "ENJOYING HEPTAD?", 76.f, {840.f, 114.f});
    engine::AddLabel(engine::AddChild(e, "subtitle", rate, {0.f, 260.f, 0.f}), "Rate us", 56.f, {840.f, 90.f});
    for (int i = 0; i < kStars; ++i) {
        const float x = (static_cast<float>(i) - (kStars - 1) * 0.5f) * kStarPitch;
        engine::Object& star = engine::AddChild(e, "star " + std::to_string(i + 1), rate, {x, 40.f, 0.f});
        engine::AddImage(star, engine::GlobalAssets().NamedSprite("star", {1.4f, 1.4f}), {140.f, 140.f},
                         {0.98f, 0.8f, 0.25f, 1.f});
        auto& toggle = star.AddComponent<engine::Toggle>();
        toggle.size = {160.f, 160.f};
        toggle.offDim = 0.35f;  // unlit stars show dark, the chosen ones bright
        // A click flips the star by itself; the stars then show the choice again.
        toggle.onValueChanged.AddListener([&popup, i](bool) {
            popup._Rate(i);
            popup.ShowRatePoint();
        });
        popup.toggles.push_back(&toggle);
    }
    MakeButton(e, closer, "submit", rate, {0.f, -200.f, 0.f}, {500.f, 150.f}, "RATE", [&popup] { popup._Rate(); });
    MakeButton(e, closer, "later", rate, {0.f, -400.f, 0.f}, {400.f, 150.f}, "LATER",
               [&closer] { closer._close(false); });

    engine::Object& thanks = engine::AddChild(e, "thanksPanel", card, engine::Vec3{} - kCardAt);
    engine::AddLabel(engine::AddChild(e, "message", thanks, {0.f, 140.f, 0.f}), "THANK YOU!", 110.f, {840.f, 160.f});
    MakeButton(e, closer, "close", thanks, {0.f, -200.f, 0.f}, {500.f, 150.f}, "CLOSE",
               [&closer] { closer._close(false); });
    thanks.SetActive(false);

    popup.ratePanel = &rate;
    popup.thanksPanel = &thanks;
    root.SetActive(false);
    return popup;
}
