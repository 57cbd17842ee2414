// The game-scene side of cross promotion: the video panels, the banner and icon widgets, and
// a tap on a video.
#include "services/cross_promotion_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/video_backend.h"
#include "ports/link_opener.h"
#include "services/bridge_controller.h"
#include "shell/sound_manager.h"
#include "tests/cross/cross_fixture.h"
#include "tests/support/recording_services.h"

namespace {

using heptad::testing::CrossControllerTest;
using heptad::testing::RecordingAnalytics;
using heptad::testing::RecordingLinks;
using heptad::testing::StepUntilReal;
using Korvan::CrossPromotion::CachedVideoFileName;
using Korvan::CrossPromotion::CrossPromotionManager;

// The game scene's promotion layout: two panels with a video player each (and the mesh it
// draws on), the settings banner and an icon inside its holder; the bridge for analytics.
class CrossManagerTest : public CrossControllerTest {
protected:
    // Builds the scene by hand on top of the base fixture. The manager gets its players, meshes
    // and banner through public fields, so they are assigned between AddComponent and the first
    // frame; nothing in the fixture sets the meshes' sorting itself, which leaves that to the
    // manager.
    void SetUp() override {
        CrossControllerTest::SetUp();
        engine::Engine& e = h.GetEngine();
        e.CreateObject("Bridge").AddComponent<Korvan::Bridge::BridgeController>();
        sound = &e.CreateObject("SoundManager").AddComponent<SoundManager>();

        startPanel = &e.CreateObject("StartVideoPanel");
        engine::Object& startVideo = e.CreateObject("StartVideo", startPanel);
        startPlayer = &startVideo.AddComponent<engine::VideoPlayer>();
        startMesh = &startVideo.AddComponent<engine::SpriteRenderer>();
        endPanel = &e.CreateObject("EndGameVideoPanel");
        engine::Object& endVideo = e.CreateObject("EndGameVideo", endPanel);
        endPlayer = &endVideo.AddComponent<engine::VideoPlayer>();
        endMesh = &endVideo.AddComponent<engine::SpriteRenderer>();
        banner = &e.CreateObject("SettingsBanner").AddComponent<engine::RawImage>();
        iconHolder = &e.CreateObject("IconHolder");
        icon = &e.CreateObject("Icon", iconHolder).AddComponent<engine::Image>();

        manager = &e.CreateObject("CrossPromotionManager").AddComponent<CrossPromotionManager>();
        manager->videoPlayer = startPlayer;
        manager->videoPlayerEndGame = endPlayer;
        manager->meshVideo = startMesh;
        manager->meshVideoEndGame = endMesh;
        manager->sprBannerSetting = banner;
        h.Step();
        // Hidden once the first frame has run, so each test starts with both panels and the banner
        // down, and one found open was opened during the test.
        startPanel->SetActive(false);
        endPanel->SetActive(false);
        banner->GetObject().SetActive(false);
    }

    void Configure(int endVideo, int enable, const std::string& videos = "http://v0-http://v1-http://v2",
                   const std::string& links = "https://store/l0-https://store/l1-https://store/l2") {
        controller->SetUrl("", "", videos, links, "", 1, endVideo, 0, 0, 1, 0, enable);
    }

