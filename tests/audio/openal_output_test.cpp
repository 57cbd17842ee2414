// The OpenAL output following the engine's audio sources. The tests use OpenAL Soft's
// loopback device (mixed only when a test asks, so nothing reaches a speaker and timing is
// exact) and its "null" driver for the default-device path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/media.h"
#include "engine/object.h"
#include "platform/audio/openal_backend.h"
#include "platform/audio/synth.h"
#include "platform/headless/harness.h"
#include "scenes/game_sounds.h"

namespace {

using platform::audio::AudioDevice;
using platform::audio::AudioOutput;
using platform::audio::AudioOutputOptions;

// OpenAL Soft picks its drivers once, on first use: the default device of this program is the
// silent "null" driver, whatever machine runs the tests.
const bool kNullDriver = [] {
    setenv("ALSOFT_DRIVERS", "null", 1);
    unsetenv("HEPTAD_AUDIO");
    return true;
}();

engine::AudioClip MakeClip(std::string name, float length) {
    engine::AudioClip clip;
    clip.name = std::move(name);
    clip.length = length;
    return clip;
}

double Rms(const std::vector<std::int16_t>& pcm) {
    double sum = 0.0;
    for (std::int16_t v : pcm) sum += static_cast<double>(v) * v;
    return pcm.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(pcm.size()));
}

// An engine with one speaker object, stepped at 60 frames a second with the output synced
// after every frame, as the desktop loop does.
class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kNullDriver);
        // Each test plays its own clips; rendering the whole asset store ahead is tested once.
        AudioOutputOptions options;
        options.device = AudioDevice::kLoopback;
        options.prerenderAssetClips = false;
        output = std::make_unique<AudioOutput>(options);
        if (!output->HasDevice()) GTEST_SKIP() << "OpenAL Soft has no loopback device here";
        speakerObject = &h.GetEngine().CreateObject("speaker");
        speaker = &speakerObject->AddComponent<engine::AudioSource>();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            h.Step();
            output->Sync(h.GetEngine());
        }
    }
    // A frame's worth of the mixed output (stereo at 44.1 kHz).
    std::vector<std::int16_t> Mixed(int frames = 735) { return output->RenderLoopback(frames); }

    engine::headless::Harness h;
    std::unique_ptr<AudioOutput> output;
    engine::Object* speakerObject = nullptr;
    engine::AudioSource* speaker = nullptr;
    engine::AudioClip match = MakeClip("match", 0.35f);
    engine::AudioClip explosion = MakeClip("explosion", 0.8f);
    engine::AudioClip music = MakeClip("music calm", 48.f);
};

TEST_F(OutputTest, APlayingSourceIsHeardAndFallsSilentWithTheEngineStop) {
    speaker->clip = &explosion;
    speaker->Play();
    Frames(1);
    const AudioOutput::VoiceState playing = output->Inspect(*speaker);
    EXPECT_TRUE(playing.assigned);
    EXPECT_TRUE(playing.playing);
    EXPECT_EQ(playing.clip, "explosion");
    EXPECT_GT(Rms(Mixed()), 100.0);

    // following the engine never moves the engine's own playback
    const float before = speaker->PlayTime();
    output->Sync(h.GetEngine());
    EXPECT_EQ(speaker->PlayTime(), before);
    EXPECT_TRUE(speaker->IsPlaying());

    speaker->Stop();
    Frames(1);
    EXPECT_FALSE(output->Inspect(*speaker).assigned);
    Mixed();                       // the mixer's last partial block
    EXPECT_LT(Rms(Mixed()), 2.0);  // the output's dither, no more
}

