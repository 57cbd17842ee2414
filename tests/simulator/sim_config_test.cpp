// The simulator against a configuration server on loopback: the whole app from its first
// scene, the hub fetching the document over HTTP, the bot playing through the pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/loopback_http_server.h"

namespace {

using heptad::testing::LoopbackHttpServer;

#ifdef NDEBUG
constexpr int kRuns = 300;  // the full check in optimised builds
#else
constexpr int kRuns = 20;  // the sanitizer build plays a shorter one
#endif

struct SimResult {
    int exitCode = -1;
    nlohmann::json stats;
};

SimResult RunSim(const std::string& arguments) {
    const std::string command = std::string(HEPTAD_SIM_PATH) + " " + arguments + " 2>/dev/null";
    SimResult r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    std::string out;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe)) out += buffer.data();
    const int status = ::pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.stats = nlohmann::json::parse(out, nullptr, false);
    return r;
}

TEST(SimulatorWithConfigServer, AppliesTheServedDocumentAndShowsAds) {
    LoopbackHttpServer server;
    // The remote-configuration object: the advertising document under its key.
    const nlohmann::json document = {{"timeIntersitialDefault", 30}, {"firstTime", 1}, {"checkInternet", 0}};
    server.Route("/config", {200, nlohmann::json{{"mobile_ads_android", document.dump()}}.dump()});
    const SimResult r =
        RunSim("--runs " + std::to_string(kRuns) + " --seed 1 --lesson-played --config-url " + server.Url("/config"));
    ASSERT_EQ(r.exitCode, 0) << r.stats.dump();
    ASSERT_TRUE(r.stats.is_object());
    EXPECT_EQ(r.stats["runs"], kRuns);
    EXPECT_EQ(r.stats["configuration"], "remote");
    EXPECT_GT(r.stats["ads"]["shown"].get<int>(), 0);
    EXPECT_GT(r.stats["interstitials_shown"].get<int>(), 0);
    EXPECT_GE(server.RequestCount(), 1);
}

// VAST ads in the whole app: the configuration names the interstitial's tag, --vast-tag the
// rest; the bot skips the interstitial at its offset and watches the rewarded ad to its end.
TEST(SimulatorWithConfigServer, PlaysVastAdsFromTheConfigurationAndTheCommandLine) {
    LoopbackHttpServer server;
    const auto ad = [&](const std::string& skip) {
        return "<VAST version=\"4.2\"><Ad id=\"a\"><InLine><AdSystem>t</AdSystem><AdTitle>t</AdTitle>"
               "<Impression>" +
               server.Url("/impression") + "</Impression><Creatives><Creative><Linear" + skip +
               "><Duration>00:00:08</Duration><TrackingEvents><Tracking event=\"start\">" + server.Url("/start") +
               "</Tracking><Tracking event=\"complete\">" + server.Url("/complete") +
               "</Tracking></TrackingEvents><MediaFiles><MediaFile delivery=\"progressive\" type=\"video/mp4\" "
               "width=\"640\" height=\"360\">" +
               server.Url("/ad.mp4") + "</MediaFile></MediaFiles></Linear></Creative></Creatives></InLine></Ad></VAST>";
    };
    std::string mp4(
        "\0\0\0\x18"
        "ftypmp42",
        12);
    mp4.append(1024, '\0');
    server.Route("/interstitial", {200, ad(" skipoffset=\"00:00:02\"")});
    server.Route("/any", {200, ad("")});
    server.Route("/ad.mp4", {200, mp4});
    for (const char* ping : {"/impression", "/start", "/complete"}) server.Route(ping, {200, ""});
    const nlohmann::json document = {{"timeIntersitialDefault", 0},
                                     {"firstTime", 1},
                                     {"checkInternet", 0},
                                     {"vastInterstitialTag", server.Url("/interstitial")}};
    server.Route("/config", {200, nlohmann::json{{"mobile_ads_android", document.dump()}}.dump()});
    const SimResult r = RunSim("--runs " + std::to_string(kRuns) + " --seed 1 --lesson-played --config-url " +
                               server.Url("/config") + " --vast-tag " + server.Url("/any"));
    ASSERT_EQ(r.exitCode, 0) << r.stats.dump();
    ASSERT_TRUE(r.stats.contains("vast")) << r.stats.dump();
    const nlohmann::json& vast = r.stats["vast"];
    EXPECT_GT(vast["loaded"].get<int>(), 0);
    EXPECT_GT(vast["shown"].get<int>(), 0);
    EXPECT_EQ(vast["failed"].get<int>(), 0);
    EXPECT_GT(vast["bot_skipped"].get<int>() + vast["bot_watched"].get<int>(), 0);
    const std::vector<std::string> requests = server.Requests();
    const auto count = [&](const char* path) { return std::count(requests.begin(), requests.end(), path); };
    EXPECT_GT(count("/interstitial"), 0);  // the configuration's tag, once it applied
    EXPECT_GT(count("/impression"), 0);
    EXPECT_GT(count("/start"), 0) << vast.dump();
}

