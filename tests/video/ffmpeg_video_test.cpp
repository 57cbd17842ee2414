// The FFmpeg video decoder against the IAB's sample video (H.264 with AAC sound). The sound goes
// to OpenAL Soft's loopback device, which plays only as far as a test mixes it: the sound's
// clock (the master) then moves exactly as the test says, however loaded the machine is, and
// every wait below is for a condition, with a generous limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/video_backend.h"
#include "platform/audio/openal_backend.h"
#include "platform/headless/harness.h"
#include "platform/video/ffmpeg_video.h"

namespace {

using platform::video::FfmpegVideoBackend;
using platform::video::FfmpegVideoStream;
using Status = engine::VideoStream::Status;

const bool kNullDriver = [] {
    setenv("ALSOFT_DRIVERS", "null", 1);
    unsetenv("HEPTAD_AUDIO");
    return true;
}();

const std::string kSample =
    std::string(HEPTAD_SOURCE_DIR) + "/tests/fixtures/video/VAST-4.0-Short-Intro-low-resolution.mp4";

// Polls until done() holds, for at most `limit` real seconds.
bool WaitFor(const std::function<bool()>& done, double limit = 30.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::unique_ptr<platform::audio::AudioOutput> LoopbackOutput() {
    platform::audio::AudioOutputOptions options;
    options.device = platform::audio::AudioDevice::kLoopback;
    options.prerenderAssetClips = false;
    options.honourEnvironment = false;
    return std::make_unique<platform::audio::AudioOutput>(options);
}

class VideoWithSound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kNullDriver);
        output = LoopbackOutput();
        if (!output->HasDevice()) GTEST_SKIP() << "OpenAL Soft has no loopback device here";
        backend = std::make_unique<FfmpegVideoBackend>(output.get());
        stream = backend->OpenFfmpeg(kSample);
        ASSERT_TRUE(WaitFor([&] { return stream->Poll() != Status::kOpening; })) << "the sample never opened";
        ASSERT_EQ(stream->Poll(), Status::kReady);
        ASSERT_TRUE(stream->HasSound());
    }
    void TearDown() override {
        stream.reset();
        backend.reset();
        output.reset();
    }

    // Hears `seconds` more of the video in steps of 20 ms, each step once the decoder has that
    // much sound queued (or has no more to give), polling the stream after each.
    void Hear(double seconds, const std::function<void()>& afterStep = nullptr) {
        const int steps = static_cast<int>(std::ceil(seconds / 0.02));
        for (int i = 0; i < steps; ++i) {
            WaitFor([&] { return stream->SoundQueued() >= 0.02 || stream->DecodedAll() || (stream->Poll(), false); },
                    2.0);
            const std::vector<std::int16_t> mix = output->RenderLoopback(882);
            for (std::int16_t v : mix) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
            stream->Poll();
            if (afterStep) afterStep();
        }
    }

    std::unique_ptr<platform::audio::AudioOutput> output;
    std::unique_ptr<FfmpegVideoBackend> backend;
    std::unique_ptr<FfmpegVideoStream> stream;
    int loudest = 0;
};

TEST_F(VideoWithSound, ReadsTheSampleAndShowsItsFirstPictureBeforePlaying) {
    EXPECT_GT(stream->Duration(), 5.0);
    EXPECT_LT(stream->Duration(), 120.0);
    EXPECT_GT(stream->VideoWidth(), 0);
    EXPECT_GT(stream->VideoHeight(), 0);
    const auto first = stream->Frame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, stream->VideoWidth());
    EXPECT_EQ(first->rgba.size(), static_cast<std::size_t>(first->width) * first->height * 4u);
    EXPECT_NEAR(stream->ShownPts(), 0.0, 0.1);
    EXPECT_DOUBLE_EQ(stream->Time(), 0.0);
}

// Pictures change as the sound is heard, their times only go forward, the sound is not silent,
// and the picture shown is the one due by the sound's clock.
TEST_F(VideoWithSound, PicturesFollowTheSoundsClock) {
    stream->Play();
    std::vector<std::uint64_t> versions;
    double lastPts = -1.0, worstLag = 0.0;
    Hear(3.0, [&] {
        const auto frame = stream->Frame();
        ASSERT_TRUE(frame);
        if (versions.empty() || versions.back() != frame->version) versions.push_back(frame->version);
        const double pts = stream->ShownPts();
        EXPECT_GE(pts, lastPts) << "a picture went back in time";
        lastPts = pts;
        // the picture due may still be decoding on a loaded machine: wait for it, then compare
        const double clock = stream->Clock();
        WaitFor([&] { return stream->Poll(), clock - stream->ShownPts() < 0.1; }, 5.0);
        EXPECT_LE(stream->ShownPts(), stream->Clock() + 1e-6) << "a picture shown before its time";
        worstLag = std::max(worstLag, stream->Clock() - stream->ShownPts());
    });
    EXPECT_GT(versions.size(), 30u) << "pictures did not change over three seconds";
    EXPECT_GT(loudest, 1000) << "the sound was silent";
    EXPECT_LT(worstLag, 0.1) << "pictures lagged the sound";
    EXPECT_NEAR(stream->Clock(), 3.0, 0.15);
    EXPECT_NEAR(stream->Time(), stream->Clock(), 1e-6);
}