TEST_F(OutputTest, AClipThatRunsOutInTheEngineFreesItsVoiceForTheNextSound) {
    speaker->clip = &match;
    speaker->Play();
    Frames(1);
    ASSERT_TRUE(output->Inspect(*speaker).playing);
    Frames(30);  // 0.5 s: longer than the clip
    EXPECT_FALSE(speaker->IsPlaying());
    EXPECT_FALSE(output->Inspect(*speaker).assigned);

    auto& other = h.GetEngine().CreateObject("other").AddComponent<engine::AudioSource>();
    other.clip = &explosion;
    other.Play();
    Frames(1);
    EXPECT_TRUE(output->Inspect(other).playing);
    EXPECT_EQ(output->PoolSize(), 1u) << "the freed OpenAL source should be reused";
}

TEST_F(OutputTest, ADelayedStartIsSilentUntilTheEngineCountsItDown) {
    speaker->clip = &match;
    speaker->PlayDelayed(0.5f);
    Frames(20);  // a third of a second
    EXPECT_TRUE(speaker->InDelay());
    EXPECT_FALSE(output->Inspect(*speaker).assigned);
    Frames(15);
    ASSERT_FALSE(speaker->InDelay());
    EXPECT_TRUE(output->Inspect(*speaker).playing);
}

TEST_F(OutputTest, VolumeMutePitchAndLoopAreMirroredEveryFrame) {
    struct Case {
        float volume;
        bool mute;
        float pitch;
        bool loop;
        float gain, alPitch;
    };
    const Case cases[] = {
        {1.f, false, 1.f, false, 1.f, 1.f},     {0.25f, false, 1.5f, true, 0.25f, 1.5f},
        {0.8f, true, 1.f, false, 0.f, 1.f},   // muted: silent, still playing
        {3.f, false, 0.f, true, 1.f, 0.01f},  // out of range values are held in range
        {-1.f, false, -2.f, false, 0.f, 0.01f},
    };
    speaker->clip = &music;  // long enough to outlast every case
    speaker->Play();
    Frames(1);
    output->FinishPendingRenders();
    for (const Case& c : cases) {
        speaker->volume = c.volume;
        speaker->mute = c.mute;
        speaker->pitch = c.pitch;
        speaker->loop = c.loop;
        Frames(1);
        const AudioOutput::VoiceState v = output->Inspect(*speaker);
        SCOPED_TRACE("volume " + std::to_string(c.volume) + " pitch " + std::to_string(c.pitch));
        EXPECT_TRUE(v.playing);
        EXPECT_FLOAT_EQ(v.gain, c.gain);
        EXPECT_NEAR(v.pitch, c.alPitch, 1e-4);
        EXPECT_EQ(v.looping, c.loop);
    }
}

TEST_F(OutputTest, AnotherClipOnAReusedSourceRestartsIt) {
    speaker->clip = &explosion;
    speaker->Play();
    Frames(20);
    Mixed(20 * 735);
    ASSERT_GT(output->Inspect(*speaker).offsetSeconds, 0.2f);

    // the sound manager's way: new clip, position 0, Play
    speaker->clip = &match;
    speaker->SetPlayTime(0.f);
    speaker->Play();
    Frames(1);
    AudioOutput::VoiceState v = output->Inspect(*speaker);
    EXPECT_EQ(v.clip, "match");
    EXPECT_TRUE(v.playing);
    EXPECT_LT(v.offsetSeconds, 0.05f);

    // and the same clip played again from the top restarts too
    Frames(6);
    Mixed(6 * 735);
    speaker->Play();
    Frames(1);
    v = output->Inspect(*speaker);
    EXPECT_LT(v.offsetSeconds, 0.05f);
    EXPECT_EQ(output->PoolSize(), 1u);
}

TEST_F(OutputTest, DeactivatedAndDestroyedSourcesFallSilent) {
    speaker->clip = &explosion;
    speaker->loop = true;
    speaker->Play();
    Frames(1);
    ASSERT_TRUE(output->Inspect(*speaker).playing);
    speakerObject->SetActive(false);
    Frames(1);
    EXPECT_FALSE(output->Inspect(*speaker).assigned);
    speakerObject->SetActive(true);
    Frames(1);
    EXPECT_TRUE(output->Inspect(*speaker).playing);

    h.GetEngine().Destroy(*speakerObject);
    Frames(2);
    Mixed();
    EXPECT_LT(Rms(Mixed()), 2.0) << "a destroyed source's sound must stop";
}

