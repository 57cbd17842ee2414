// The service layer's background work without threads, as the browser runs it: a work queue
// pumped once a frame, downloads answered later on the same thread, and the configuration
// client built on both. The desktop's worker threads are covered by the hub and net suites.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ports/web_client.h"
#include "services/background_work.h"
#include "services/remote_config_client.h"
#include "tests/support/later_web_client.h"

namespace {

using heptad::testing::LaterWebClient;
using KorvanMobileAds::BackgroundDownload;
using KorvanMobileAds::FetchFailureReason;
using KorvanMobileAds::FetchTask;
using KorvanMobileAds::FramePump;
using KorvanMobileAds::LastFetchStatus;
using KorvanMobileAds::RemoteConfigClient;
using KorvanMobileAds::RemoteConfigSettings;
using KorvanMobileAds::WebRequest;
using KorvanMobileAds::WebResponse;
using KorvanMobileAds::WorkMode;
using KorvanMobileAds::WorkQueue;

// A pump runs the tasks that were queued when it began. Work posted by a running task waits for
// the next pump, so a task that keeps posting cannot hold up a frame.
TEST(FrameLoopWork, QueuedTasksRunInOrderOnThePumpAndWhatTheyPostWaitsForTheNextFrame) {
    WorkQueue queue(WorkMode::FrameLoop);
    std::vector<std::string> ran;
    queue.Post([&] { ran.push_back("a"); });
    queue.Post([&] {
        ran.push_back("b");
        // Posts to the queue while it is being pumped, which must neither disturb the running
        // batch nor join it.
        queue.Post([&] { ran.push_back("posted by b"); });
    });
    EXPECT_TRUE(ran.empty()) << "nothing runs before the frame pump";
    EXPECT_FALSE(queue.Idle());
    FramePump::Pump();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(queue.Idle()) << "the task b posted is still queued";
    FramePump::Pump();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "posted by b"}));
    EXPECT_TRUE(queue.Idle());
}

TEST(FrameLoopWork, AStoppedOrDestroyedQueueRunsNothingMore) {
    std::vector<int> ran;
    // The pump is shared by the whole process, so steps are compared with this starting count and
    // not with zero.
    const std::size_t before = FramePump::Steps();
    {
        WorkQueue queue(WorkMode::FrameLoop);
        EXPECT_EQ(FramePump::Steps(), before + 1);
        // Posted before the stop but not yet run: stopping drops waiting work and does not run it
        // first.
        queue.Post([&] { ran.push_back(1); });
        queue.Stop();
        // Posting to a stopped queue is accepted and has no effect.
        queue.Post([&] { ran.push_back(2); });
        FramePump::Pump();
        EXPECT_TRUE(ran.empty());

        // A task that stops its own queue: the rest of the batch is dropped.
        WorkQueue other(WorkMode::FrameLoop);
        // Stops the queue from inside its own batch. Task 3 has already run, while task 4 waits in
        // the same batch and must be skipped, which leaves just 3.
        other.Post([&] {
            ran.push_back(3);
            other.Stop();
        });
        other.Post([&] { ran.push_back(4); });
        FramePump::Pump();
        EXPECT_EQ(ran, std::vector<int>{3});
    }
    EXPECT_EQ(FramePump::Steps(), before) << "a queue takes its pump step with it";
    FramePump::Pump();  // nothing dangles
    EXPECT_EQ(ran, std::vector<int>{3});
}

TEST(FrameLoopWork, AStepRemovedByAnEarlierStepDoesNotRun) {
    int second = 0;
    // Captured by reference, because the first step has to exist before the second step's id is
    // known. The id is filled in before the pump reads it.
    FramePump::Id secondId = 0;
    const FramePump::Id first = FramePump::Add([&] { FramePump::Remove(secondId); });
    secondId = FramePump::Add([&] { ++second; });
    FramePump::Pump();
    EXPECT_EQ(second, 0);
    // The pump outlives the test, so the remaining step has to be removed; it captures a local
    // variable that is about to go.
    FramePump::Remove(first);
}

TEST(BackgroundDownloadTest, AClientThatDoesNotBlockIsStartedAndHandsOverWhenItAnswers) {
    LaterWebClient web;
    BackgroundDownload download(&web, WebRequest{"http://127.0.0.1:9/x", 1.0, 100});
    // The request goes out from the constructor, without waiting for a pump.
    ASSERT_EQ(web.pending.size(), 1u);
    EXPECT_EQ(web.pending.front().request.url, "http://127.0.0.1:9/x");
    EXPECT_FALSE(download.Done());
    ASSERT_TRUE(web.Answer(200, "body"));
    ASSERT_TRUE(download.Done());
    EXPECT_TRUE(download.Response().ok());
    EXPECT_EQ(download.Response().body, "body");
}

TEST(BackgroundDownloadTest, AnAnswerAfterTheDownloadHasGoneIsDroppedSafely) {
    LaterWebClient web;
    // Shared with the request, so that a late answer has somewhere to write after the download
    // object is gone.
    std::shared_ptr<const BackgroundDownload::State> state;
    {
        BackgroundDownload download(&web, WebRequest{"http://127.0.0.1:9/x"});
        state = download.Shared();
    }
    ASSERT_TRUE(web.Answer(200, "late"));
    // The answer was still delivered, into the state that this pointer keeps alive.
    EXPECT_TRUE(state->done.load());
}