TEST_F(VideoWithSound, PauseHoldsTheClockAndTheSound) {
    stream->Play();
    Hear(0.5);
    stream->Pause();
    const double held = stream->Clock();
    const auto picture = stream->Frame();
    Hear(0.04);  // the output fades a sound out over a few milliseconds rather than click
    loudest = 0;
    Hear(0.5);
    EXPECT_DOUBLE_EQ(stream->Clock(), held);
    EXPECT_EQ(stream->Frame(), picture);
    EXPECT_LE(loudest, 2) << "a paused video was heard";  // (the mixer's dither)
    stream->Play();
    Hear(0.5);
    EXPECT_NEAR(stream->Clock(), held + 0.5, 0.1);
}

TEST_F(VideoWithSound, MutedStillKeepsTime) {
    stream->SetMuted(true);
    stream->Play();
    Hear(1.0);
    EXPECT_LE(loudest, 2);  // (the mixer's dither)
    EXPECT_NEAR(stream->Clock(), 1.0, 0.1);
    EXPECT_TRUE(WaitFor([&] { return stream->Poll(), stream->ShownPts() > 0.8; }));
}

// Played through, the end is reported once and nothing more is shown; looping, each pass
// starts again from the first picture while the clock runs on.
TEST_F(VideoWithSound, EndIsReportedOnce) {
    const double duration = stream->Duration();
    stream->Play();
    int ends = 0;
    Hear(duration + 0.5, [&] { ends += stream->TakeLoopPoints(); });
    ASSERT_TRUE(WaitFor([&] { return stream->Poll(), ends += stream->TakeLoopPoints(), stream->Ended(); }, 10.0));
    const auto last = stream->Frame();
    Hear(0.5, [&] { ends += stream->TakeLoopPoints(); });
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(stream->Frame(), last);
}

TEST_F(VideoWithSound, LoopRestartsFromTheFirstPicture) {
    const double duration = stream->Duration();
    stream->SetLoop(true);
    stream->Play();
    int loops = 0;
    double lastPts = -1.0;
    Hear(duration + 1.0, [&] {
        loops += stream->TakeLoopPoints();
        EXPECT_GE(stream->ShownPts(), lastPts);
        lastPts = stream->ShownPts();
    });
    EXPECT_EQ(loops, 1);
    EXPECT_FALSE(stream->Ended());
    EXPECT_LT(stream->Time(), 1.5) << "the second pass did not start over";
    EXPECT_GT(stream->Clock(), duration);
    // the sound goes on into the second pass
    loudest = 0;
    Hear(1.0);
    EXPECT_GT(loudest, 1000);
}

// Without a sound device the pictures keep their own clock.
TEST(VideoWithoutSound, PlaysPausesAndEndsOnItsOwnClock) {
    FfmpegVideoBackend backend(nullptr);
    auto stream = backend.OpenFfmpeg(kSample);
    ASSERT_TRUE(WaitFor([&] { return stream->Poll() != Status::kOpening; }));
    ASSERT_EQ(stream->Poll(), Status::kReady);
    EXPECT_FALSE(stream->HasSound());
    stream->Play();
    ASSERT_TRUE(WaitFor([&] { return stream->Poll(), stream->ShownPts() > 0.3; }));
    stream->Pause();
    const double held = stream->Clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stream->Poll();
    EXPECT_DOUBLE_EQ(stream->Clock(), held);
    stream->Play();
    ASSERT_TRUE(WaitFor([&] { return stream->Poll(), stream->Clock() > held + 0.2; }));
}