TEST_F(OutputTest, MusicRendersAsideAndJoinsAtTheEnginesPosition) {
    speaker->clip = &music;
    speaker->loop = true;
    speaker->Play();
    Frames(1);
    output->FinishPendingRenders();
    Frames(1);
    const AudioOutput::VoiceState v = output->Inspect(*speaker);
    ASSERT_TRUE(v.playing);
    EXPECT_TRUE(v.looping);
    EXPECT_NEAR(v.offsetSeconds, speaker->PlayTime(), 0.1f);
    EXPECT_GT(Rms(Mixed()), 10.0);
}

TEST_F(OutputTest, EffectsOfTheAssetStoreAreRenderedAheadAndMusicOnlyWhenItPlays) {
    AudioOutputOptions options;
    options.device = AudioDevice::kLoopback;
    output = std::make_unique<AudioOutput>(options);
    const engine::AudioClip* effect = engine::GlobalAssets().AddClip(MakeClip("new high score", 1.6f));
    const engine::AudioClip* calm = engine::GlobalAssets().AddClip(MakeClip("music calm", 48.f));
    const engine::AudioClip* dusk = engine::GlobalAssets().AddClip(MakeClip("music dusk", 56.f));
    Frames(1);  // the output sees the new clips and renders the effects aside
    output->FinishPendingRenders();
    Frames(static_cast<int>(engine::GlobalAssets().Clips().size()) + 1);  // a clip's upload a frame
    EXPECT_EQ(output->PendingUploads(), 0u) << "the effects are in OpenAL before anything plays them";
    EXPECT_EQ(output->ReadyTracks(), 0u) << "no track is made before one plays";
    Frames(120);
    EXPECT_EQ(output->PendingRenders(), 0u);
    EXPECT_EQ(output->ReadyTracks(), 0u) << "music switched off (nothing plays it) is never made";

    speaker->clip = calm;
    speaker->loop = true;
    speaker->Play();
    Frames(1);
    output->FinishPendingRenders();
    Frames(1);
    EXPECT_TRUE(output->Inspect(*speaker).playing);
    EXPECT_EQ(output->ReadyTracks(), 1u);

    // The next track: the one before is stopped, so it is dropped as this one is asked for.
    speaker->Stop();
    Frames(1);
    speaker->clip = dusk;
    speaker->Play();
    Frames(1);
    output->FinishPendingRenders();
    Frames(1);
    EXPECT_TRUE(output->Inspect(*speaker).playing);
    EXPECT_EQ(output->Inspect(*speaker).clip, "music dusk");
    EXPECT_EQ(output->ReadyTracks(), 1u) << "only the track that plays is kept";

    // Two tracks heard at once both stay; the effect plays at once, rendered ahead.
    auto& other = h.GetEngine().CreateObject("other").AddComponent<engine::AudioSource>();
    other.clip = calm;
    other.loop = true;
    other.Play();
    Frames(1);
    output->FinishPendingRenders();
    Frames(1);
    EXPECT_TRUE(output->Inspect(other).playing);
    EXPECT_TRUE(output->Inspect(*speaker).playing) << "a track that is heard is never dropped";
    EXPECT_EQ(output->ReadyTracks(), 2u);
    other.Stop();
    other.clip = effect;
    other.loop = false;
    other.Play();
    Frames(1);
    EXPECT_TRUE(output->Inspect(other).playing);
}

