/*
 * Copies the state of the VAST network onto a full-screen video card and a bottom banner strip,
 * once a frame. Update looks the network up and fills shown_ and bannerShown_; the serial in each
 * tells a new ad from the one already set up. The player's time and the end of its video go back
 * to the network, whose state is then read again for the labels and controls. Button presses also
 * go to the network, and the next pass shows their effect. BuildVastAdOverlay creates the objects
 * and fills the pointers the methods work on.
 */
#include "services/vast_ad_overlay.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/ui_build.h"
#include "ports/link_opener.h"
#include "services/admob_controller.h"

namespace KorvanMobileAds {

namespace {

// Above the demo network's cards: both never show at once, but an ad covers everything.
constexpr int kOverlayCanvasOrder = 1110;
// Far larger than the 1080 units the video and banner span, so the backdrop still reaches the
// edges on unusually tall or wide screens.
constexpr engine::Vec2 kBackdropSize{4000.f, 8000.f};
// A 16:9 picture at full width: 1080 * 9 / 16 = 607.5, rounded up.
constexpr engine::Vec2 kVideoSize{1080.f, 608.f};
constexpr engine::Vec2 kControlSize{300.f, 120.f};
constexpr engine::Vec2 kBannerSize{1080.f, 170.f};

// Called every frame, so SetActive runs on a real change and not otherwise. A null object is
// skipped.
void Show(engine::Object* o, bool shown) {
    if (o && o->ActiveSelf() != shown) o->SetActive(shown);
}

// Leaves an equal text alone; a changed one is written into the string's existing room, which the
// builder reserves ahead.
void SetText(engine::TextLabel* label, std::string_view text) {
    if (label && label->text != text) label->text.assign(text);
}

}  // namespace

// Looked up at each use instead of being kept. Null without a controller or when the controller
// has no VAST network, so callers check it.
VastAdNetwork* VastAdOverlay::Network() const { return ads ? ads->VastNetwork() : nullptr; }

// Keeps a single overlay: if another exists, even an inactive one, this one destroys its own
// object. One already due for destruction does not count, so a replacement can take its place.
void VastAdOverlay::Awake() {
    std::vector<VastAdOverlay*> overlays;
    GetEngine().FindObjectsOfType(overlays, /*includeInactive=*/true);
    for (VastAdOverlay* other : overlays) {
        if (other != this && !other->GetObject().PendingDestroy()) {
            GetEngine().Destroy(GetObject());
            return;
        }
    }
}

void VastAdOverlay::Update() {
    VastAdNetwork* network = Network();
    MirrorBanner(network);
    Mirror(network);
}

// Decoding runs as a job polled once a frame, so the strip can appear before its picture does.
void VastAdOverlay::MirrorBanner(VastAdNetwork* network) {
    if (!network || !network->Banner(bannerShown_)) {
        Show(banner, false);
        return;
    }
    // Once per banner, not once per frame. The old picture and the old job go first, so a late
    // decode of the previous banner cannot land in this one.
    if (bannerShown_.serial != bannerSerial_) {
        bannerSerial_ = bannerShown_.serial;
        if (bannerImage) bannerImage->texture.reset();
        bannerDecode_.reset();
        ImageDecoder* decoder = ImageDecoders::Get();
        if (decoder && bannerShown_.image)
            bannerDecode_ = decoder->Decode(*bannerShown_.image, ImageLimits{});
        else
            engine::LogLine("VAST: no image decoder here; the banner strip shows without its picture");
    }
    // Take empties the job and the reset drops it, so a result is handled, or its failure logged,
    // a single time.
    if (bannerDecode_ && bannerDecode_->Done()) {
        DecodedImage decoded = bannerDecode_->Take();
        bannerDecode_.reset();
        if (decoded.texture && bannerImage)
            bannerImage->texture = std::move(decoded.texture);
        else
            engine::LogLine("VAST: the banner's image could not be shown (" + decoded.reason + ")");
    }
    // Worked out every frame, so the strip follows a change of the safe area. Half the height, 85,
    // is added because the position is the strip's centre: a safe bottom of -960 puts it at -875.
    if (banner) banner->SetLocalPosition({0.f, GetEngine().SafeCanvasBottom() + kBannerSize.y * 0.5f, 0.f});
    Show(banner, true);
}

// The network hears of the click first and answers with the page; an empty page means there is
// nothing to open. The address check comes before the opener, so a refused address is logged and
// goes no further.
void VastAdOverlay::_BannerClick() {
    VastAdNetwork* network = Network();
    if (!network) return;
    const std::string page = network->BannerClick();
    if (page.empty()) return;
    if (!IsOpenableAddress(page)) {
        engine::LogLine("VAST: the advertiser's page is not an address we open: " + page);
        return;
    }
    LinkOpener* opener = LinkOpeners::Get();
    if (!opener || !opener->Open(page)) engine::LogLine("VAST: could not open the advertiser's page: " + page);
}

void VastAdOverlay::Mirror(VastAdNetwork* network) {
    // Stop is called once, when a playing ad goes away. Resetting playing_ to 0 also lets an ad
    // with the same serial start afresh later.
    if (!network || !network->Playback(shown_)) {
        if (playing_ != 0 && player) player->Stop();
        playing_ = 0;
        Show(card, false);
        return;
    }
    GetEngine().RequestFrame();  // a video plays, its countdown with it
    // A new serial means a new ad: the player is stopped and set up completely before Play, and
    // the per-ad state starts over.
    if (shown_.serial != playing_ && player) {
        playing_ = shown_.serial;
        ended_ = false;
        // No real countdown is negative, so -1 forces the first text to be written.
        countdownShown_ = -1;
        player->Stop();
        player->url = shown_.mediaPath;
        // A missing or zero duration becomes 30 seconds, which then drives both the countdown and
        // the end test below.
        player->length =
            shown_.durationSeconds > 0.0 ? static_cast<float>(shown_.durationSeconds) : kUnknownDurationSeconds;
        player->loop = false;
        player->muted = shown_.muted;
        player->Play();
    }
    if (player) {
        if (player->IsPlaying()) {
            network->PlayerTime(player->Time());
        } else if (player->IsPrepared() && !ended_ && !shown_.paused && player->Time() >= player->length) {
            // Reached when a prepared, unpaused video has stopped at or past its length; a stop
            // before that is not an end. The flag keeps the network from being told again on later
            // frames.
            ended_ = true;
            network->PlayerEnded();
        }
        player->muted = shown_.muted;
    }
    // Read a second time because the reports above can change position and completion; the labels
    // and controls below then match this frame.
    network->Playback(shown_);

    SetText(title, shown_.rewarded ? "Rewarded advertisement" : "Advertisement");
    // The player's length is preferred since it holds the 30-second fallback. Never below zero,
    // even if the position overshoots.
    const double left = std::max(0.0, (player ? player->length : shown_.durationSeconds) - shown_.position);
    // Rounded up, so 0 appears only when nothing is left: length 15 at position 14.2 leaves 0.8
    // and shows "1 s". The text is rebuilt only when the whole second changes.
    if (const long long seconds = shown_.complete ? 0 : static_cast<long long>(std::ceil(left));
        seconds != countdownShown_) {
        countdownShown_ = seconds;
        SetText(countdown, std::to_string(seconds) + " s");
    }
    // An ad without a skip offset never gets the control. With an offset of 5 it appears at
    // position 5.0, and it goes again once the ad is complete, when the close control takes over.
    const bool skippable = !shown_.complete && shown_.skipAfterSeconds && shown_.position >= *shown_.skipAfterSeconds;
    Show(skipControl, skippable);
    Show(closeControl, shown_.complete);
    Show(learnMoreControl, !shown_.clickThrough.empty());
    // Names what a press will do, not the present state.
    SetText(muteLabel, shown_.muted ? "SOUND ON" : "MUTE");
    Show(card, true);
}

void VastAdOverlay::_Skip() {
    if (VastAdNetwork* network = Network()) network->Skip();
}

void VastAdOverlay::_Close() {
    if (VastAdNetwork* network = Network()) network->Close();
}

// Same path as a banner click, but through the network's Click for the video ad.
void VastAdOverlay::_LearnMore() {
    VastAdNetwork* network = Network();
    if (!network) return;
    const std::string page = network->Click();
    if (page.empty()) return;
    if (!IsOpenableAddress(page)) {
        engine::LogLine("VAST: the advertiser's page is not an address we open: " + page);
        return;
    }
    LinkOpener* opener = LinkOpeners::Get();
    if (!opener || !opener->Open(page)) engine::LogLine("VAST: could not open the advertiser's page: " + page);
}

// Reads the playback afresh instead of using shown_, which may be a frame old. The player itself
// is not touched here: Mirror copies the new value to it.
void VastAdOverlay::_ToggleMute() {
    VastAdNetwork* network = Network();
    if (!network) return;
    VastPlayback now;
    if (network->Playback(now)) network->SetMuted(!now.muted);
}

// ---------------------------------------------------------------- layout

namespace {
// Makes one button of the card. `action` is the overlay method a press runs; `label`, when given,
// receives the text so that it can be changed later.
engine::Object& Control(engine::Engine& e, engine::Object& parent, const char* name, engine::Vec3 at, const char* text,
                        VastAdOverlay& overlay, void (VastAdOverlay::*action)(), engine::TextLabel** label = nullptr) {
    engine::Object& o = engine::AddChild(e, name, parent, at);
    engine::AddImage(o, engine::GlobalAssets().SlicedSprite("button", 1.4f), kControlSize, {0.95f, 0.95f, 0.95f, 1.f});
    engine::Button& button = engine::AddButton(o, kControlSize);
    button.clickFeedback = false;  // the ad's own control, not the game's
    // Holds the overlay by reference; the button sits under the overlay's own root object.
    button.onClick.AddListener([&overlay, action] { (overlay.*action)(); });
    engine::TextLabel& l = engine::AddLabel(o, text, 44.f, kControlSize, {0.1f, 0.12f, 0.2f, 1.f});
    l.text.reserve(16);
    if (label) *label = &l;
    return o;
}
}  // namespace

// Children are added in drawing order, backdrop first and controls last. Both the strip and the
// card end up inactive, and Mirror and MirrorBanner switch them on.
VastAdOverlay& BuildVastAdOverlay(engine::Engine& e, AdmobController* ads) {
    engine::Object& root = e.CreateObject("VastAdOverlay");
    root.AddComponent<engine::Canvas>().sortingOrder = kOverlayCanvasOrder;
    auto& overlay = root.AddComponent<VastAdOverlay>();
    overlay.ads = ads;

    // The banner strip: the NonLinear ad's picture, the whole strip a link to the advertiser.
    engine::Object& strip = engine::AddChild(e, "banner", root, {0.f, -960.f + kBannerSize.y * 0.5f, 0.f});
    // The dark fill stays visible while the picture is being decoded or when it cannot be shown.
    engine::AddImage(strip, nullptr, kBannerSize, {0.1f, 0.12f, 0.2f, 1.f});
    engine::Object& picture = engine::AddChild(e, "banner image", strip, {0.f, 0.f, 0.f});
    overlay.bannerImage = &picture.AddComponent<engine::RawImage>();
    overlay.bannerImage->size = kBannerSize;
    engine::Button& stripButton = engine::AddButton(strip, kBannerSize);
    stripButton.clickFeedback = false;
    stripButton.onClick.AddListener([&overlay] { overlay._BannerClick(); });
    strip.SetActive(false);
    overlay.banner = &strip;

    engine::Object& full = engine::AddChild(e, "card", root, {0.f, 0.f, 0.f});
    engine::AddImage(full, nullptr, kBackdropSize, {0.f, 0.f, 0.f, 1.f});
    full.AddComponent<engine::UiControl>().size = kBackdropSize;  // swallows presses meant for the game
    overlay.title =
        &engine::AddLabel(engine::AddChild(e, "title", full, {0.f, 700.f, 0.f}), "Advertisement", 56.f, {1000.f, 90.f});
    overlay.countdown =
        &engine::AddLabel(engine::AddChild(e, "countdown", full, {-380.f, 820.f, 0.f}), "0 s", 52.f, {300.f, 90.f});

    engine::Object& video = engine::AddChild(e, "video", full, {0.f, 0.f, 0.f});
    overlay.player = &video.AddComponent<engine::VideoPlayer>();
    auto& surface = video.AddComponent<engine::SpriteRenderer>();
    // On the overlay's canvas, so in canvas units: drawn over the backdrop and under the
    // controls that come after it.
    surface.size = kVideoSize;
    surface.sortingLayer = engine::kOverUiSortingLayer;

    overlay.skipControl = &Control(e, full, "skip", {360.f, -700.f, 0.f}, "Skip ad", overlay, &VastAdOverlay::_Skip);
    overlay.closeControl = &Control(e, full, "close", {380.f, 820.f, 0.f}, "CLOSE", overlay, &VastAdOverlay::_Close);
    overlay.learnMoreControl =
        &Control(e, full, "learn more", {-360.f, -700.f, 0.f}, "Learn more", overlay, &VastAdOverlay::_LearnMore);
    overlay.muteControl =
        &Control(e, full, "mute", {0.f, -860.f, 0.f}, "MUTE", overlay, &VastAdOverlay::_ToggleMute, &overlay.muteLabel);
    // Mirror decides about these three from the ad's state. Mute is left active, as it is offered
    // for as long as the card is up.
    for (engine::Object* o : {overlay.skipControl, overlay.closeControl, overlay.learnMoreControl}) o->SetActive(false);
    // Room for the longest title, "Rewarded advertisement" with 22 characters, so a later change
    // of text need not allocate.
    for (engine::TextLabel* label : {overlay.title, overlay.countdown}) label->text.reserve(32);

    full.SetActive(false);
    overlay.card = &full;
    return overlay;
}

}  // namespace KorvanMobileAds