// A seed plays the same game with VAST ads every time, however the machine is loaded: the
// loads and pings run in real time beside the bot's much faster frames, so the bot waits for
// them; without that, whether an ad was ready (and so the whole game) and how many pings were
// dropped for piling up depended on the machine.
TEST(SimulatorWithConfigServer, AVastSummaryIsTheSameForTheSameSeed) {
    LoopbackHttpServer server;
    std::string tracking;
    for (const char* event : {"start", "firstQuartile", "midpoint", "thirdQuartile", "complete"}) {
        tracking +=
            std::string("<Tracking event=\"") + event + "\">" + server.Url(std::string("/") + event) + "</Tracking>";
        server.Route(std::string("/") + event, {200, ""});
    }
    server.Route("/impression", {200, ""});
    server.Route("/tag", {200,
                          "<VAST version=\"4.2\"><Ad id=\"a\"><InLine><AdSystem>t</AdSystem><AdTitle>t</AdTitle>"
                          "<Impression>" +
                              server.Url("/impression") +
                              "</Impression><Creatives><Creative><Linear skipoffset=\"00:00:02\"><Duration>"
                              "00:00:08</Duration><TrackingEvents>" +
                              tracking +
                              "</TrackingEvents><MediaFiles><MediaFile delivery=\"progressive\" "
                              "type=\"video/mp4\" width=\"640\" height=\"360\">" +
                              server.Url("/ad.mp4") +
                              "</MediaFile></MediaFiles></Linear></Creative></Creatives></InLine></Ad></VAST>"});
    std::string mp4(
        "\0\0\0\x18"
        "ftypmp42",
        12);
    mp4.append(1024, '\0');
    server.Route("/ad.mp4", {200, mp4});
    nlohmann::json first;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        SimResult r = RunSim("--runs 20 --seed 3 --lesson-played --vast-tag " + server.Url("/tag"));
        ASSERT_EQ(r.exitCode, 0) << r.stats.dump();
        ASSERT_TRUE(r.stats.contains("vast")) << r.stats.dump();
        EXPECT_GT(r.stats["vast"]["shown"].get<int>(), 0);
        EXPECT_EQ(r.stats["vast"]["pings_dropped"].get<int>(), 0) << r.stats["vast"].dump();
        r.stats.erase("wall_time_s");
        if (i == 0)
            first = r.stats;
        else
            EXPECT_EQ(r.stats, first) << "first: " << first.dump() << "\nnow:   " << r.stats.dump();
    }
}

TEST(SimulatorWithConfigServer, WithTheServerStoppedTheLocalDocumentIsApplied) {
    LoopbackHttpServer server;
    const std::string url = server.Url("/config");
    server.Stop();
    const SimResult r = RunSim("--runs " + std::to_string(kRuns) + " --seed 1 --lesson-played --config-url " + url);
    ASSERT_EQ(r.exitCode, 0) << r.stats.dump();
    ASSERT_TRUE(r.stats.is_object());
    EXPECT_EQ(r.stats["configuration"], "local");
    EXPECT_EQ(r.stats["runs"], kRuns);
}

}  // namespace