TEST(BackgroundDownloadTest, NoClientIsAFailureAtOnce) {
    BackgroundDownload download(nullptr, WebRequest{"http://127.0.0.1:9/x"});
    // A missing client counts as an answer that failed, so callers waiting on Done do not wait
    // forever.
    ASSERT_TRUE(download.Done());
    EXPECT_FALSE(download.Response().ok());
    EXPECT_FALSE(download.Response().error.empty());
}

// The configuration client with no thread: its queue on the frame pump, its download
// answered later by a client that never blocks.
struct FrameLoopClientRig {
    // Declared before the client, and so destroyed after it, because the client works with a
    // pointer to it.
    LaterWebClient web;
    // A fixed time, fifty years of 365 days after the clock's epoch. Since it does not move during
    // a test, a throttle end can be compared exactly.
    std::chrono::system_clock::time_point now =
        std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 50);
    std::unique_ptr<RemoteConfigClient> client;

    FrameLoopClientRig() {
        RemoteConfigSettings s;
        s.url = "http://127.0.0.1:9/config";
        client = std::make_unique<RemoteConfigClient>(s, &web, WorkMode::FrameLoop);
        // The clock reads now through this, so the rig must stay at its address while the client
        // lives.
        client->SetClock([this] { return now; });
    }
};

TEST(FrameLoopConfigClient, EachAnswerEndsTheFetchAsTheBlockingClientWould) {
    struct Case {
        const char* name;
        long status;
        const char* body;
        std::optional<long> retryAfter;
        FetchTask::State state;
        LastFetchStatus last;
        // Compared only for rows that fail; the value in the successful row is a filler.
        FetchFailureReason reason;
    };
    const Case cases[] = {
        {"a JSON object",
         200,
         R"({"text": "a", "n": 3})",
         {},
         FetchTask::State::Completed,
         LastFetchStatus::Success,
         FetchFailureReason::Invalid},
        {"throttled with Retry-After", 429, "", 30, FetchTask::State::Faulted, LastFetchStatus::Failure,
         FetchFailureReason::Throttled},
        {"a server error",
         500,
         "oops",
         {},
         FetchTask::State::Faulted,
         LastFetchStatus::Failure,
         FetchFailureReason::Error},
        {"not JSON",
         200,
         "{not json",
         {},
         FetchTask::State::Faulted,
         LastFetchStatus::Failure,
         FetchFailureReason::Error},
        {"no response", 0, "", {}, FetchTask::State::Faulted, LastFetchStatus::Failure, FetchFailureReason::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row, so that a throttle or failure from one answer cannot affect the
        // next fetch.
        FrameLoopClientRig rig;
        int done = 0;
        auto task = rig.client->Fetch(std::chrono::seconds(0), [&](const FetchTask&) { ++done; });
        EXPECT_TRUE(rig.web.pending.empty()) << "the download starts on the pump, not in the caller";
        // Runs the queued fetch, which hands its request to the web client and returns without an
        // answer.
        FramePump::Pump();
        ASSERT_EQ(rig.web.pending.size(), 1u);
        EXPECT_FALSE(rig.client->Idle()) << "a fetch that is out keeps the client busy";
        EXPECT_EQ(done, 0);
        ASSERT_TRUE(rig.web.Answer(c.status, c.body, c.retryAfter));
        // The completion runs within Answer itself, with no further pump in between.
        EXPECT_EQ(done, 1);
        EXPECT_EQ(task->GetState(), c.state);
        const auto info = rig.client->Info();
        EXPECT_EQ(info.lastFetchStatus, c.last);
        if (c.last == LastFetchStatus::Failure) {
            EXPECT_EQ(info.lastFetchFailureReason, c.reason);
        }
        if (c.reason == FetchFailureReason::Throttled) {
            // The 30 seconds from the answer are added to the rig's clock, which gives the exact
            // end of the throttle.
            EXPECT_EQ(info.throttledEndTime, rig.now + std::chrono::seconds(30));
        }
        EXPECT_TRUE(rig.client->Idle());
    }
}

TEST(FrameLoopConfigClient, ValuesAreActivatedOnTheNextPump) {
    FrameLoopClientRig rig;
    rig.client->Fetch(std::chrono::seconds(0), nullptr);
    FramePump::Pump();
    ASSERT_TRUE(rig.web.Answer(200, R"({"text": "a"})"));
    bool activated = false;
    // Activation is queued as well, so the fetched value stays invisible until the pump below,
    // even though the answer has already arrived.
    rig.client->Activate([&](bool changed) { activated = changed; });
    EXPECT_FALSE(rig.client->GetValue("text").has_value());
    FramePump::Pump();
    EXPECT_TRUE(activated);
    EXPECT_EQ(rig.client->GetValue("text"), "a");
}

TEST(FrameLoopConfigClient, AnAnswerAfterShutdownRunsNoCompletion) {
    FrameLoopClientRig rig;
    int done = 0;
    rig.client->Fetch(std::chrono::seconds(0), [&](const FetchTask&) { ++done; });
    FramePump::Pump();
    ASSERT_EQ(rig.web.pending.size(), 1u);
    // Destroys the client while its download is still out; the web client keeps the pending
    // request and can answer it.
    rig.client.reset();
    ASSERT_TRUE(rig.web.Answer(200, R"({"text": "a"})"));
    // The answer finds no client to report to, so the caller's completion must not run.
    EXPECT_EQ(done, 0);
}

}  // namespace
