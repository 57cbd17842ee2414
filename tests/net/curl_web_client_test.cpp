// Downloads over libcurl against a server on loopback: the limits and failures the remote
// configuration and cross promotion rely on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "../support/loopback_http_server.h"
#include "platform/desktop/curl_web_client.h"

namespace {

using heptad::testing::HttpReply;
using heptad::testing::LoopbackHttpServer;
using KorvanMobileAds::WebRequest;
using Clock = std::chrono::steady_clock;

// Far below the downloads' 30 s limit, far above a slow machine's reaction to a cancel (libcurl
// looks at the flag about once a second while little arrives).
constexpr auto kWellBeforeTheLimit = std::chrono::seconds(15);

bool Saw(const LoopbackHttpServer& server, const std::string& path) {
    for (const std::string& r : server.Requests())
        if (r == path) return true;
    return false;
}

void WaitForRequest(const LoopbackHttpServer& server, const std::string& path) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!Saw(server, path) && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(Saw(server, path)) << "the download never reached the server";
}

// Each reply names its status, body and extra headers, and the cases run from a plain success to
// refusals and redirects. One client serves every request here, so a wait remembered from an
// earlier reply would show up in a later check.
TEST(CurlWebClient, AnswersStatusBodyAndRetryAfter) {
    LoopbackHttpServer server;
    server.Route("/ok", {200, "{\"a\":1}"});
    server.Route("/busy", HttpReply{429, "slow down", {{"Retry-After", "120"}}, 0});
    server.Route("/broken", {500, "oops"});
    platform::desktop::CurlWebClient client;

    auto ok = client.Get({server.Url("/ok")});
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.body, "{\"a\":1}");

    // A refusal is still a completed transfer: transportOk stays true while ok() is false, which
    // lets a caller tell a server that said no from one that was never reached.
    auto busy = client.Get({server.Url("/busy")});
    EXPECT_FALSE(busy.ok());
    EXPECT_TRUE(busy.transportOk);
    EXPECT_EQ(busy.status, 429);
    // This has to be an ASSERT, because the next check dereferences the optional.
    ASSERT_TRUE(busy.retryAfterSeconds.has_value());
    EXPECT_EQ(*busy.retryAfterSeconds, 120);

    // However long the server asks for, the wait handed on is at most a day; a value that
    // cannot be read is no value.
    server.Route("/forever", HttpReply{429, "", {{"Retry-After", "10000000000"}}, 0});
    server.Route("/far", HttpReply{429, "", {{"Retry-After", "Fri, 31 Dec 9999 23:59:59 GMT"}}, 0});
    server.Route("/garbled", HttpReply{429, "", {{"Retry-After", "soon"}}, 0});
    EXPECT_EQ(client.Get({server.Url("/forever")}).retryAfterSeconds, 86400);
    // The client measures this date against the real clock, so the year is chosen to lie more than
    // a day ahead whenever the test runs.
    EXPECT_EQ(client.Get({server.Url("/far")}).retryAfterSeconds, 86400);
    EXPECT_EQ(client.Get({server.Url("/garbled")}).retryAfterSeconds, std::nullopt);
    // Through a redirect, only the answer that ends the request counts.
    server.Route("/moved", HttpReply{302, "", {{"Location", "/busy"}, {"Retry-After", "5"}}, 0});
    server.Route("/moved-to-silent", HttpReply{302, "", {{"Location", "/silent"}, {"Retry-After", "5"}}, 0});
    server.Route("/silent", HttpReply{429, "", {}, 0});
    // /moved offers 5 and /busy offers 120, so 120 shows that the redirect was followed and its
    // own header dropped.
    EXPECT_EQ(client.Get({server.Url("/moved")}).retryAfterSeconds, 120);
    // The final reply carries no header, so the 5 seen on the way must not leak through.
    EXPECT_EQ(client.Get({server.Url("/moved-to-silent")}).retryAfterSeconds, std::nullopt);

    auto broken = client.Get({server.Url("/broken")});
    EXPECT_FALSE(broken.ok());
    EXPECT_EQ(broken.status, 500);
    // The transfer itself worked, so the error text is built from the status.
    EXPECT_EQ(broken.error, "HTTP status 500");

    auto missing = client.Get({server.Url("/nothing-here")});
    EXPECT_EQ(missing.status, 404);
}