// Without a render thread (the browser), clips are rendered in slices inside Sync, a little
// each frame: a track asked for by a source is made over many frames while the source counts
// on, and joins at the engine's play position once it is ready.
TEST_F(OutputTest, WithoutARenderThreadATrackIsRenderedInSlicesAndJoinsWhereTheEngineIs) {
    AudioOutputOptions options;
    options.device = AudioDevice::kLoopback;
    options.renderThread = false;
    options.sliceBudgetMs = 0.0;  // one slice a frame, whatever the machine's speed
    output = std::make_unique<AudioOutput>(options);
    const engine::AudioClip* stored = engine::GlobalAssets().AddClip(MakeClip("music bright", 52.f));
    Frames(1);
    output->FinishPendingRenders();  // the effects the store holds
    Frames(1);
    EXPECT_EQ(output->PendingRenders(), 0u) << "a track is not made before it plays";
    speaker->clip = stored;
    speaker->loop = true;
    speaker->Play();
    Frames(1);
    EXPECT_GT(output->PendingRenders(), 0u);
    Frames(10);
    EXPECT_GT(output->PendingRenders(), 0u) << "a track takes more than ten slices";
    EXPECT_FALSE(output->Inspect(*speaker).playing) << "not rendered yet: it joins once it is";
    int frames = 11;
    while (output->PendingRenders() > 0 && frames < 2000) {
        Frames(1);
        ++frames;
    }
    Frames(1);
    ASSERT_TRUE(output->Inspect(*speaker).playing);
    EXPECT_NEAR(output->Inspect(*speaker).offsetSeconds, speaker->PlayTime(), 0.05f) << "it joins where the engine is";
    EXPECT_GT(Rms(Mixed()), 10.0);
}

// The browser's way: the first frame reaches the screen before the audio context opens or any
// clip is made; from the next frame on the registered effects render ahead, and a sound asked
// for before its clip is ready is not dropped: its clip is rendered next and the sound joins
// at the engine's play position.
TEST_F(OutputTest, InTheBrowserNothingHappensBeforeTheFirstFrameAndAWaitingSoundIsRenderedNext) {
    AudioOutputOptions options;
    options.device = AudioDevice::kLoopback;
    options.renderThread = false;
    options.sliceBudgetMs = 0.0;  // one slice a frame, whatever the machine's speed
    options.startAfterFirstFrame = true;
    output = std::make_unique<AudioOutput>(options);
    EXPECT_FALSE(output->HasDevice()) << "the device must not open before the first frame";
    const engine::AudioClip* first = engine::GlobalAssets().AddClip(MakeClip("new high score", 1.6f));
    engine::GlobalAssets().AddClip(MakeClip("end game", 1.2f));
    engine::GlobalAssets().AddClip(MakeClip("music calm", 48.f));
    const engine::AudioClip* wanted = engine::GlobalAssets().AddClip(MakeClip("rocket", 0.6f));
    Frames(1);
    EXPECT_FALSE(output->HasDevice());
    EXPECT_EQ(output->PendingRenders(), 0u) << "nothing is rendered in the first frame";
    Frames(1);
    ASSERT_TRUE(output->HasDevice());
    EXPECT_GE(output->PendingRenders(), 2u);

    // The effects ahead of it in the queue take several slices; the one a sound waits for
    // does not wait for them.
    speaker->clip = wanted;
    speaker->Play();
    Frames(1);
    EXPECT_FALSE(output->Inspect(*speaker).playing) << "not rendered yet";
    int frames = 1;
    while (!output->Inspect(*speaker).playing && frames < 30 && speaker->IsPlaying()) {
        Frames(1);
        ++frames;
    }
    EXPECT_TRUE(output->Inspect(*speaker).playing) << "the waiting effect should be rendered next";
    EXPECT_LT(frames, 10);
    EXPECT_NEAR(output->Inspect(*speaker).offsetSeconds, speaker->PlayTime(), 0.05f) << "it joins where the engine is";
    EXPECT_GT(output->PendingRenders(), 0u) << "the effects it jumped are still being made";

    // Everything rendered ahead goes to OpenAL a clip a frame, before anything plays it.
    output->FinishPendingRenders();
    Frames(static_cast<int>(engine::GlobalAssets().Clips().size()) + 1);
    EXPECT_EQ(output->PendingUploads(), 0u);
    EXPECT_EQ(output->ReadyTracks(), 0u) << "the track was never asked for";
    auto& other = h.GetEngine().CreateObject("other").AddComponent<engine::AudioSource>();
    other.clip = first;
    other.Play();
    Frames(1);
    EXPECT_TRUE(output->Inspect(other).playing);
}