    // Each recorder is declared before the scoped service that points at it. Members are destroyed
    // in reverse order, so the registration goes before the object it refers to.
    RecordingAnalytics analytics;
    KorvanMobileAds::ScopedService<KorvanMobileAds::AnalyticsService> useAnalytics{&analytics};
    RecordingLinks links;
    KorvanMobileAds::ScopedService<KorvanMobileAds::LinkOpener> useLinks{&links};
    SoundManager* sound = nullptr;
    engine::Object* startPanel = nullptr;
    engine::Object* endPanel = nullptr;
    engine::VideoPlayer* startPlayer = nullptr;
    engine::VideoPlayer* endPlayer = nullptr;
    engine::SpriteRenderer* startMesh = nullptr;
    engine::SpriteRenderer* endMesh = nullptr;
    engine::RawImage* banner = nullptr;
    engine::Object* iconHolder = nullptr;
    engine::Image* icon = nullptr;
    CrossPromotionManager* manager = nullptr;
};

TEST_F(CrossManagerTest, IsTheInstanceAndPutsTheVideosOverTheInterface) {
    EXPECT_EQ(CrossPromotionManager::instance(), manager);
    // The meshes start as plain sprite renderers; both values must have been put there by the
    // manager by the end of SetUp.
    for (const engine::SpriteRenderer* mesh : {startMesh, endMesh}) {
        EXPECT_EQ(mesh->sortingLayer, CrossPromotionManager::kUiSortingLayer);
        EXPECT_EQ(mesh->sortingOrder, 100);
    }
    // A second manager brought by the scene removes itself.
    auto& second = h.GetEngine().CreateObject("Second").AddComponent<CrossPromotionManager>();
    // The object is expected to be gone after the steps, so it is watched through an engine::Ref,
    // which then tests false. The plain reference `second` must not be used from there on.
    engine::Ref<engine::Object> secondObject(&second.GetObject());
    h.Step(2);
    EXPECT_EQ(CrossPromotionManager::instance(), manager);
    EXPECT_FALSE(secondObject);
}

TEST_F(CrossManagerTest, OpenVideoEndGameShowsAndHidesTheEndGamePanel) {
    manager->_OpenVideoEndGame(true);
    EXPECT_TRUE(endPanel->ActiveSelf());
    EXPECT_FALSE(startPanel->ActiveSelf());
    manager->_OpenVideoEndGame(false);
    EXPECT_FALSE(endPanel->ActiveSelf());
    manager->_OpenVideoEndGame(false);  // already hidden: stays hidden
    EXPECT_FALSE(endPanel->ActiveSelf());

    // Opened again so that the close button has something to hide; after the calls above the panel
    // is already down.
    manager->_OpenVideoEndGame(true);
    manager->_PressedCloseVideoEndGame();
    EXPECT_FALSE(endPanel->ActiveSelf());
    // Opened directly, without asking for a video, because only the closing is checked here.
    startPanel->SetActive(true);
    manager->_PressedCloseVideoMain();
    EXPECT_FALSE(startPanel->ActiveSelf());
}

TEST_F(CrossManagerTest, EndGameEntryFollowsTheMasterAndEndGameSwitches) {
    struct Case {
        const char* what;
        int endVideo;
        int enable;
        const char* videos;
        // Kept apart from `playing` because the two can differ: with the end-game switch off the
        // panel still opens, but no video is asked for.
        bool panelShown;
        const char* playing;  // nullptr: no video asked for
    };
    // The order matters, since the panel's state is carried from one case to the next. "no videos"
    // starts with the panel left open by "both on", so its false means that the call closed it.
    const Case cases[] = {
        {"master switch off", 1, 0, "http://v0-http://v1-http://v2", false, nullptr},
        {"end-game switch off", 0, 1, "http://v0-http://v1-http://v2", true, nullptr},
        {"both on", 1, 1, "http://v0-http://v1-http://v2", true, "http://v1"},
        {"no videos", 1, 1, "", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->videoURLList.clear();
        controller->AndroidAppPackageList.clear();
        controller->videoURL.clear();  // the last video stands while the list is empty
        h.Prefs().DeleteAll();
        // The player is shared by the cases too; without this reset the address and playing state
        // of an earlier case could pass for the result of this one.
        endPlayer->url.clear();
        endPlayer->Stop();
        h.Log().Clear();
        Configure(c.endVideo, c.enable, c.videos);

        manager->_ShowVideoEndGame();
        EXPECT_EQ(endPanel->ActiveSelf(), c.panelShown);
        if (c.playing) {
            EXPECT_EQ(endPlayer->url, c.playing);
            h.Step(2);
            EXPECT_TRUE(endPlayer->IsPlaying());
            EXPECT_TRUE(h.Log().Contains("Video"));
        } else {
            EXPECT_EQ(endPlayer->url, "");
            EXPECT_FALSE(endPlayer->IsPlaying());
        }
        // The rotation runs only when a video was really asked for.
        EXPECT_EQ(h.Prefs().HasKey("last_check_cross"), c.playing != nullptr);
    }
    // The log is cleared at the start of each case, so this line can only come from the last one,
    // with the empty list.
    EXPECT_TRUE(h.Log().Contains("No Video"));

    // The next run hides it again (start of a game, rewarded continue).
    manager->_OpenVideoEndGame(false);
    EXPECT_FALSE(endPanel->ActiveSelf());
}

TEST_F(CrossManagerTest, TwoEndGameVideosOnOneDayShowTheSameEntry) {
    Configure(1, 1);
    manager->_ShowVideoEndGame();
    manager->_OpenVideoEndGame(false);
    manager->_ShowVideoEndGame();
    EXPECT_EQ(endPlayer->url, "http://v1");
    EXPECT_EQ(h.Prefs().GetInt("indexVideoOnList"), 1);
}

TEST_F(CrossManagerTest, StartVideoFollowsTheMusicSwitch) {
    Configure(1, 1);
    // Off comes first, so the player is muted in the first round and the second round has to lift
    // the mute, not just leave a default in place.
    for (const bool music : {false, true}) {
        sound->SetMusic(music);
        manager->ShowVideo111();
        EXPECT_TRUE(startPanel->ActiveSelf());
        EXPECT_EQ(startPlayer->url, "http://v1");
        EXPECT_EQ(startPlayer->muted, !music) << music;
    }
    // Master switch off hides the panel; start switch off leaves it alone.
    controller->EnableCrossPromotion = false;
    // The panel is still open from the loop, so this shows that the call closes it.
    manager->ShowVideo111();
    EXPECT_FALSE(startPanel->ActiveSelf());
    controller->EnableCrossPromotion = true;
    controller->SetEnableVideoOnStart(0);
    // Emptied so that an address set by the next call would show up; the one from the loop is
    // still there otherwise.
    startPlayer->url.clear();
    manager->ShowVideo111();
    EXPECT_FALSE(startPanel->ActiveSelf());
    EXPECT_EQ(startPlayer->url, "");
}

TEST_F(CrossManagerTest, ATapOpensTheLinkOfTheVideoAndMovesToTheNext) {
    Configure(1, 1);
    manager->_ShowVideoEndGame();
    ASSERT_EQ(controller->AndroidAppPackage, "https://store/l1");
    manager->clickCrossPromotionGame();
    EXPECT_EQ(links.opened, (std::vector<std::string>{"https://store/l1"}));
    // An ASSERT, because the next line indexes the first event and must not run on an empty list.
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.events[0].name, "cross_promotion");
    EXPECT_EQ(h.Prefs().GetInt("indexVideoOnList"), 2);
}

// With an empty link list the video is still picked, at index 1, but the package stays empty. The
// tap then opens no page, sends no event and leaves the index at 1, so the same video remains
// current.
TEST_F(CrossManagerTest, ATapWithoutALinkDoesNothing) {
    Configure(1, 1, "http://v0-http://v1-http://v2", "");
    manager->_ShowVideoEndGame();
    ASSERT_EQ(controller->AndroidAppPackage, "");
    manager->clickCrossPromotionGame();
    EXPECT_TRUE(links.opened.empty());
    EXPECT_TRUE(analytics.events.empty());
    EXPECT_EQ(h.Prefs().GetInt("indexVideoOnList"), 1);
}

TEST_F(CrossManagerTest, SettingsBannerAndIconShowTheDownloadedImages) {
    Configure(1, 1);
    // Nothing downloaded yet: both widgets hidden with a line each.
    manager->_ShowBannerInSettings();
    EXPECT_FALSE(banner->GetObject().ActiveSelf());
    EXPECT_TRUE(h.Log().Contains("No Banner Cross"));
    // ShowIcon hides and shows the parent of the image it is given, not the image itself, so the
    // holder is opened here to make the hiding visible.
    iconHolder->SetActive(true);
    manager->ShowIcon(icon);
    EXPECT_FALSE(iconHolder->ActiveSelf());
    EXPECT_TRUE(h.Log().Contains("No Icon"));

    auto picture = std::make_shared<engine::Texture>();
    // Width and height differ so that swapping them in the sprite would be caught below. The
    // buffer takes four bytes a pixel: 40 * 20 * 4 = 3200.
    picture->width = 40;
    picture->height = 20;
    picture->rgba.assign(40 * 20 * 4, 255);
    // Set straight on the controller in place of finished downloads. Sharing one picture lets both
    // widgets be compared by pointer.
    controller->appBanner = picture;
    controller->appIcon = picture;
    manager->_ShowBannerInSettings();
    EXPECT_TRUE(banner->GetObject().ActiveSelf());
    EXPECT_EQ(banner->texture, picture);
    manager->ShowIcon(icon);
    EXPECT_TRUE(iconHolder->ActiveSelf());
    ASSERT_NE(icon->sprite, nullptr);
    EXPECT_EQ(icon->sprite->texture, picture);
    EXPECT_EQ(icon->sprite->w, 40);
    EXPECT_EQ(icon->sprite->h, 20);

    // Already shown: left alone. Master switch off: hidden before anything else.
    banner->texture = nullptr;
    // The banner is up but its texture was just taken away; a call that filled it again would be
    // noticed.
    manager->_ShowBannerInSettings();
    EXPECT_EQ(banner->texture, nullptr);
    banner->GetObject().SetActive(false);
    // The downloaded banner is still set on the controller, so the switch alone keeps the widget
    // hidden and its texture empty.
    controller->EnableCrossPromotion = false;
    manager->_ShowBannerInSettings();
    EXPECT_FALSE(banner->GetObject().ActiveSelf());
    EXPECT_EQ(banner->texture, nullptr);
}

// Where a decoder of our own plays the videos (the desktop's plays local files only), the
// video of the day is downloaded into the cache first and played from the cached file; the
// poster shows meanwhile. A panel closed during the download plays nothing.
class RecordingVideoBackend final : public engine::VideoBackend {
public:
    // A stream that is ready at the first poll and does not end, so whether a player plays depends
    // on when its address is opened and not on decoding.
    class Stream final : public engine::VideoStream {
    public:
        Status Poll() override { return Status::kReady; }
        double Duration() const override { return 3.0; }
        void Play() override {}
        void Pause() override {}
        void SetMuted(bool) override {}
        void SetLoop(bool) override {}
        double Time() const override { return 0.0; }
        int TakeLoopPoints() override { return 0; }
        bool Ended() const override { return false; }
        std::shared_ptr<const engine::Texture> Frame() const override { return nullptr; }
        void SetDrawSize(int, int) override {}
    };
    std::vector<std::string> opened;
    std::unique_ptr<engine::VideoStream> Open(const std::string& address) override {
        // One entry for each opening, in order, which lets the test tell a cached path from a
        // remote address and count the attempts.
        opened.push_back(address);
        return std::make_unique<Stream>();
    }
};

TEST_F(CrossManagerTest, WithADecoderTheVideoPlaysFromTheCache) {
    RecordingVideoBackend backend;
    engine::SetVideoBackend(&backend);
    server.Route("/v0.mp4", {200, "MP4-0"});
    server.Route("/v1.mp4", {200, "MP4-1"});
    // Two entries here, so index 1 is the last one and /v1.mp4 is the video expected in the cache.
    Configure(1, 1, server.Url("/v0.mp4") + "-" + server.Url("/v1.mp4"));
    sound->SetMusic(false);
    manager->ShowVideo111();
    EXPECT_FALSE(startPlayer->IsPlaying());  // not before the file is there
    EXPECT_TRUE(backend.opened.empty());
    // The file comes over a real loopback connection, so the wait is bounded in real seconds
    // rather than by a fixed number of frames.
    ASSERT_TRUE(StepUntilReal(
        h, [&] { return startPlayer->IsPlaying(); }, 20.0));
    const std::string cached = (controller->VideoCacheFolder() / CachedVideoFileName(server.Url("/v1.mp4"))).string();
    EXPECT_EQ(startPlayer->url, cached);
    EXPECT_EQ(backend.opened, (std::vector<std::string>{cached}));
    EXPECT_TRUE(startPlayer->muted);  // the music switch still rules its sound

    // closed while it downloads: nothing plays
    std::filesystem::remove(cached);
    manager->_ShowVideoEndGame();
    manager->_PressedCloseVideoEndGame();
    h.Step();
    ASSERT_TRUE(StepUntilReal(
        h, [&] { return controller->PendingDownloads() == 0u; }, 20.0));
    // Frames after the last download has finished give a late start the chance to happen before it
    // is ruled out.
    h.Step(2);
    EXPECT_FALSE(endPlayer->IsPlaying());
    // The one opening is that of the start video above.
    EXPECT_EQ(backend.opened.size(), 1u);
    // The backend is a local of this test, so the engine's pointer to it is cleared before it goes
    // out of scope.
    engine::SetVideoBackend(nullptr);
}

}  // namespace
