// The service side of cross promotion: remote values, the video of the day, and downloads
// (real HTTP on loopback) of images and cached videos.
#include "services/cross_promotion_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/cross/cross_fixture.h"
#include "tests/cross/image_bytes.h"
#include "tests/support/later_web_client.h"

namespace {

namespace fs = std::filesystem;
using heptad::testing::CrossControllerTest;
using heptad::testing::FilesUnder;
using heptad::testing::HttpReply;
using heptad::testing::LocalTime;
using heptad::testing::MakePng;
using heptad::testing::ReadWhole;
using heptad::testing::TrickleForever;
using Korvan::CrossPromotion::CachedVideoFileName;
using Korvan::CrossPromotion::CrossPromotionController;
using Korvan::CrossPromotion::DayNumberAt;

// Keeps the process's time zone for one test.
class ScopedTimeZone {
public:
    // The old value is copied into a string because the pointer from getenv may stop being valid
    // once setenv runs. tzset then makes the C library read TZ again, so that later mktime calls
    // work in the new zone.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A variable that was absent is removed again rather than set to an empty text, because the C
    // library treats an empty TZ differently from a missing one. Without this, later tests in the
    // same process would compute their days in the wrong zone.
    ~ScopedTimeZone() {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Holds no value when TZ was not set at construction; the destructor chooses between setting
    // and unsetting by that.
    std::optional<std::string> previous_;
};

// ---------------------------------------------------------------- day number

TEST(CrossDayNumber, CountsWholeLocalDaysFromTheFirstOfAugust2021) {
    struct Case {
        int y, m, d, hour, minute;
        std::int64_t want;
    };
    // Day 0 is 1 August 2021. The last row crosses a leap day: two years of 365 days reach 1
    // August 2023, and 213 more days, with 29 in February, reach 1 March 2024, so 730 + 213 = 943.
    // Midnight on 30 July 2021 is exactly two days before the start, so truncation leaves it at
    // -2.
    const Case cases[] = {
        {2021, 8, 1, 0, 0, 0},   {2021, 8, 1, 23, 59, 0},  {2021, 8, 2, 0, 0, 1},
        {2021, 7, 31, 12, 0, 0},  // half a day before: truncated toward zero, not down
        {2021, 7, 30, 0, 0, -2}, {2022, 8, 1, 12, 0, 365}, {2024, 3, 1, 0, 0, 943},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayNumberAt(LocalTime(c.y, c.m, c.d, c.hour, c.minute)), c.want)
            << c.y << "-" << c.m << "-" << c.d << " " << c.hour << ":" << c.minute;
}

TEST(CrossDayNumber, DaylightSavingDoesNotMoveMidnight) {
    // Must come before the LocalTime calls below, since mktime reads the zone that is in force
    // when it runs.
    ScopedTimeZone berlin("Europe/Berlin");
    // Summer time ended in the night of 31 October 2021: counting elapsed seconds would reach
    // day 92 an hour before local midnight.
    EXPECT_EQ(DayNumberAt(LocalTime(2021, 10, 31, 23, 30)), 91);
    // August, September and October have 31 + 30 + 31 = 92 days, so the number changes exactly at
    // local midnight although one of those days had 25 hours.
    EXPECT_EQ(DayNumberAt(LocalTime(2021, 11, 1, 0, 0)), 92);
}

// ---------------------------------------------------------------- remote values

TEST_F(CrossControllerTest, SetUrlWritesTheSixSwitchesAndTheMasterSwitch) {
    // The six switches get different values, 2 to 7, so that two arguments stored under each
    // other's key would show. The last argument is the master switch.
    controller->SetUrl("", "", "", "", "ignored", 2, 3, 4, 5, 6, 7, 1);
    const std::pair<const char*, int> stored[] = {
        {"EnableVideoOnStart", 2},  {"EnableVideoOnEndgame", 3},  {"EnableIconOnMenu", 4},
        {"EnableIconOnEndgame", 5}, {"EnableBannerOnSetting", 6}, {"EnableBannerOnEndGame", 7},
    };
    // The default of -1 is not among the expected values, so a key that was never written fails
    // the comparison instead of passing by chance.
    for (const auto& [key, value] : stored) EXPECT_EQ(h.Prefs().GetInt(key, -1), value) << key;
    EXPECT_EQ(controller->EnableVideoOnStart(), 2);
    EXPECT_EQ(controller->EnableVideoOnEndgame(), 3);
    EXPECT_EQ(controller->EnableIconOnMenu(), 4);
    EXPECT_EQ(controller->EnableIconOnEndgame(), 5);
    EXPECT_EQ(controller->EnableBannerOnSetting(), 6);
    EXPECT_EQ(controller->EnableBannerOnEndGame(), 7);
    EXPECT_TRUE(controller->EnableCrossPromotion);

    // Only exactly 1 switches it on; a later document can switch it off again.
    for (const int enable : {0, 2, -1}) {
        // Each round also stores zero for the six switches, which the check after the loop relies
        // on to show that a stored 2 is overwritten.
        controller->SetUrl("", "", "", "", "", 0, 0, 0, 0, 0, 0, enable);
        EXPECT_FALSE(controller->EnableCrossPromotion) << enable;
    }
    EXPECT_EQ(h.Prefs().GetInt("EnableVideoOnStart", -1), 0);
    // Empty addresses start no download.
    EXPECT_EQ(controller->PendingDownloads(), 0u);
    EXPECT_EQ(server.RequestCount(), 0);
}

TEST_F(CrossControllerTest, StoredSwitchesReadZeroWhenAbsent) {
    EXPECT_EQ(controller->EnableVideoOnStart(), 0);
    EXPECT_EQ(controller->EnableBannerOnSetting(), 0);
    EXPECT_EQ(controller->indexVideoOnList(), 0);
    EXPECT_EQ(controller->lastCheck(), 0);
    // The day is stored as text, so the preference can hold something that is no number. Reading
    // it must then give 0 and a log line, the same value as for an absent key.
    h.Prefs().SetString("last_check_cross", "not a number");
    EXPECT_EQ(controller->lastCheck(), 0);
    EXPECT_TRUE(h.Log().Contains("unreadable last_check_cross"));
}

TEST_F(CrossControllerTest, ListsAreAppendedOnEverySetUrl) {
    controller->SetUrl("", "", "http://v1-http://v2-http://v3", "market://l1-market://l2-market://l3", "", 1, 1, 0, 0,
                       0, 0, 1);
    EXPECT_EQ(controller->videoURLList, (std::vector<std::string>{"http://v1", "http://v2", "http://v3"}));
    EXPECT_EQ(controller->AndroidAppPackageList,
              (std::vector<std::string>{"market://l1", "market://l2", "market://l3"}));
    controller->SetUrl("", "", "http://v1-http://v2-http://v3", "market://l1-market://l2-market://l3", "", 1, 1, 0, 0,
                       0, 0, 1);
    EXPECT_EQ(controller->videoURLList.size(), 6u);
    EXPECT_EQ(controller->AndroidAppPackageList.size(), 6u);
    EXPECT_TRUE(controller->IOSAppIdList.empty());
}

// A "-" separates two entries only where the next one starts (an address, or an empty entry),
// so hyphens inside addresses stay where they are and the two lists stay in step.
TEST_F(CrossControllerTest, ListsSplitOnlyWhereTheNextEntryStarts) {
    using List = std::vector<std::string>;
    struct Case {
        const char* joined;
        List entries;
    };
    const Case cases[] = {
        // Plain addresses read as a split at every "-" reads them.
        {"https://a.example/v.mp4", {"https://a.example/v.mp4"}},
        {"https://a.example/v.mp4-https://b.example/w.mp4", {"https://a.example/v.mp4", "https://b.example/w.mp4"}},
        {"market://details?id=com.a-market://details?id=com.b",
         {"market://details?id=com.a", "market://details?id=com.b"}},
        {"HTTPS://A.example-Market://x", {"HTTPS://A.example", "Market://x"}},
        // Hyphens in hosts, paths and queries.
        {"https://my-cdn.example.com/clip-1.mp4-https://other-cdn.example.com/a-b-c.mp4",
         {"https://my-cdn.example.com/clip-1.mp4", "https://other-cdn.example.com/a-b-c.mp4"}},
        {"https://play.google.com/store/apps/details?id=com.studio.app&referrer=utm-x-market://details?id=b",
         {"https://play.google.com/store/apps/details?id=com.studio.app&referrer=utm-x", "market://details?id=b"}},
        // A port, user info or a word before an address are no scheme.
        {"https://my-host:8080/v.mp4", {"https://my-host:8080/v.mp4"}},
        {"https://my-cdn.example.com:8443/v.mp4", {"https://my-cdn.example.com:8443/v.mp4"}},
        {"https://user-name:secret@host/v.mp4", {"https://user-name:secret@host/v.mp4"}},
        {"https://cdn/clip-intro-https://cdn/b", {"https://cdn/clip-intro", "https://cdn/b"}},
        {"https://cdn/a-2x-https://cdn/b", {"https://cdn/a-2x", "https://cdn/b"}},
        // Empty entries are kept, so a missing link leaves the others aligned with their videos.
        {"https://a--https://b", {"https://a", "", "https://b"}},
        {"https://a---https://b", {"https://a", "", "", "https://b"}},
        {"-https://b", {"", "https://b"}},
        {"https://a-", {"https://a", ""}},
        {"https://a--", {"https://a", "", ""}},
        {"-", {"", ""}},
        // "--" inside an address is part of it.
        {"https://cdn/a--b.mp4-https://cdn/c", {"https://cdn/a--b.mp4", "https://cdn/c"}},
        // Text that is no address stays one entry with its hyphens.
        {"v1-v2-v3", {"v1-v2-v3"}},
        {"a--b", {"a--b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        controller->videoURLList.clear();
        controller->AndroidAppPackageList.clear();
        controller->SetUrl("", "", c.joined, c.joined, "", 0, 0, 0, 0, 0, 0, 1);
        EXPECT_EQ(controller->videoURLList, c.entries);
        EXPECT_EQ(controller->AndroidAppPackageList, c.entries);
    }
    // An empty text adds nothing.
    controller->videoURLList.clear();
    controller->SetUrl("", "", "", "", "", 0, 0, 0, 0, 0, 0, 1);
    EXPECT_TRUE(controller->videoURLList.empty());
}

// ---------------------------------------------------------------- video of the day

TEST_F(CrossControllerTest, VideoOfTheDayRotatesOncePerDayFromEntryOne) {
    controller->SetUrl("", "", "http://v0-http://v1-http://v2", "market://l0-market://l1-market://l2", "", 0, 1, 0, 0,
                       0, 0, 1);
    SetDay(2023, 5, 10);
    const std::int64_t day = DayNumberAt(now);

    EXPECT_EQ(controller->GetVideoURL(), "http://v1");  // a fresh install starts at 1, not 0
    EXPECT_EQ(controller->AndroidAppPackage, "market://l1");
    EXPECT_EQ(h.Prefs().GetString("last_check_cross"), std::to_string(day));
    EXPECT_EQ(h.Prefs().GetInt("indexVideoOnList", -1), 1);
    EXPECT_EQ(controller->GetVideoURL(), "http://v1");  // same day, same video
    EXPECT_EQ(controller->videoURL, "http://v1");

    SetDay(2023, 5, 11);
    EXPECT_EQ(controller->GetVideoURL(), "http://v2");
    EXPECT_EQ(controller->AndroidAppPackage, "market://l2");
    SetDay(2023, 5, 20);  // days without a video in between do not count
    EXPECT_EQ(controller->GetVideoURL(), "http://v0");
    EXPECT_EQ(h.Prefs().GetString("last_check_cross"), std::to_string(DayNumberAt(now)));
    EXPECT_EQ(controller->GetVideoURL(), "http://v0");

    // A clock set back does not rotate.
    SetDay(2023, 5, 15);
    EXPECT_EQ(controller->GetVideoURL(), "http://v0");
}

TEST_F(CrossControllerTest, WithoutAListTheLastVideoStandsAndNothingIsStored) {
    // An empty list makes the call return whatever videoURL holds, which is an empty text at
    // first.
    EXPECT_EQ(controller->GetVideoURL(), "");
    controller->videoURL = "earlier";
    EXPECT_EQ(controller->GetVideoURL(), "earlier");
    // Had the day been stored here, a list arriving later the same day would find the rotation
    // already done and miss its step.
    EXPECT_FALSE(h.Prefs().HasKey("last_check_cross"));
    EXPECT_FALSE(h.Prefs().HasKey("indexVideoOnList"));
}

TEST_F(CrossControllerTest, AnIndexAtOrPastTheEndReadsTheFirstEntry) {
    struct Case {
        const char* what;
        const char* videos;
        const char* links;
        int storedIndex;
        bool sameDay;  // the rotation already ran today
        const char* wantVideo;
        const char* wantLink;
    };
    const Case cases[] = {
        {"a tap on the last video", "http://v0-http://v1-http://v2", "market://l0-market://l1-market://l2", 3, true,
         "http://v0", "market://l0"},
        {"a shorter list than before", "http://v0-http://v1", "market://l0-market://l1", 7, true, "http://v0",
         "market://l0"},
        {"fewer links than videos", "http://v0-http://v1-http://v2", "market://l0-market://l1", 2, true, "http://v2",
         "market://l0"},
        {"a negative stored index", "http://v0-http://v1-http://v2", "market://l0-market://l1-market://l2", -4, true,
         "http://v0", "market://l0"},
        {"next day from past the end", "http://v0-http://v1-http://v2", "market://l0-market://l1-market://l2", 5, false,
         "http://v0", "market://l0"},
        {"next day from a negative index", "http://v0-http://v1-http://v2", "market://l0-market://l1-market://l2", -4,
         false, "http://v0", "market://l0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->videoURLList.clear();
        controller->AndroidAppPackageList.clear();
        controller->SetUrl("", "", c.videos, c.links, "", 0, 0, 0, 0, 0, 0, 1);
        const std::int64_t today = DayNumberAt(now);
        controller->SetlastCheck(c.sameDay ? today : today - 1);
        controller->SetindexVideoOnList(c.storedIndex);
        EXPECT_EQ(controller->GetVideoURL(), c.wantVideo);
        EXPECT_EQ(controller->AndroidAppPackage, c.wantLink);
    }
}

TEST_F(CrossControllerTest, SetIndexVideoOnListStepsWithoutWrapping) {
    controller->SetUrl("", "", "http://v0-http://v1", "", "", 0, 0, 0, 0, 0, 0, 1);
    controller->SetindexVideoOnList(1);
    controller->SetIndexVideoOnList();
    EXPECT_EQ(h.Prefs().GetInt("indexVideoOnList"), 2);
    EXPECT_FALSE(controller->CheckAppInstallation("com.example.app"));
}

// ---------------------------------------------------------------- images

TEST_F(CrossControllerTest, ImagesAreDecodedIntoTexturesForIconAndBanner) {
    // The two pictures differ in size so that an icon and a banner put in each other's place would
    // be noticed.
    server.Route("/icon.png", {200, MakePng(3, 2)});
    server.Route("/banner.png", {200, MakePng(5, 1)});
    controller->SetUrl(server.Url("/icon.png"), server.Url("/banner.png"), "", "", "", 0, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(controller->iconURL, server.Url("/icon.png"));
    EXPECT_EQ(controller->bannerURL, server.Url("/banner.png"));
    // Downloads and decoding finish on worker threads, and the textures are set only when frames
    // run, so nothing can be checked before this wait.
    ASSERT_TRUE(Settle());

    ASSERT_TRUE(controller->appIcon);
    ASSERT_TRUE(controller->appBanner);
    const engine::Texture& icon = *controller->appIcon;
    EXPECT_EQ(icon.width, 3);
    EXPECT_EQ(icon.height, 2);
    // Four bytes a pixel, rows without padding. The check is an ASSERT because the indexing below
    // would read past a shorter buffer.
    ASSERT_EQ(icon.rgba.size(), 3u * 2u * 4u);
    // Pixel (2, 1): row 1, column 2.
    const std::size_t at = (1 * 3 + 2) * 4;
    // The offset is (1 * 3 + 2) * 4 = 20. By the MakePng formula, pixel (2, 1) has red 2 * 40 =
    // 80, green 1 * 40 = 40, blue 200 and alpha 255 - 2 - 1 = 252. Alpha below 255 also shows that
    // the colours are not multiplied by it.
    EXPECT_EQ(icon.rgba[at + 0], 80);
    EXPECT_EQ(icon.rgba[at + 1], 40);
    EXPECT_EQ(icon.rgba[at + 2], 200);
    EXPECT_EQ(icon.rgba[at + 3], 252);
    EXPECT_NE(icon.version, 0u);
    EXPECT_EQ(controller->appBanner->width, 5);
    EXPECT_EQ(controller->appBanner->height, 1);
}

TEST_F(CrossControllerTest, AFailedImageDownloadLeavesTheTextureAsItWas) {
    const std::string png = MakePng(3, 2);
    struct Case {
        const char* what;
        HttpReply reply;
        std::size_t maxBytes;
        double timeout;
        int maxSide;
        const char* logged;
    };
    // Each row breaks one condition and leaves the others generous. The 500 reply carries a valid
    // picture, so only its status can refuse it. The size limit is one byte below the body, and
    // the picture is 3 wide where a side may be at most 2.
    const Case cases[] = {
        {"missing", {404, "not found"}, 1u << 20, 5.0, 4096, "image download failed"},
        {"server error", {500, png}, 1u << 20, 5.0, 4096, "image download failed"},
        {"oversized", {200, png}, png.size() - 1, 5.0, 4096, "image download failed"},
        {"timed out", HttpReply{200, png, {}, 1500}, 1u << 20, 0.3, 4096, "image download failed"},
        {"not an image", {200, "<html>hello</html>"}, 1u << 20, 5.0, 4096, "not an image"},
        {"larger than allowed", {200, png}, 1u << 20, 5.0, 2, "not an image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.Route("/img", c.reply);
        controller->imageLimits.maxBytes = c.maxBytes;
        controller->imageLimits.timeoutSeconds = c.timeout;
        controller->maxImageSide = c.maxSide;
        h.Log().Clear();
        int calls = 0;
        // The same address is asked for twice in each row, once here with a callback and once
        // through SetUrl for the icon. Both must fail, which is why the log line is expected two
        // times.
        controller->GetImage(server.Url("/img"), [&calls](std::shared_ptr<engine::Texture>) { ++calls; });
        auto before = std::make_shared<engine::Texture>();
        // Comparing the pointer later proves that the old texture object itself was kept, not
        // replaced by an empty or equal one.
        controller->appIcon = before;
        controller->SetUrl(server.Url("/img"), "", "", "", "", 0, 0, 0, 0, 0, 0, 1);
        // Besides waiting for the results, this ends both downloads before calls goes out of
        // scope, which the callback holds by reference.
        ASSERT_TRUE(Settle());
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(controller->appIcon, before);
        EXPECT_EQ(h.Log().Count(c.logged), 2);
    }
}

TEST_F(CrossControllerTest, HostileImagesGiveNoImageAndALogLineWhileFramesGoOn) {
    const char* files[] = {"hdr-rle-never-ends.hdr", "jpeg-huffman-counts-over-256.jpg", "pnm-header-overflow.pnm"};
    // Each entry belongs to the file at the same index. The HDR and PNM files are turned away as
    // formats that are not accepted, while the JPEG is refused with a reason of its own.
    const char* reasons[] = {"not a PNG or JPEG", "JPEG:", "not a PNG or JPEG"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i]);
        server.Route("/icon", {200, heptad::testing::HostileFile(files[i])});
        server.Route("/banner.png", {200, MakePng(2, 2)});
        // Both are emptied in each round, so that a banner left from the round before cannot pass
        // for a new one.
        controller->appIcon = nullptr;
        controller->appBanner = nullptr;
        h.Log().Clear();
        const std::uint64_t framesBefore = h.GetEngine().Time().frameCount;
        controller->SetUrl(server.Url("/icon"), server.Url("/banner.png"), "", "", "", 0, 0, 0, 0, 0, 0, 1);
        ASSERT_TRUE(Settle());
        EXPECT_GT(h.GetEngine().Time().frameCount, framesBefore);
        EXPECT_FALSE(controller->appIcon);
        ASSERT_TRUE(controller->appBanner);  // the other image of the same configuration still comes
        EXPECT_EQ(controller->appBanner->width, 2);
        // The line names the address, so exactly one means that the icon was reported once, and
        // the banner's different address is not counted.
        EXPECT_EQ(h.Log().Count("not an image we can show: " + server.Url("/icon")), 1);
        EXPECT_EQ(h.Log().Count(reasons[i]), 1);
    }
}

// A decoder that never answers until the test says so, and lets the test see whether the
// controller still holds the job.
class StuckDecoder final : public KorvanMobileAds::ImageDecoder {
public:
    class Job final : public KorvanMobileAds::ImageDecodeJob {
    public:
        // The controller sees the job as unfinished for as long as the flag is false, and the test
        // below never sets it.
        bool Done() const override { return done; }
        KorvanMobileAds::DecodedImage Take() override { return {std::make_shared<engine::Texture>(), ""}; }
        bool done = false;
    };
    std::shared_ptr<KorvanMobileAds::ImageDecodeJob> Decode(std::string,
                                                            const KorvanMobileAds::ImageLimits& limits) override {
        // The decoder keeps no shared ownership of the job: after the return, the caller's pointer
        // is what keeps it alive. That is how the test can tell when the controller lets go.
        auto job = std::make_shared<Job>();
        last = job;
        asked = limits;
        return job;
    }
    // Weak on purpose. A shared pointer here would keep the job alive and expired() could not
    // become true after the controller gives up.
    std::weak_ptr<Job> last;
    KorvanMobileAds::ImageLimits asked;
};

TEST_F(CrossControllerTest, AnImageThatTakesTooLongToDecodeIsGivenUp) {
    StuckDecoder stuck;
    // Takes the place of the fixture's threaded decoder while this test runs.
    KorvanMobileAds::ScopedService<KorvanMobileAds::ImageDecoder> useStuck(&stuck);
    server.Route("/icon.png", {200, MakePng(3, 3)});
    controller->imageDecodeSeconds = 2.0;
    // Unusual values, so that finding them in stuck.asked proves that the controller's own limits
    // are passed on to the decoder.
    controller->maxImageSide = 300;
    controller->imageLimits.maxBytes = 5000;
    int calls = 0;
    controller->GetImage(server.Url("/icon.png"), [&calls](std::shared_ptr<engine::Texture>) { ++calls; });
    // The job exists only after the download has come back and been handed to the decoder, so the
    // waiting time for decoding starts around here and not at GetImage.
    ASSERT_TRUE(StepUntil([&stuck] { return !stuck.last.expired(); }));
    EXPECT_EQ(stuck.asked.maxSide, 300);
    EXPECT_EQ(stuck.asked.maxBytes, 5000u);

    // Real time, as the frames say: 1.5 s in, still waiting; past 2 s, given up.
    h.Step(90);
    // A download counts as pending until its picture is decoded or given up, not just until the
    // bytes arrive. At 60 frames a second, 90 frames are 1.5 s.
    EXPECT_EQ(controller->PendingDownloads(), 1u);
    EXPECT_FALSE(h.Log().Contains("gave up decoding"));
    // That makes 130 frames, about 2.17 s, which is past the 2 s allowed.
    h.Step(40);
    EXPECT_EQ(controller->PendingDownloads(), 0u);
    EXPECT_EQ(h.Log().Count("gave up decoding " + server.Url("/icon.png")), 1);
    // The job is let go of, so an answer that comes later reaches nobody.
    EXPECT_TRUE(stuck.last.expired());
    h.Step(3);
    EXPECT_EQ(calls, 0);
}

TEST_F(CrossControllerTest, NoImageDecoderMeansNoImageAndALogLine) {
    KorvanMobileAds::ScopedService<KorvanMobileAds::ImageDecoder> none(nullptr);
    server.Route("/icon.png", {200, MakePng(3, 3)});
    int calls = 0;
    controller->GetImage(server.Url("/icon.png"), [&calls](std::shared_ptr<engine::Texture>) { ++calls; });
    // The download itself still takes place; the missing decoder matters only once the bytes are
    // there, so the test has to wait for them.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(h.Log().Contains("no image decoder"));
}

TEST_F(CrossControllerTest, NoWebClientMeansNoDownloadAndALogLine) {
    KorvanMobileAds::ScopedService<KorvanMobileAds::WebClient> none(nullptr);
    int calls = 0;
    controller->GetImage(server.Url("/icon.png"), [&calls](std::shared_ptr<engine::Texture>) { ++calls; });
    // Nothing was started without a web client, so a few frames are enough and there is no worker
    // to wait for.
    h.Step(3);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(controller->PendingDownloads(), 0u);
    EXPECT_TRUE(h.Log().Contains("no web client"));
}

// ---------------------------------------------------------------- videos

TEST_F(CrossControllerTest, ACompleteVideoIsCachedAndReused) {
    server.Route("/media/promo.mp4", {200, "MP4-BYTES"});
    std::vector<std::string> paths;
    auto record = [&paths](const std::string& p) { paths.push_back(p); };
    controller->GetVideo(server.Url("/media/promo.mp4"), record);
    EXPECT_TRUE(paths.empty());  // a download calls back on a later frame
    ASSERT_TRUE(Settle());

    const std::string name = CachedVideoFileName(server.Url("/media/promo.mp4"));
    const fs::path want = controller->VideoCacheFolder() / name;
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(fs::path(paths[0]), want);
    EXPECT_EQ(ReadWhole(want), "MP4-BYTES");
    EXPECT_EQ(FilesUnder(data.path()), (std::vector<std::string>{"data/cross_promotion/" + name}));

    // The second ask is answered from the file at once, without the network.
    controller->GetVideo(server.Url("/media/promo.mp4"), record);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(fs::path(paths[1]), want);
    EXPECT_EQ(server.RequestCount(), 1);
    controller->GetVideo(server.Url("/media/promo.mp4"), nullptr);  // no callback: skipped
    EXPECT_EQ(server.RequestCount(), 1);
}

// The browser's way: the download is a fetch that answers later on the same thread; the
// result still reaches the callback on a frame, and a controller gone before the answer is safe.
TEST_F(CrossControllerTest, ADownloadThatDoesNotBlockIsHandedOverOnAFrame) {
    heptad::testing::LaterWebClient later;
    web.target = &later;
    std::vector<std::string> paths;
    controller->GetVideo("http://127.0.0.1:9/media/later.mp4", [&paths](const std::string& p) { paths.push_back(p); });
    ASSERT_EQ(later.pending.size(), 1u);
    EXPECT_EQ(later.pending.front().request.url, "http://127.0.0.1:9/media/later.mp4");
    h.Step(3);
    EXPECT_EQ(controller->PendingDownloads(), 1u);
    ASSERT_TRUE(later.Answer(200, "LATER-BYTES"));
    EXPECT_TRUE(paths.empty()) << "the answer is handed over on a frame, not in the fetch's callback";
    h.Step(2);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(ReadWhole(paths[0]), "LATER-BYTES");
    EXPECT_EQ(controller->PendingDownloads(), 0u);

    int calls = 0;
    controller->GetText("http://127.0.0.1:9/gone.txt", [&calls](const std::string&) { ++calls; });
    h.GetEngine().Destroy(controller->GetObject());
    h.Step(2);
    ASSERT_TRUE(later.Answer(200, "too late"));
    h.Step(2);
    EXPECT_EQ(calls, 0);
}

TEST_F(CrossControllerTest, AFailedVideoDownloadLeavesNoFileThatPassesForAVideo) {
    const std::string video(4000, 'v');
    struct Case {
        const char* what;
        HttpReply reply;
        std::size_t maxBytes;
        double timeout;
    };
    const Case cases[] = {
        {"missing", {404, "not found"}, 1u << 20, 5.0},
        {"server error with a body", {503, video}, 1u << 20, 5.0},
        {"oversized", {200, video}, 1000, 5.0},
        {"timed out", HttpReply{200, video, {}, 1500}, 1u << 20, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.Route("/clip.mp4", c.reply);
        controller->videoLimits.maxBytes = c.maxBytes;
        controller->videoLimits.timeoutSeconds = c.timeout;
        int calls = 0;
        controller->GetVideo(server.Url("/clip.mp4"), [&calls](const std::string&) { ++calls; });
        ASSERT_TRUE(Settle());
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(FilesUnder(data.path()), std::vector<std::string>{});
        EXPECT_TRUE(h.Log().Contains("video download failed"));
    }

    // So the next ask downloads afresh instead of taking a broken copy.
    server.Route("/clip.mp4", {200, video});
    controller->videoLimits = KorvanMobileAds::WebRequest{"", 5.0, 1u << 20};
    std::string path;
    controller->GetVideo(server.Url("/clip.mp4"), [&path](const std::string& p) { path = p; });
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ReadWhole(path), video);
}

// The game quits while the video of the day is still coming (a server that never stops
// sending, within the 60 s limit): the controller goes at once, its download cancelled,
// and no file is left that could pass for the video.
TEST_F(CrossControllerTest, QuittingDuringAnEndlessVideoDownloadDoesNotWaitForItsLimit) {
    server.Route("/clip.mp4", TrickleForever());
    int calls = 0;
    controller->GetVideo(server.Url("/clip.mp4"), [&calls](const std::string&) { ++calls; });
    ASSERT_TRUE(StepUntil([this] { return server.RequestCount() > 0; }));
    h.Step(5);
    const auto start = std::chrono::steady_clock::now();
    h.GetEngine().Destroy(controller->GetObject());
    h.Step(1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15))
        << "quitting waited for the video download's time limit";
    h.Step(3);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(FilesUnder(data.path()), std::vector<std::string>{});
}

TEST_F(CrossControllerTest, AVideoFromAStoppedServerLeavesNothing) {
    server.Stop();
    int calls = 0;
    controller->GetVideo(server.Url("/clip.mp4"), [&calls](const std::string&) { ++calls; });
    // The failed connection is reported like other failed downloads, so the pending count still
    // returns to 0 and the wait ends.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(FilesUnder(data.path()), std::vector<std::string>{});
}

TEST(CrossVideoFileName, IsAlwaysAPlainNameFromTheAddress) {
    // The query and fragment go before the last separator is looked for; the other way round,
    // clip.mp4?next=../../etc/passwd would end up as passwd. A backslash separates like a slash,
    // leading dots are dropped, and nothing left gives video. Percent signs become underscores and
    // are not decoded, so %2F cannot turn into a slash.
    const std::pair<const char*, const char*> cases[] = {
        {"http://cdn.example/media/promo.mp4", "promo.mp4"},
        {"../../x", "x"},
        {"/abs/y", "y"},
        {"a/b/../../c", "c"},
        {"", "video"},
        {"..", "video"},
        {".", "video"},
        {"http://cdn.example/media/", "video"},
        {"http://cdn.example/a/..", "video"},
        {"http://cdn.example/clip.mp4?next=../../etc/passwd", "clip.mp4"},
        {"http://cdn.example/clip.mp4#/../../x", "clip.mp4"},
        {"..\\..\\evil.mp4", "evil.mp4"},
        {"http://cdn.example/.hidden.mp4", "hidden.mp4"},
        {"http://cdn.example/sp ace%2F..%2Fx.mp4", "sp_ace_2F.._2Fx.mp4"},
    };
    for (const auto& [url, want] : cases) {
        const std::string name = CachedVideoFileName(url);
        // A hash of the whole address, then the plain piece.
        ASSERT_GT(name.size(), 17u) << url;
        // The first character that is no lowercase hex digit stands at 16, so the hash fills
        // exactly places 0 to 15 and the dash follows.
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 16u) << url;
        EXPECT_EQ(name.substr(16), std::string("-") + want) << url;
        // A name with a separator in it would lose its front part here, so equality shows that it
        // stays a single path element.
        EXPECT_EQ(fs::path(name).filename().string(), name) << url;
        EXPECT_NE(name.front(), '.') << url;
    }
}

TEST(CrossVideoFileName, DistinctAddressesGetDistinctNames) {
    // Host, path, query, fragment and a trailing slash are varied. The first five end in the same
    // plain piece, promo.mp4, so only the hash over the whole address keeps them apart.
    const char* addresses[] = {
        "http://a.example/x/promo.mp4",     "http://b.example/y/promo.mp4",     "http://a.example/x/promo.mp4?v=1",
        "http://a.example/x/promo.mp4?v=2", "http://a.example/x/promo.mp4#t=3", "http://a.example/x/promo.mp4/",
    };
    std::set<std::string> names;
    for (const char* url : addresses) {
        const std::string name = CachedVideoFileName(url);
        // The name must be repeatable, because a cached video is found again by computing its name
        // from the address.
        EXPECT_EQ(CachedVideoFileName(url), name) << "the same address, the same name";
        names.insert(name);
    }
    EXPECT_EQ(names.size(), std::size(addresses));
}

TEST_F(CrossControllerTest, TwoVideosWithTheSameFileNameAreCachedApart) {
    server.Route("/x/promo.mp4", {200, "OLD-PROMOTION"});
    server.Route("/y/promo.mp4", {200, "NEW-PROMOTION"});
    server.Route("/x/promo.mp4?v=2", {200, "NEWER-PROMOTION"});
    std::vector<std::string> paths;
    auto record = [&paths](const std::string& p) { paths.push_back(p); };
    controller->GetVideo(server.Url("/x/promo.mp4"), record);
    ASSERT_TRUE(Settle());
    controller->GetVideo(server.Url("/y/promo.mp4"), record);
    ASSERT_TRUE(Settle());
    controller->GetVideo(server.Url("/x/promo.mp4?v=2"), record);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(ReadWhole(paths[0]), "OLD-PROMOTION");
    EXPECT_EQ(ReadWhole(paths[1]), "NEW-PROMOTION");
    EXPECT_EQ(ReadWhole(paths[2]), "NEWER-PROMOTION");
    EXPECT_EQ(server.RequestCount(), 3);
    for (const std::string& p : paths) EXPECT_EQ(fs::path(p).parent_path(), controller->VideoCacheFolder()) << p;
}

TEST_F(CrossControllerTest, NoAddressWritesOutsideTheCacheFolder) {
    // This client accepts addresses that real HTTP could not fetch, such as ../../x, so each
    // non-empty one gets as far as being written to a file.
    web.target = &anyAddress;
    const char* addresses[] = {"../../x", "/abs/y", "a/b/../../c", "", "..", "http://h/a/..", "..\\..\\w"};
    std::vector<std::string> paths;
    for (const char* url : addresses) controller->GetVideo(url, [&paths](const std::string& p) { paths.push_back(p); });
    ASSERT_TRUE(Settle());

    // The empty address starts nothing; every other one gets its own file in the folder.
    std::vector<std::string> want;
    for (const char* url : addresses)
        if (*url) want.push_back("data/cross_promotion/" + CachedVideoFileName(url));
    // FilesUnder returns its list sorted, and the hashes at the front of the names put them in an
    // order unrelated to that of the addresses.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(FilesUnder(data.path()), want);
    const fs::path folder = controller->VideoCacheFolder();
    ASSERT_EQ(paths.size(), 6u);
    for (const std::string& p : paths) EXPECT_EQ(fs::path(p).parent_path(), folder) << p;
}

}  // namespace