// What a player hears is what the full render of a clip gives: each of the game's clips,
// made the browser's way (in slices, a track only once a source plays it, effects ahead) and
// played through the output, is compared sample for sample with RenderClip's samples. The
// mix is the clip at one gain per channel; what is left over is the 16-bit output's rounding.
TEST_F(OutputTest, EveryGameClipSoundsAsItsFullRender) {
    const scenes::GameSounds& sounds = scenes::Sounds();
    std::vector<const engine::AudioClip*> clips = {
        sounds.click,   sounds.drag,      sounds.match,   sounds.collect, sounds.openBoosterPanel, sounds.rocket,
        sounds.diamond, sounds.explosion, sounds.endGame, sounds.finish,  sounds.newHighScore};
    clips.insert(clips.end(), sounds.music.begin(), sounds.music.end());
    AudioOutputOptions options;
    options.device = AudioDevice::kLoopback;
    options.renderThread = false;
    options.sliceBudgetMs = 0.0;
    output = std::make_unique<AudioOutput>(options);
    double level = -1.0;
    for (const engine::AudioClip* clip : clips) {
        SCOPED_TRACE(clip->name);
        const std::vector<std::int16_t> full = platform::audio::RenderClip(clip->name, clip->length);
        // Played until its samples are in, then once more from the top: that play is compared.
        speaker->clip = clip;
        speaker->loop = true;
        speaker->Play();
        for (int i = 0; i < 3000 && !output->Inspect(*speaker).playing; ++i) Frames(1);
        ASSERT_TRUE(output->Inspect(*speaker).playing);
        speaker->Stop();
        Frames(1);
        speaker->loop = false;
        speaker->Play();
        output->Sync(h.GetEngine());  // starts it at the engine's position, before a frame passes
        const AudioOutput::VoiceState v = output->Inspect(*speaker);
        ASSERT_TRUE(v.playing);
        const auto start = static_cast<std::size_t>(std::lround(v.offsetSeconds * platform::audio::kSynthSampleRate));
        ASSERT_LT(start, full.size());
        // The mixer delays what it plays by a few dozen samples: the comparison is aligned to
        // that (found where the clip's start matches best), and the mix runs on that far.
        constexpr std::size_t kMaxDelay = 128;
        const std::size_t n = full.size() - start;
        const std::vector<std::int16_t> mixed = Mixed(static_cast<int>(n + kMaxDelay));
        ASSERT_EQ(mixed.size(), (n + kMaxDelay) * 2);
        auto left = [&](std::size_t i) { return static_cast<double>(mixed[2 * i]); };
        std::size_t delay = 0;
        double best = -1.0;
        for (std::size_t d = 0; d <= kMaxDelay; ++d) {
            double c = 0.0;
            for (std::size_t i = 0; i < std::min<std::size_t>(n, 8820); ++i) c += full[start + i] * left(i + d);
            if (c > best) best = c, delay = d;
        }
        double xy = 0.0, xx = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            xy += full[start + i] * left(i + delay);
            xx += static_cast<double>(full[start + i]) * full[start + i];
        }
        ASSERT_GT(xx, 0.0);
        const double gain = xy / xx;
        // The same level for every clip (the centre pan's), so none is louder or softer.
        if (level < 0.0) level = gain;
        EXPECT_GT(gain, 0.4);
        EXPECT_NEAR(gain, level, 0.001);
        double worst = 0.0, errors = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t c = 0; c < 2; ++c) {
                const double d = mixed[2 * (i + delay) + c] - gain * full[start + i];
                worst = std::max(worst, std::fabs(d));
                errors += d * d;
            }
        }
        const double rmsError = std::sqrt(errors / static_cast<double>(2 * n));
        EXPECT_LE(worst, 2.0) << "at most two steps of 1/32768 from the full render";
        EXPECT_LT(rmsError, 0.75) << "what is left is the output's rounding, far below the signal";
        speaker->Stop();
        Frames(1);
    }
    EXPECT_LE(output->ReadyTracks(), 1u) << "one track kept at a time";
}