TEST(CurlWebClient, LimitsAreFailuresNotTruncatedSuccesses) {
    LoopbackHttpServer server;
    server.Route("/big", {200, std::string(5000, 'x')});
    server.Route("/slow", HttpReply{200, "late", {}, 1500});
    platform::desktop::CurlWebClient client;

    // With 5000 bytes against a cap of 1000 the body must come back empty. Handing over the first
    // 1000 bytes would let a caller parse a cut-off document.
    WebRequest big{server.Url("/big")};
    big.maxBytes = 1000;
    auto tooBig = client.Get(big);
    EXPECT_FALSE(tooBig.ok());
    EXPECT_TRUE(tooBig.body.empty());
    EXPECT_NE(tooBig.error.find("larger than 1000"), std::string::npos) << tooBig.error;

    WebRequest slow{server.Url("/slow")};
    // The route holds its reply back well beyond this 0.3 s limit.
    slow.timeoutSeconds = 0.3;
    auto late = client.Get(slow);
    EXPECT_FALSE(late.ok());
    EXPECT_NE(late.error.find("timed out"), std::string::npos) << late.error;
}

TEST(CurlWebClient, RefusesOtherSchemesAndUnreachableHosts) {
    platform::desktop::CurlWebClient client;
    // The empty address goes through the same check and gets the same message as a foreign scheme.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "", "gopher://x"}) {
        auto r = client.Get({url});
        EXPECT_FALSE(r.ok()) << url;
        EXPECT_FALSE(r.transportOk) << url;
        EXPECT_EQ(r.error, "only http and https addresses can be downloaded") << url;
    }
    LoopbackHttpServer server;
    // The address is taken while the server runs and used after it stops, so it names a port that
    // was just given up.
    const std::string url = server.Url("/gone");
    server.Stop();
    auto r = client.Get({url, 1.0});
    EXPECT_FALSE(r.transportOk);
    EXPECT_FALSE(r.error.empty());
}

// A download that never ends (bytes keep coming, so no idle timeout) stops when its flag is
// set, as a failure, long before its time limit; a flag already set never reaches the server.
TEST(CurlWebClient, ACancelledDownloadStopsEarlyAsAFailure) {
    LoopbackHttpServer server;
    server.Route("/endless.mp4", heptad::testing::TrickleForever());
    platform::desktop::CurlWebClient client;

    WebRequest request{server.Url("/endless.mp4"), 30.0, 64u << 20};
    request.cancel = std::make_shared<std::atomic<bool>>(false);
    std::thread canceller([&] {
        WaitForRequest(server, "/endless.mp4");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // some of the body has come
        request.cancel->store(true);
    });
    const auto start = Clock::now();
    const auto r = client.Get(request);
    const auto took = Clock::now() - start;
    canceller.join();
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.error, "the download was cancelled");
    EXPECT_LT(took, kWellBeforeTheLimit) << "the cancelled download ran on toward its 30 s limit";

    WebRequest already{server.Url("/never-asked")};
    already.cancel = std::make_shared<std::atomic<bool>>(true);
    EXPECT_EQ(client.Get(already).error, "the download was cancelled");
    EXPECT_FALSE(Saw(server, "/never-asked"));
}

// A download given up (its owner goes, as the cross promotion's controller does when the game
// quits) stops instead of holding the destructor for its time limit; Cancel() ends it too.
TEST(BackgroundDownload, GivingUpAnEndlessDownloadReturnsBeforeItsLimit) {
    for (const bool explicitCancel : {false, true}) {
        SCOPED_TRACE(explicitCancel ? "Cancel()" : "destroyed");
        LoopbackHttpServer server;
        server.Route("/endless.mp4", heptad::testing::TrickleForever());
        platform::desktop::CurlWebClient client;
        auto download = std::make_unique<KorvanMobileAds::BackgroundDownload>(
            &client, WebRequest{server.Url("/endless.mp4"), 30.0, 64u << 20});
        const auto state = download->Shared();
        WaitForRequest(server, "/endless.mp4");
        const auto start = Clock::now();
        if (explicitCancel) {
            download->Cancel();
            while (!download->Done() && Clock::now() - start < std::chrono::seconds(40))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(download->Response().error, "the download was cancelled");
        }
        download.reset();
        EXPECT_LT(Clock::now() - start, kWellBeforeTheLimit) << "waited for the download's 30 s limit";
        EXPECT_TRUE(state->done.load());
        EXPECT_FALSE(state->response.ok());
    }
}

}  // namespace
