// The simulator against a configuration server on loopback: the whole app from its first
// scene, the hub fetching the document over HTTP, the bot playing through the pointer.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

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
