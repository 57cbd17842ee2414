// The remote-configuration client on its own, against a server on loopback: what the server
// says about throttling is kept, cached values spare a request only when the caller allows,
// and values are read only once activated.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "../support/loopback_http_server.h"
#include "engine/log.h"
#include "engine/text_resources.h"
#include "platform/desktop/curl_web_client.h"
#include "services/file_data.h"
#include "services/remote_config_client.h"

namespace {

using heptad::testing::HttpReply;
using heptad::testing::LoopbackHttpServer;
using KorvanMobileAds::FetchFailureReason;
using KorvanMobileAds::FetchTask;
using KorvanMobileAds::FileData;
using KorvanMobileAds::LastFetchStatus;
using KorvanMobileAds::RemoteConfigClient;
using KorvanMobileAds::RemoteConfigSettings;
using std::chrono::seconds;
using std::chrono::system_clock;

// Runs one fetch to its end and answers how it ended.
FetchTask::State FetchNow(RemoteConfigClient& client, seconds cacheExpiration) {
    // The fetch ends in a callback, so this flag carries the end across to the waiting thread; it
    // is atomic because the callback may run on the client's worker.
    std::atomic<bool> done{false};
    auto task = client.Fetch(cacheExpiration, [&](const FetchTask&) { done.store(true); });
    // Five seconds exceeds the two-second request timeout ClientRig sets, so a request that times
    // out still ends in a state the caller can compare.
    const auto deadline = std::chrono::steady_clock::now() + seconds(5);
    while (!done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // EXPECT rather than ASSERT: GoogleTest's fatal assertions need a function returning void, and
    // this one returns the state.
    EXPECT_TRUE(done.load());
    return task->GetState();
}

// Blocks until the activation callback has run, so a GetValue that follows reads the activated
// values. The bool handed to the callback is dropped: only the end of the activation counts here.
void ActivateNow(RemoteConfigClient& client) {
    std::atomic<bool> done{false};
    client.Activate([&](bool) { done.store(true); });
    while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A client wired to a loopback server and to a clock the test moves by hand. The client keeps
// pointers to `curl` and, through its clock, to the rig itself, so it is declared last and must go
// first.
struct ClientRig {
    LoopbackHttpServer server;
    platform::desktop::CurlWebClient curl;
    // 438,000 hours past the clock's epoch, and it stands still unless a test adds to it. Waits of
    // a day cost no real time, and end times can be compared exactly.
    system_clock::time_point now = system_clock::time_point{} + std::chrono::hours(24 * 365 * 50);
    std::unique_ptr<RemoteConfigClient> client;

    ClientRig() {
        RemoteConfigSettings s;
        s.url = server.Url("/config");
        s.timeoutSeconds = 2.0;
        client = std::make_unique<RemoteConfigClient>(s, &curl);
        // Read on the worker only while the test thread waits for it.
        client->SetClock([this] { return now; });
    }
    // The client goes while the server, the web client and `now` are all still alive, since its
    // worker may use them up to that moment.
    ~ClientRig() { client.reset(); }
};

TEST(RemoteConfigClient, KeepsToTheThrottlingPeriodTheServerAsksFor) {
    ClientRig rig;
    rig.server.Route("/config", HttpReply{429, "", {{"Retry-After", "90"}}, 0});
    EXPECT_EQ(FetchNow(*rig.client, seconds(0)), FetchTask::State::Faulted);
    auto info = rig.client->Info();
    EXPECT_EQ(info.lastFetchStatus, LastFetchStatus::Failure);
    EXPECT_EQ(info.lastFetchFailureReason, FetchFailureReason::Throttled);
    // Exact equality holds because the rig's clock did not move during the fetch.
    EXPECT_EQ(info.throttledEndTime, rig.now + seconds(90));

    // Within the period the server is not asked again, even for current values.
    rig.server.Route("/config", {200, R"({"mobile_ads_android": "{}"})"});
    // One second short of the 90. The route now answers 200, so a Faulted result can only come
    // from the client's own refusal, and the request count staying at 1 confirms it.
    rig.now += seconds(89);
    EXPECT_EQ(FetchNow(*rig.client, seconds(0)), FetchTask::State::Faulted);
    EXPECT_EQ(rig.client->Info().lastFetchFailureReason, FetchFailureReason::Throttled);
    EXPECT_EQ(rig.server.RequestCount(), 1);

    // 89 + 2 = 91 seconds, past the end of the period, so the second request goes out.
    rig.now += seconds(2);
    EXPECT_EQ(FetchNow(*rig.client, seconds(0)), FetchTask::State::Completed);
    EXPECT_EQ(rig.client->Info().lastFetchStatus, LastFetchStatus::Success);
    EXPECT_EQ(rig.server.RequestCount(), 2);
}

TEST(RemoteConfigClient, AThrottlingPeriodIsAtMostADayAndAnUnreadableOneIsTheDefault) {
    struct Case {
        const char* retryAfter;
        // The period the client must end up keeping, whatever the header said.
        seconds wait;
    };
    // The cap is 86400 seconds: 86401 is one over and is cut to it. Text and negative numbers fall
    // back to 60. On a clock counting nanoseconds in 64 bits, 10000000000 seconds would be 1e19,
    // above the limit of about 9.22e18.
    const Case cases[] = {
        // Seconds past what the clock holds: the end must not wrap into the past.
        {"10000000000", seconds(86400)},
        {"86401", seconds(86400)},
        {"soon", seconds(60)},
        {"-30", seconds(60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.retryAfter);
        // A new rig for each case, so no throttling carries over and the request count starts from
        // zero.
        ClientRig rig;
        rig.server.Route("/config", HttpReply{429, "", {{"Retry-After", c.retryAfter}}, 0});
        EXPECT_EQ(FetchNow(*rig.client, seconds(0)), FetchTask::State::Faulted);
        EXPECT_EQ(rig.client->Info().lastFetchFailureReason, FetchFailureReason::Throttled);
        EXPECT_EQ(rig.client->Info().throttledEndTime, rig.now + c.wait);

        // The server is left alone until the period is over.
        rig.server.Route("/config", {200, R"({"mobile_ads_android": "{}"})"});
        // Probes both sides of the boundary: for a wait of 60, 59 seconds still refuses and 60
        // fetches. The period is therefore over at throttledEndTime itself, not after it.
        rig.now += c.wait - seconds(1);
        EXPECT_EQ(FetchNow(*rig.client, seconds(0)), FetchTask::State::Faulted);
        EXPECT_EQ(rig.server.RequestCount(), 1);
        rig.now += seconds(1);
        EXPECT_EQ(FetchNow(*rig.client, seconds(0)), FetchTask::State::Completed);
        EXPECT_EQ(rig.server.RequestCount(), 2);
    }
}

TEST(RemoteConfigClient, ValuesAreReadAfterActivationAndCachedOnlyWhenAllowed) {
    ClientRig rig;
    // One member of each kind: an object, a string, a number and a null.
    rig.server.Route("/config",
                     {200, R"({"mobile_ads_android": {"checkInternet": 1}, "text": "a", "n": 3, "gone": null})"});
    ASSERT_EQ(FetchNow(*rig.client, seconds(0)), FetchTask::State::Completed);
    EXPECT_FALSE(rig.client->GetValue("text").has_value()) << "fetched, not yet active";
    ActivateNow(*rig.client);
    // A string comes back without its quotes and a number as its text.
    EXPECT_EQ(rig.client->GetValue("text"), "a");
    EXPECT_EQ(rig.client->GetValue("n"), "3");
    // The object is written out again as compact JSON: the space the server sent after the colon
    // is gone.
    EXPECT_EQ(rig.client->GetValue("mobile_ads_android"), R"({"checkInternet":1})");
    // A null member reads just like one that was never sent.
    EXPECT_FALSE(rig.client->GetValue("gone").has_value());
    EXPECT_FALSE(rig.client->GetValue("absent").has_value());

    // The values are now 30 seconds old, well under the 3600 allowed next, so that fetch completes
    // without a request.
    rig.now += seconds(30);
    EXPECT_EQ(FetchNow(*rig.client, seconds(3600)), FetchTask::State::Completed);
    EXPECT_EQ(rig.server.RequestCount(), 1) << "values younger than the expiration are used as they are";
    EXPECT_EQ(FetchNow(*rig.client, seconds(0)), FetchTask::State::Completed);
    EXPECT_EQ(rig.server.RequestCount(), 2) << "an expiration of 0 always asks";
}

// The events file is appended to only as a regular file of its own: a link is not written
// through (to wherever it points), a FIFO does not hang the game; either is moved aside.
TEST(RemoteConfigClient, EventsGoOnlyIntoARegularFileOfTheirOwn) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running side by side out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("heptad-events-" + std::to_string(::getpid()));
    const fs::path target = folder / "elsewhere.txt";
    const fs::path events = folder / KorvanMobileAds::kAnalyticsEventsFileName;
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"symbolic link", [&] { fs::create_symlink(target, events); }},
        {"FIFO with a reader", [&] { ASSERT_EQ(::mkfifo(events.c_str(), 0644), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case, or an interrupted run, left behind; creating the link or
        // FIFO fails if the name is taken.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the link to it is made.
        std::ofstream(target) << "kept\n";
        c.make();
        // A reader keeps the old code's open from failing at once: it wrote into the FIFO.
        const int reader = ::open(events.c_str(), O_RDONLY | O_NONBLOCK);
        engine::LogCapture log;
        {
            // No web client is needed, as only an event is logged. The scope ends the client
            // before the file is read.
            RemoteConfigSettings settings;
            settings.dataFolder = folder;
            RemoteConfigClient client(settings, nullptr);
            client.LogEvent("cross_promotion");
        }
        // The open also succeeds through the symbolic link, so there is usually a descriptor to
        // close in both cases.
        if (reader >= 0) ::close(reader);
        EXPECT_TRUE(log.Contains("was not a regular file; moved it to " + events.string() + ".corrupt-"));
        // symlink_status looks at the name itself. Following the link would find elsewhere.txt, a
        // regular file, and pass wrongly.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(events)));
        std::ifstream in(events);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("\"event\":\"cross_promotion\""), std::string::npos) << text.str();
        std::ifstream kept(target);
        std::stringstream keptText;
        keptText << kept.rdbuf();
        // An event appended through the link would show up here after the original line.
        EXPECT_EQ(keptText.str(), "kept\n");
    }
    fs::remove_all(folder);
}

TEST(FileData, ReadsMembersByNameAndRefusesWrongTypes) {
    struct Case {
        const char* document;
        bool loads;
        int gap;  // timeIntersitialDefault when it loads
    };
    // A missing gap reads as 0, and a whole number written as 30.0 is accepted. 2147483647 is the
    // largest 32-bit int; one more is refused, not wrapped. One member of the wrong type refuses
    // the whole document, as does a top level that is not an object or text after its end.
    const Case cases[] = {
        {R"({})", true, 0},
        {R"({"timeIntersitialDefault": 30.0})", true, 30},
        {R"({"timeIntersitialDefault": -5, "TimeIntersitialDefault": 9})", true, -5},  // names are case-sensitive
        {R"({"timeIntersitialDefault": 2147483647})", true, 2147483647},
        {R"({"timeIntersitialDefault": 2147483648})", false, 0},
        {R"({"timeIntersitialDefault": 1e12})", false, 0},
        {R"({"timeIntersitialDefault": true})", false, 0},
        {R"({"timeIntersitialDefault": null})", false, 0},
        {R"({"iconUrl": 5})", false, 0},
        {R"({"countries": {"code": "VN"}})", false, 0},
        {R"({"countries": [{"code": 1}]})", false, 0},
        {R"({"countries": ["VN"]})", false, 0},
        {R"("text")", false, 0},
        {R"()", false, 0},
        {R"({"a": 1} trailing)", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        // Fresh for each case, since the last check relies on it staying empty when the document
        // loads.
        std::string error;
        const auto doc = FileData::Parse(c.document, error);
        EXPECT_EQ(doc.has_value(), c.loads);
        if (doc) {
            // Compared only for documents that load; the 0 in the refused rows is a filler.
            EXPECT_EQ(doc->interstitialGapSeconds, c.gap);
        }
        EXPECT_EQ(error.empty(), c.loads) << error;
    }
}

TEST(TextResources, ShipTheLocalConfigurationAsAReadableDocument) {
    // Resources go by their bare name: the same name with .json added finds nothing, as checked at
    // the end.
    const auto text = engine::LoadTextResource("jsonData");
    ASSERT_TRUE(text.has_value());
    std::string error;
    const auto doc = FileData::Parse(*text, error);
    ASSERT_TRUE(doc.has_value()) << error;
    // The app's own fallback: a gap, no connectivity gate, no cross promotion.
    EXPECT_GT(doc->interstitialGapSeconds, 0);
    EXPECT_NE(doc->checkInternet, 1);
    EXPECT_EQ(doc->enableCrossPromotion, 0);
    EXPECT_FALSE(engine::LoadTextResource("jsonData.json").has_value());
    EXPECT_FALSE(engine::LoadTextResource("").has_value());
    EXPECT_FALSE(engine::LoadTextResource("missing").has_value());
}

}  // namespace