TEST_F(OutputTest, ManySoundsAtOnceEachGetTheirOwnVoice) {
    std::vector<engine::AudioSource*> sources;
    for (int i = 0; i < 6; ++i) {
        auto& s = h.GetEngine().CreateObject("sfx").AddComponent<engine::AudioSource>();
        s.clip = i % 2 ? &match : &explosion;
        s.Play();
        sources.push_back(&s);
    }
    Frames(1);
    for (engine::AudioSource* s : sources) EXPECT_TRUE(output->Inspect(*s).playing);
    EXPECT_EQ(output->PoolSize(), 6u);
}

TEST_F(OutputTest, AClipWithSamplesOfItsOwnPlaysThose) {
    engine::AudioClip tone = MakeClip("made elsewhere", 0.5f);
    tone.sampleRate = 22050;
    tone.samples.resize(11025);
    for (std::size_t i = 0; i < tone.samples.size(); ++i)
        tone.samples[i] = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * i / 22050.0));
    engine::LogCapture log;
    speaker->clip = &tone;
    speaker->Play();
    Frames(1);
    EXPECT_TRUE(output->Inspect(*speaker).playing);
    EXPECT_GT(Rms(Mixed()), 100.0);
    EXPECT_EQ(log.Count("Audio:"), 0) << "a clip that brings samples needs none made";
}

TEST(AudioOutputDevice, WithNoDeviceTheGameRunsSilentWithOneLogLine) {
    engine::headless::Harness h;
    engine::AudioClip clip = MakeClip("click", 0.08f);
    auto& source = h.GetEngine().CreateObject("speaker").AddComponent<engine::AudioSource>();
    struct Case {
        const char* name;
        AudioDevice device;
        bool switchedOff;
    };
    for (const Case& c : {Case{"asked for none", AudioDevice::kNone, false},
                          Case{"switched off by HEPTAD_AUDIO", AudioDevice::kDefault, true}}) {
        SCOPED_TRACE(c.name);
        if (c.switchedOff) setenv("HEPTAD_AUDIO", "off", 1);
        engine::LogCapture log;
        AudioOutputOptions options;
        options.device = c.device;
        AudioOutput output(options);
        unsetenv("HEPTAD_AUDIO");
        EXPECT_FALSE(output.HasDevice());
        for (int i = 0; i < 30; ++i) {
            if (i % 10 == 0) {
                source.clip = &clip;
                source.Play();
            }
            h.Step();
            output.Sync(h.GetEngine());
        }
        EXPECT_FALSE(output.Inspect(source).assigned);
        EXPECT_TRUE(output.RenderLoopback(100).empty());
        ASSERT_EQ(log.Count("Audio:"), 1);
        EXPECT_TRUE(log.Contains("the game runs silent"));
    }
}

TEST(AudioOutputDevice, TheDefaultDeviceFollowsTheEngine) {
    // OpenAL Soft's "null" driver: a real device that mixes in real time into nothing.
    engine::headless::Harness h;
    AudioOutput output;
    if (!output.HasDevice()) GTEST_SKIP() << "no OpenAL device, not even the null driver";
    EXPECT_TRUE(h.Log().Contains("Audio: playing through"));
    engine::AudioClip clip = MakeClip("explosion", 0.8f);
    auto& source = h.GetEngine().CreateObject("speaker").AddComponent<engine::AudioSource>();
    source.clip = &clip;
    source.Play();
    h.Step();
    output.Sync(h.GetEngine());
    EXPECT_TRUE(output.Inspect(source).playing);
    source.Stop();
    h.Step();
    output.Sync(h.GetEngine());
    EXPECT_FALSE(output.Inspect(source).assigned);
}

}  // namespace
