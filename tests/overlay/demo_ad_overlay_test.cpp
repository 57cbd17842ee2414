// The demo network's advertisements on screen: the overlay mirrors the network frame by frame,
// and its close control answers the ad controller's callers through the network.
#include "services/demo_ad_overlay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/callback_list.h"
#include "engine/camera.h"
#include "engine/input.h"
#include "engine/media.h"
#include "engine/object.h"
#include "platform/headless/harness.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "services/admob_controller.h"
#include "services/demo_ad_network.h"
#include "tests/support/scripted_ad_sdk.h"

namespace {

using engine::headless::Harness;
using engine::headless::HarnessOptions;
using KorvanMobileAds::AdmobController;
using KorvanMobileAds::BuildDemoAdOverlay;
using KorvanMobileAds::DemoAdKind;
using KorvanMobileAds::DemoAdNetwork;
using KorvanMobileAds::DemoAdOverlay;
using KorvanMobileAds::DemoAdSettings;

// A callback list that counts its runs.
struct Probe {
    int runs = 0;
    // The callback captures this Probe's address, so a copied or moved Probe would leave the list
    // counting into the first one. Keep it in place, and alive for as long as the list may run.
    engine::CallbackListPtr list = engine::MakeCallbacks([this] { ++runs; });
};

// A null object counts as not shown, so callers need no check of their own. It asks for the state
// in the hierarchy, so a part under a hidden parent is hidden too.
bool Shown(const engine::Object* o) { return o && o->ActiveInHierarchy(); }

engine::Vec2 CanvasPoint(const engine::Object& o) {
    // The overlay's canvas sits at the origin with unit scale: world positions are canvas points.
    const engine::Vec3 p = o.Position();
    return {p.x, p.y};
}

// Cards that wait for the player: nothing closes by itself, loads fill at once.
DemoAdSettings Quick() {
    DemoAdSettings s;
    s.initSeconds = 0.f;
    s.loadSeconds = 0.f;
    s.autoClose = false;
    // Sixty seconds is far beyond the five that StepUntil waits, so a card reaches its end in a
    // test only where that test shortens the time.
    s.interstitialSeconds = 60.f;
    s.rewardedSeconds = 60.f;
    // Long enough for a test to see the card without its close control first, and short enough for
    // the control to appear within StepUntil's limit.
    s.skippableAfterSeconds = 0.3f;
    return s;
}

// Tests call Start, then move time on through Frame, StepUntil and Click. The harness is declared
// first and so destroyed last. The two raw pointers refer to components that live in its engine
// and are good only while their objects do.
class OverlayTest : public ::testing::Test {
protected:
    std::unique_ptr<Harness> h = std::make_unique<Harness>();
    std::shared_ptr<DemoAdNetwork> demo;
    AdmobController* ads = nullptr;
    DemoAdOverlay* overlay = nullptr;

