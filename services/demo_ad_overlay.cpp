#include "services/demo_ad_overlay.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets.h"
#include "engine/ui_build.h"
#include "services/admob_controller.h"

namespace KorvanMobileAds {

namespace {

// Above the game, its panels, the review sheet and the offline gate: an advertisement covers
// the whole app, as a real network's does.
constexpr int kOverlayCanvasOrder = 1100;
// Large enough to cover any portrait screen: the canvas is scaled to the screen's width.
constexpr engine::Vec2 kBackdropSize{4000.f, 8000.f};
constexpr engine::Vec2 kBannerSize{1080.f, 170.f};
constexpr engine::Vec2 kCloseSize{240.f, 120.f};

bool Rewarded(DemoAdKind kind) { return kind == DemoAdKind::Rewarded || kind == DemoAdKind::RewardedInterstitial; }

bool FullScreen(DemoAdKind kind) { return kind == DemoAdKind::Interstitial || Rewarded(kind); }

// Only touches the flag when it changes: a flip runs the children's enable hooks.
void Show(engine::Object* o, bool shown) {
    if (o && o->ActiveSelf() != shown) o->SetActive(shown);
}

// Assigns only a changed text (the label keeps its buffer), without building a string to
// compare with.
void SetText(engine::TextLabel* label, std::string_view text) {
    if (label && label->text != text) label->text.assign(text);
}

// Whole seconds the countdown shows: rounded up, 0 for none left (and for NaN).
long long CountdownSeconds(float secondsLeft) {
    if (!(secondsLeft > 0.f)) return 0;
    return static_cast<long long>(std::ceil(secondsLeft));
}

}  // namespace

std::string DemoAdOverlay::CountdownText(float secondsLeft) {
    return std::to_string(CountdownSeconds(secondsLeft)) + " s";
}

DemoAdNetwork* DemoAdOverlay::Network() const { return ads ? ads->DemoNetwork() : nullptr; }

void DemoAdOverlay::Awake() {
    shown_.adUnitId.reserve(48);  // the unit id is read into it every frame
    // A later visit to the boot scene builds the overlay again: one is enough, and two would
    // draw every card twice.
    std::vector<DemoAdOverlay*> overlays;
    GetEngine().FindObjectsOfType(overlays, /*includeInactive=*/true);
    for (DemoAdOverlay* other : overlays) {
        if (other != this && !other->GetObject().PendingDestroy()) {
            GetEngine().Destroy(GetObject());
            return;
        }
    }
}

void DemoAdOverlay::Update() { Mirror(Network()); }

void DemoAdOverlay::Mirror(DemoAdNetwork* network) {
    if (!network) {
        Show(banner, false);
        Show(card, false);
        return;
    }

    Show(banner, network->BannerOnScreen());
    if (banner) {
        // The strip sits on the screen's bottom edge whatever the screen's height, above the
        // system's gesture bar.
        const float bottom = GetEngine().SafeCanvasBottom();
        banner->SetLocalPosition({0.f, bottom + kBannerSize.y * 0.5f, 0.f});
        // Edge to edge on any screen: on one wider than 9:16 (a tablet) the canvas is scaled to
        // the height, and 1080 units leave bars at the sides.
        if (auto* strip = banner->GetComponent<engine::Image>()) {
            const engine::Engine& e = GetEngine();
            const float width = std::max(kBannerSize.x, static_cast<float>(e.screen.width) / e.CanvasScale());
            if (strip->size.x != width) strip->size = {width, kBannerSize.y};
        }
    }

    network->Card(shown_);
    const DemoAdCard& shown = shown_;
    if (!FullScreen(shown.kind)) {
        Show(card, false);
        countdownShown_ = -1;
        return;
    }
    GetEngine().RequestFrame();  // a full-screen ad plays, its countdown with it
    const bool rewarded = Rewarded(shown.kind);
    SetText(title, rewarded ? "Rewarded advertisement" : "Advertisement");
    if (const long long seconds = CountdownSeconds(shown.secondsLeft); seconds != countdownShown_) {
        countdownShown_ = seconds;
        SetText(countdown, CountdownText(shown.secondsLeft));
    }
    Show(rewardNote, rewarded);
    SetText(rewardNoteLabel, shown.rewardEarned ? "Reward earned" : "Watch to the end to earn the reward");
    Show(closeControl, shown.skippable || shown.rewardEarned);
    SetText(closeLabel, rewarded && !shown.rewardEarned ? "SKIP" : "CLOSE");
    Show(card, true);
}

void DemoAdOverlay::_Close() {
    // The card as it is now, not as last drawn: it may have ended since the frame began.
    DemoAdNetwork* network = Network();
    if (!network) return;
    const DemoAdCard shown = network->Card();
    if (!FullScreen(shown.kind)) return;
    if (Rewarded(shown.kind) && !shown.rewardEarned)
        network->Skip();  // false (nothing) before the card may be skipped
    else
        network->Close();
}

// ---------------------------------------------------------------- layout

DemoAdOverlay& BuildDemoAdOverlay(engine::Engine& e, AdmobController* ads) {
    engine::Object& root = e.CreateObject("DemoAdOverlay");
    root.AddComponent<engine::Canvas>().sortingOrder = kOverlayCanvasOrder;
    auto& overlay = root.AddComponent<DemoAdOverlay>();
    overlay.ads = ads;

    // The banner strip: drawn only; the demo network has nothing to open on a tap.
    engine::Object& strip = engine::AddChild(e, "banner", root, {0.f, -960.f + kBannerSize.y * 0.5f, 0.f});
    engine::AddImage(strip, nullptr, kBannerSize, {0.1f, 0.12f, 0.2f, 1.f});
    engine::Object& badge = engine::AddChild(e, "ad badge", strip, {-460.f, 0.f, 0.f});
    engine::AddImage(badge, engine::GlobalAssets().SlicedSprite("row", 0.6f), {110.f, 70.f}, {0.98f, 0.78f, 0.2f, 1.f});
    engine::AddLabel(badge, "AD", 44.f, {110.f, 70.f}, {0.1f, 0.12f, 0.2f, 1.f});
    engine::AddLabel(engine::AddChild(e, "banner text", strip, {70.f, 0.f, 0.f}),
                     "Heptad: merge the dice, reach the seven", 40.f, {900.f, 120.f})
        .align = engine::TextAlign::Left;
    strip.SetActive(false);
    overlay.banner = &strip;

    // The full-screen card. Its backdrop swallows every press meant for the game behind it.
    engine::Object& full = engine::AddChild(e, "card", root, {0.f, 0.f, 0.f});
    engine::AddImage(full, nullptr, kBackdropSize, {0.05f, 0.06f, 0.1f, 1.f});
    full.AddComponent<engine::UiControl>().size = kBackdropSize;
    overlay.title = &engine::AddLabel(engine::AddChild(e, "title", full, {0.f, 640.f, 0.f}), "Advertisement", 72.f,
                                      {1000.f, 110.f});
    overlay.countdown =
        &engine::AddLabel(engine::AddChild(e, "countdown", full, {0.f, 520.f, 0.f}), "0 s", 56.f, {600.f, 90.f});

    engine::Object& art = engine::AddChild(e, "house ad", full, {0.f, 0.f, 0.f});
    engine::AddImage(art, engine::GlobalAssets().SlicedSprite("panel", 1.8f), {900.f, 800.f},
                     {0.22f, 0.2f, 0.42f, 1.f});
    // The house ad shows what it advertises: three dice on their way to the seven.
    for (int k = 0; k < 3; ++k) {
        const std::string look = "dice " + std::to_string(5 + k);
        engine::AddImage(engine::AddChild(e, look, art, {static_cast<float>(k - 1) * 200.f, 190.f, 0.f}),
                         engine::GlobalAssets().NamedSprite(look, {1.6f, 1.6f}), {160.f, 160.f});
    }
    engine::AddLabel(engine::AddChild(e, "house ad title", art, {0.f, -30.f, 0.f}), "HEPTAD", 120.f, {860.f, 160.f});
    engine::AddLabel(engine::AddChild(e, "house ad text", art, {0.f, -200.f, 0.f}), "Merge the dice, reach the seven",
                     52.f, {860.f, 100.f});

    engine::Object& note = engine::AddChild(e, "reward note", full, {0.f, -520.f, 0.f});
    overlay.rewardNoteLabel = &engine::AddLabel(note, "Watch to the end to earn the reward", 44.f, {1000.f, 90.f});
    overlay.rewardNote = &note;

    engine::Object& close = engine::AddChild(e, "close", full, {380.f, 820.f, 0.f});
    engine::AddImage(close, engine::GlobalAssets().SlicedSprite("button", 1.4f), kCloseSize,
                     {0.95f, 0.95f, 0.95f, 1.f});
    // The ad's own control, not the game's: it makes no game click.
    engine::Button& closeButton = engine::AddButton(close, kCloseSize);
    closeButton.clickFeedback = false;
    closeButton.onClick.AddListener([&overlay] { overlay._Close(); });
    overlay.closeLabel = &engine::AddLabel(close, "CLOSE", 48.f, kCloseSize, {0.1f, 0.12f, 0.2f, 1.f});
    close.SetActive(false);
    overlay.closeControl = &close;

    full.SetActive(false);
    overlay.card = &full;
    // Room for every text the card shows, so the first card of each kind changes them in place.
    for (engine::TextLabel* label : {overlay.title, overlay.countdown, overlay.rewardNoteLabel, overlay.closeLabel})
        label->text.reserve(48);
    return overlay;
}

}  // namespace KorvanMobileAds