// What must never play: each fails to open with one clear line, and nothing is shown.
TEST(VideoHostileInput, FailsWithOneLine) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("heptad-video-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    std::string truncated;
    {
        std::ifstream in(kSample, std::ios::binary);
        truncated.resize(40000);
        in.read(truncated.data(), static_cast<std::streamsize>(truncated.size()));
    }
    struct Case {
        const char* what;
        std::string address;
        const char* because;
    };
    const std::vector<Case> cases = {
        {"zero bytes", write("empty.mp4", ""), "the file is empty"},
        {"not a video", write("text.mp4", std::string(5000, 'x') + "not a video at all"), "not a video file"},
        {"a huge picture",
         write("huge.y4m", "YUV4MPEG2 W5000 H5000 F25:1 Ip A1:1 C420jpeg\nFRAME\n" + std::string(64, 'y')),
         "its picture is 5000 x 5000"},
        {"a web address", "http://127.0.0.1:9/promo.mp4", "only local files"},
        {"a file address", "file://" + kSample, "only local files"},
        {"no such file", (dir / "missing.mp4").string(), "no such file"},
        {"a folder", dir.string(), "no such file"},
        {"truncated before its index", write("cut.mp4", truncated), "cannot play"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::LogCapture log;
        FfmpegVideoBackend backend(nullptr);
        auto stream = backend.OpenFfmpeg(c.address);
        ASSERT_TRUE(WaitFor([&] { return stream->Poll() != Status::kOpening; }));
        if (std::string(c.what) == "truncated before its index" && stream->Poll() == Status::kReady) {
            // the sample keeps its index up front: a cut copy plays what it holds and ends
            stream->Play();
            EXPECT_TRUE(WaitFor([&] { return stream->Poll(), stream->Ended(); }));
            continue;
        }
        EXPECT_EQ(stream->Poll(), Status::kFailed);
        EXPECT_FALSE(stream->Frame());
        EXPECT_EQ(log.Count("Video: cannot play"), 1);
        EXPECT_TRUE(log.Contains(c.because)) << (log.Lines().empty() ? "" : log.Lines().back());
    }
    std::filesystem::remove_all(dir);
}

// The engine's player on the decoder: prepared with the video's length, its clock is the
// decoder's, the picture is there to draw; an address it cannot play invokes errorReceived.
TEST(VideoPlayerOnTheDecoder, PlaysAndFails) {
    engine::headless::Harness h;
    FfmpegVideoBackend backend(nullptr);
    engine::SetVideoBackend(&backend);
    engine::Object& o = h.GetEngine().CreateObject("video");
    auto& player = o.AddComponent<engine::VideoPlayer>();
    int prepared = 0, errors = 0;
    player.prepareCompleted.AddListener([&] { ++prepared; });
    player.errorReceived.AddListener([&] { ++errors; });
    player.url = kSample;
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return h.Step(), player.IsPlaying() && player.Time() > 0.2f; }));
    EXPECT_EQ(prepared, 1);
    EXPECT_GT(player.length, 5.f);
    EXPECT_TRUE(player.CurrentFrame());
    // hidden, it holds
    o.SetActive(false);
    h.Step();
    const float held = player.Time();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    h.Step();
    EXPECT_FLOAT_EQ(player.Time(), held);
    o.SetActive(true);
    player.Stop();
    EXPECT_FALSE(player.CurrentFrame());

    player.url = "http://127.0.0.1:9/promo.mp4";
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return h.Step(), errors == 1; }));
    h.Step(5);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(errors, 1);
    engine::SetVideoBackend(nullptr);
}

}  // namespace

namespace {

// The player's side of the seam, on a scripted stream: the end is reported once through
// loopPointReached, and a Play after the end opens the video again from its start.
class ScriptedBackend final : public engine::VideoBackend {
public:
    struct Script {
        double time = 0.0;
        int loopPoints = 0;
        bool ended = false;
    };
    class Stream final : public engine::VideoStream {
    public:
        explicit Stream(std::shared_ptr<Script> s) : s_(std::move(s)) {}
        Status Poll() override { return Status::kReady; }
        double Duration() const override { return 2.5; }
        void Play() override {}
        void Pause() override {}
        void SetMuted(bool) override {}
        void SetLoop(bool) override {}
        double Time() const override { return s_->time; }
        int TakeLoopPoints() override { return std::exchange(s_->loopPoints, 0); }
        bool Ended() const override { return s_->ended; }
        std::shared_ptr<const engine::Texture> Frame() const override { return nullptr; }
        void SetDrawSize(int, int) override {}

    private:
        std::shared_ptr<Script> s_;
    };
    std::shared_ptr<Script> last;
    int opens = 0;
    std::unique_ptr<engine::VideoStream> Open(const std::string&) override {
        ++opens;
        last = std::make_shared<Script>();
        return std::make_unique<Stream>(last);
    }
};

TEST(VideoPlayerOnTheDecoder, TheEndIsReportedOnceAndAReplayStartsOver) {
    engine::headless::Harness h;
    ScriptedBackend backend;
    engine::SetVideoBackend(&backend);
    auto& player = h.GetEngine().CreateObject("video").AddComponent<engine::VideoPlayer>();
    int ends = 0;
    player.loopPointReached.AddListener([&] { ++ends; });
    player.url = "/cache/ad.mp4";
    player.Play();
    h.Step();
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_FLOAT_EQ(player.length, 2.5f);
    backend.last->time = 1.25;
    h.Step();
    EXPECT_FLOAT_EQ(player.Time(), 1.25f);
    backend.last->ended = true;
    backend.last->loopPoints = 1;
    h.Step(3);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(player.IsPlaying());
    player.Play();
    h.Step();
    EXPECT_EQ(backend.opens, 2);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_FALSE(backend.last->ended);
    engine::SetVideoBackend(nullptr);
}

}  // namespace