    // A controller on a demo network with every kind loaded, and the overlay.
    void Start(DemoAdSettings s = Quick(), int screenHeight = 1920) {
        // The harness made with the fixture already serves the usual height. Another height needs
        // a new engine, so this must come before anything is created in it.
        if (screenHeight != 1920) {
            HarnessOptions options;
            options.screenHeight = screenHeight;
            h.reset();  // one engine at a time
            h = std::make_unique<Harness>(std::move(options));
        }
        demo = std::make_shared<DemoAdNetwork>(s);
        engine::Object& o = h->GetEngine().CreateObject("Ads");
        ads = &o.AddComponent<AdmobController>();
        // The controller and the fixture share the network, so a test can still ask for its state
        // after the controller is gone.
        ads->sdk = demo;
        ads->rewardedInterstitialId = "demo-rewarded-interstitial";
        ads->SetAdsData(0.f, 0);
        overlay = &BuildDemoAdOverlay(h->GetEngine(), ads);
        // Waits for all three kinds of card, so a test may show whichever it wants straight away.
        // ASSERT macros return from the function they stand in, which is why Start has to be void.
        ASSERT_TRUE(StepUntil([&] {
            return ads->IsInterstitialAvailable() && ads->IsRewardVideoAvailable() &&
                   ads->IsRewardInterstitialAvailable();
        }));
    }
    // One frame, after the network's thread has done what is due.
    void Frame() {
        // Bounded at two real seconds: a network that never settles costs a delay and the frame is
        // stepped anyway. Without a demo network, as in two of the NoNetwork cases, the wait is
        // skipped.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (demo && !demo->Settled() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        h->Step();
    }
    // The condition is tested before the first frame, so one that already holds costs no step. The
    // limit runs on the real clock, not on engine time, and the millisecond's sleep keeps the wait
    // from spinning and leaves the network's thread room to work.
    bool StepUntil(const std::function<bool()>& pred, double realSeconds = 5.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Steps a frame first so that the overlay matches the network when the press lands. What the
    // press leads to may need further frames, so callers step again before they check.
    void Click(engine::Vec2 canvas) {
        Frame();
        h->ClickCanvas(canvas);
    }
    bool CardUp() {
        return StepUntil([&] { return Shown(overlay->card); });
    }
};

// ---------------------------------------------------------------- banner

class BannerStrip : public OverlayTest, public ::testing::WithParamInterface<int> {};

TEST_P(BannerStrip, ShowsOnTheScreensBottomEdgeOnlyWhileTheBannerIsOnScreen) {
    Start(Quick(), GetParam());
    ASSERT_TRUE(StepUntil([&] { return demo->BannerOnScreen(); }));  // shown as soon as loaded
    // The wait ended on the network's own state. The overlay copies that state in a frame, so one
    // more is stepped before looking at it.
    Frame();
    ASSERT_TRUE(Shown(overlay->banner));
    EXPECT_FALSE(Shown(overlay->card));
    // The canvas has its origin in the middle of the screen, so the lower edge is half the height
    // down: -960 for 1920 and -1170 for 2340.
    const float bottom = -0.5f * static_cast<float>(GetParam());  // the width is the reference width
    const auto* strip = overlay->banner->GetComponent<engine::Image>();
    ASSERT_NE(strip, nullptr);
    // The position is the strip's centre; half its height below that is the edge which has to
    // touch the screen's.
    EXPECT_NEAR(overlay->banner->Position().y - strip->size.y * 0.5f, bottom, 0.01f);

    ads->HideBanner();
    Frame();
    EXPECT_FALSE(Shown(overlay->banner));
    ASSERT_TRUE(ads->ShowBanner());
    Frame();
    EXPECT_TRUE(Shown(overlay->banner));
}

INSTANTIATE_TEST_SUITE_P(ScreenHeights, BannerStrip, ::testing::Values(1920, 2340));

// ---------------------------------------------------------------- interstitial

TEST_F(OverlayTest, InterstitialCountsDownAndItsCloseControlAppearsOnceSkippableAndRunsTheCloseList) {
    DemoAdSettings s = Quick();
    // With the control due at 0.4 s and the end at 1.5 s, there is time to see the card without
    // the control, then with it, then run out.
    s.interstitialSeconds = 1.5f;
    s.skippableAfterSeconds = 0.4f;
    Start(s);
    Probe close;
    ASSERT_TRUE(ads->ShowInterstitial(close.list));
    ASSERT_TRUE(CardUp());
    EXPECT_EQ(overlay->title->text, "Advertisement");
    // A started second counts as a whole one: a little under 1.5 s left reads as 2.
    EXPECT_EQ(overlay->countdown->text, "2 s");
    EXPECT_FALSE(Shown(overlay->rewardNote));
    EXPECT_FALSE(Shown(overlay->closeControl));

    // Where the control will be, before it is there: the backdrop takes the press and the
    // card stays.
    const engine::Vec2 closeAt = CanvasPoint(*overlay->closeControl);
    Click(closeAt);
    // One more frame gives a wrongly accepted press time to reach the network and come back, so
    // the checks below would notice it.
    Frame();
    EXPECT_EQ(demo->Card().kind, DemoAdKind::Interstitial);
    EXPECT_TRUE(Shown(overlay->card));
    EXPECT_EQ(close.runs, 0);

    ASSERT_TRUE(StepUntil([&] { return Shown(overlay->closeControl); }));
    EXPECT_EQ(overlay->closeLabel->text, "CLOSE");
    // The control appears with about 1.1 s left, while the text still reads "2 s". "1 s" follows
    // from 0.5 s into the card, so waiting for the control first does not miss it.
    EXPECT_TRUE(StepUntil([&] { return overlay->countdown->text == "1 s"; }));
    // Left alone past its end the card waits (no self-closing here) at zero.
    EXPECT_TRUE(StepUntil([&] { return overlay->countdown->text == "0 s"; }));
    EXPECT_EQ(demo->Card().kind, DemoAdKind::Interstitial);

    // The card is the ad's own screen: its control does not give the game's click.
    int gameClicks = 0;
    h->GetEngine().SetUiClickFeedback([&gameClicks] { ++gameClicks; });
    // The same point that did nothing before now closes the card, so only the control's presence
    // made the difference.
    Click(closeAt);
    ASSERT_TRUE(StepUntil([&] { return close.runs > 0; }));
    // Lets the overlay follow the network after the close list has run, and gives a second run of
    // the list a chance to show in the count.
    Frame();
    EXPECT_EQ(demo->Card().kind, DemoAdKind::None);
    EXPECT_FALSE(Shown(overlay->card));
    EXPECT_EQ(close.runs, 1);
    EXPECT_EQ(gameClicks, 0);
    // The feedback captures a local by reference while the engine belongs to the fixture and
    // outlives this body, so it has to be taken out before returning.
    h->GetEngine().SetUiClickFeedback(nullptr);
}

// ---------------------------------------------------------------- rewarded

struct RewardedCase {
    const char* name;
    bool rewardedInterstitial;  // else the rewarded ad
    bool watchToEnd;            // wait for the end, else skip as soon as allowed
    const char* closeCaption;
    // For the rewarded ad this is also the number of rewards the network must have granted.
    int completeRuns;
    int closeRuns;
};

class RewardedCard : public OverlayTest, public ::testing::WithParamInterface<RewardedCase> {};

TEST_P(RewardedCard, CloseControlSkipsWithoutRewardOrClosesAfterTheReward) {
    const RewardedCase& c = GetParam();
    DemoAdSettings s = Quick();
    // Watched cases end at 0.5 s with skipping put off to 60 s. Skipped cases keep Quick's values
    // the other way round, skippable at 0.3 s of a 60 s ad, so neither outcome can be mistaken for
    // the other.
    if (c.watchToEnd) {
        s.rewardedSeconds = 0.5f;
        s.skippableAfterSeconds = 60.f;  // the control can only come from the reward
    }
    Start(s);
    const int rewardsBefore = demo->RewardsGranted();
    Probe complete, close;
    if (c.rewardedInterstitial)
        ASSERT_TRUE(ads->ShowRewardedInterstitialAd(complete.list, close.list));
    else
        ASSERT_TRUE(ads->ShowRewarded(complete.list, close.list));
    ASSERT_TRUE(CardUp());
    EXPECT_EQ(overlay->title->text, "Rewarded advertisement");
    ASSERT_TRUE(Shown(overlay->rewardNote));
    EXPECT_EQ(overlay->rewardNoteLabel->text, "Watch to the end to earn the reward");
    EXPECT_FALSE(Shown(overlay->closeControl));

    ASSERT_TRUE(StepUntil([&] { return Shown(overlay->closeControl); }));
    EXPECT_EQ(overlay->closeLabel->text, c.closeCaption);
    if (c.watchToEnd) {
        EXPECT_EQ(overlay->rewardNoteLabel->text, "Reward earned");
        EXPECT_EQ(overlay->countdown->text, "0 s");
    }
    Click(CanvasPoint(*overlay->closeControl));
    // Waits for whichever list runs first, so that a wrong one fails the counts below instead of
    // running into the time limit.
    ASSERT_TRUE(StepUntil([&] { return complete.runs + close.runs > 0; }));
    Frame();
    EXPECT_EQ(complete.runs, c.completeRuns);
    EXPECT_EQ(close.runs, c.closeRuns);
    EXPECT_EQ(demo->Card().kind, DemoAdKind::None);
    EXPECT_FALSE(Shown(overlay->card));
    if (!c.rewardedInterstitial) {
        EXPECT_EQ(demo->RewardsGranted() - rewardsBefore, c.completeRuns);
    }
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RewardedCard,
                         ::testing::Values(RewardedCase{"RewardedSkipped", false, false, "SKIP", 0, 1},
                                           RewardedCase{"RewardedWatched", false, true, "CLOSE", 1, 0},
                                           RewardedCase{"RewardedInterstitialSkipped", true, false, "SKIP", 0, 1},
                                           RewardedCase{"RewardedInterstitialWatched", true, true, "CLOSE", 1, 0}),
                         [](const ::testing::TestParamInfo<RewardedCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- input

// What the game has under the centre of the screen: a UI button and a world hit area.
class PressRecorder final : public engine::Component {
public:
    int presses = 0;
    void OnPointerDown(const engine::PointerEvent&) override { ++presses; }
};

TEST_F(OverlayTest, BackdropSwallowsPressesMeantForTheGameUntilTheCardCloses) {
    Start();
    engine::Engine& e = h->GetEngine();
    // The world piece is hit through a camera, unlike the canvas button. This one stands back
    // along z so that the piece at the origin lies in front of it.
    engine::Object& cam = e.CreateObject("Main Camera");
    cam.SetLocalPosition({0.f, 0.f, -10.f});
    cam.AddComponent<engine::Camera>();
    engine::Object& gameCanvas = e.CreateObject("GameCanvas");
    gameCanvas.AddComponent<engine::Canvas>();
    engine::Object& buttonObj = e.CreateObject("game button", &gameCanvas);
    auto& button = buttonObj.AddComponent<engine::Button>();
    // Centred on the canvas origin, so the button covers the world piece at the point the test
    // clicks.
    button.size = {400.f, 400.f};
    int clicks = 0;
    button.onClick.AddListener([&clicks] { ++clicks; });
    engine::Object& world = e.CreateObject("world piece");
    world.AddComponent<engine::HitArea2D>().size = {2.f, 2.f};
    auto& recorder = world.AddComponent<PressRecorder>();

    Probe close;
    ASSERT_TRUE(ads->ShowInterstitial(close.list));
    ASSERT_TRUE(CardUp());
    Click({0.f, 0.f});
    Frame();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(demo->Card().kind, DemoAdKind::Interstitial);  // the backdrop itself does nothing

    // With the world alone under the point the backdrop still takes it.
    buttonObj.SetActive(false);
    Click({0.f, 0.f});
    EXPECT_EQ(recorder.presses, 0);
    // Put back so that the first click after the card closes has the button to land on.
    buttonObj.SetActive(true);

    ASSERT_TRUE(StepUntil([&] { return Shown(overlay->closeControl); }));
    Click(CanvasPoint(*overlay->closeControl));
    ASSERT_TRUE(StepUntil([&] { return close.runs > 0; }));
    Frame();
    Click({0.f, 0.f});
    EXPECT_EQ(clicks, 1);  // nothing is left in the way
    buttonObj.SetActive(false);
    Click({0.f, 0.f});
    // One press in total: the click just before went to the button alone. It also shows that the
    // piece can be hit at this point, so the earlier zero was the backdrop's doing.
    EXPECT_EQ(recorder.presses, 1);
}

// ---------------------------------------------------------------- no network to mirror

struct NoNetworkCase {
    const char* name;
    int setup;  // 0 no controller, 1 a controller on another network, 2 the controller goes away mid-card
};

class NoNetwork : public OverlayTest, public ::testing::WithParamInterface<NoNetworkCase> {};

TEST_P(NoNetwork, EverythingHiddenAndTheCloseControlDoesNothing) {
    const NoNetworkCase& c = GetParam();
    if (c.setup == 2) {
        Start();
        // Both the banner and the card are up before the controller goes, so the checks for hidden
        // parts have something that really had to disappear.
        ASSERT_TRUE(StepUntil([&] { return demo->BannerOnScreen(); }));
        Probe close;
        ASSERT_TRUE(ads->ShowInterstitial(close.list));
        ASSERT_TRUE(CardUp());
        ASSERT_TRUE(Shown(overlay->banner));
        h->GetEngine().Destroy(ads->GetObject());
        // The pointer would dangle once the object is destroyed. The network itself lives on
        // through the fixture's own reference.
        ads = nullptr;
        Frame();
    } else {
        AdmobController* made = nullptr;
        if (c.setup == 1) {
            engine::Object& o = h->GetEngine().CreateObject("Ads");
            made = &o.AddComponent<AdmobController>();
            // A different kind of SDK, so there is a controller but no demo network behind it for
            // the overlay to mirror.
            made->sdk = std::make_shared<heptad::testing::ScriptedAdSdk>();
        }
        overlay = &BuildDemoAdOverlay(h->GetEngine(), made);
    }
    Frame();
    Frame();
    EXPECT_FALSE(Shown(overlay->banner));
    EXPECT_FALSE(Shown(overlay->card));
    // Called directly because the hidden control cannot be reached with the pointer.
    overlay->_Close();
    Click({0.f, 0.f});
    EXPECT_FALSE(Shown(overlay->card));
    // Set only in the case that went through Start. Its card neither closes itself nor runs out
    // within the test, so finding it still up means that the call above changed nothing.
    if (demo) {
        EXPECT_EQ(demo->Card().kind, DemoAdKind::Interstitial);  // nobody closed it
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NoNetwork,
                         ::testing::Values(NoNetworkCase{"NoController", 0}, NoNetworkCase{"OtherNetwork", 1},
                                           NoNetworkCase{"ControllerDestroyed", 2}),
                         [](const ::testing::TestParamInfo<NoNetworkCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- the game's own start-up

TEST(OverlayCopies, ASecondOverlayRemovesItselfAndTheFirstKeepsDrawing) {
    Harness h;
    DemoAdOverlay& first = BuildDemoAdOverlay(h.GetEngine(), nullptr);
    BuildDemoAdOverlay(h.GetEngine(), nullptr);
    // The second overlay is given a frame to go away, and its returned reference is not kept
    // because it would not stay valid.
    h.Step();
    std::vector<DemoAdOverlay*> overlays;
    // Inactive objects are included so that a copy which was merely switched off would still be
    // counted.
    h.GetEngine().FindObjectsOfType(overlays, /*includeInactive=*/true);
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0], &first);
}

TEST(OverlayInTheGame, BuiltAtBootItSurvivesTheLoadIntoTheGameAndDrawsTheBanner) {
    Harness h;
    scenes::RegisterScenes(h.GetEngine());
    h.GetEngine().LoadScene(scenes::kBoot);
    h.StepSeconds(1.f);
    auto* overlay = h.Find<DemoAdOverlay>();
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(AdmobController::instance(), nullptr);
    DemoAdNetwork* demo = AdmobController::instance()->DemoNetwork();
    ASSERT_NE(demo, nullptr);
    // This test has no fixture, so it carries its own wait. The game sets up the network here, not
    // Quick, so loading may take real time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Shown(overlay->banner) && std::chrono::steady_clock::now() < end) {
        h.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(Shown(overlay->banner));
    EXPECT_TRUE(demo->BannerOnScreen());
    // The pointer was taken before the wait; finding the same one shows that the overlay was
    // neither replaced nor doubled.
    EXPECT_EQ(h.Find<DemoAdOverlay>(), overlay);
}

}  // namespace
