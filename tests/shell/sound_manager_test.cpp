/*
 * Exercises the sound manager on simulated frame time: the stored on/off settings, the pool of
 * sources that effects share, and the music's cycle of pause, random draw and fade. Tests start
 * from a rig that builds and loads a small scene, then call the manager, step frames and read back
 * the pool, the preferences and the log. Effects and music use the same pool, whose first entry is
 * normally the template source, so several tests check who gets a source and when. Random choices
 * are predicted by a second generator with the rig's seed, which has to make the same draws in the
 * same order.
 */
#include "shell/sound_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/random.h"
#include "platform/headless/harness.h"

namespace {

using engine::AudioClip;
using engine::AudioSource;
using engine::headless::Harness;

constexpr float kFrame = Harness::kFrame;

AudioClip Clip(const char* name, float length) {
    AudioClip c;
    c.name = name;
    c.length = length;
    return c;
}

engine::headless::HarnessOptions Seeded(std::uint64_t seed) {
    engine::headless::HarnessOptions o;
    o.seed = seed;
    return o;
}

// A scene holding a manager with a template source under the same parent, three tracks and
// a click clip, the way the game scene wires it.
struct SoundRig {
    // The manager is given the addresses of the click clip and of the elements of the track list.
    // Both are declared before the harness, so they are destroyed after it, and the list must not
    // grow once the scene is built.
    AudioClip click = Clip("click", 0.1f);
    std::vector<AudioClip> tracks{Clip("track0", 8.f), Clip("track1", 9.f), Clip("track2", 10.f)};
    Harness h;
    AudioSource* origin = nullptr;
    SoundManager* manager = nullptr;

    explicit SoundRig(std::uint64_t seed = 1, const std::function<void(SoundManager&)>& configure = {})
        : h(Seeded(seed)) {
        h.GetEngine().RegisterScene(0, "sound", [&](engine::Engine& e) {
            engine::Object& root = e.CreateObject("Sound");
            engine::Object& sfx = e.CreateObject("Sfx", &root);
            origin = &sfx.AddComponent<AudioSource>();
            manager = &root.AddComponent<SoundManager>();
            manager->originAS = origin;
            manager->btnClickClip = &click;
            for (const AudioClip& t : tracks) manager->bgClips.push_back(&t);
            // Runs last in the scene build, so a test can undo the usual wiring before the manager
            // wakes: an emptied bgClips or a null originAS is what it sees from the start.
            if (configure) configure(*manager);
        });
        h.GetEngine().LoadScene(0);
    }

    double Now() const { return h.Time().time; }
    AudioSource* Bg() const { return manager->bgSource.get(); }
    int Playing() const {
        int n = 0;
        for (const auto& s : manager->asPool)
            if (s && s->IsPlaying()) ++n;
        return n;
    }
    // Steps one frame at a time until `done` holds; answers the game time that took.
    double StepUntil(const std::function<bool()>& done, double limit = 30.0) {
        // Reaching the limit ends the loop without failing, so an answer near the limit may mean
        // that the condition never held. It is tested before the first step, so one that already
        // holds answers 0.
        const double from = Now();
        while (!done() && Now() - from < limit) h.Step();
        return Now() - from;
    }
    bool Logged(const std::string& line) {
        const auto& lines = h.Log().Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Lines of the shape "<index>  <count>" that the music writes when it draws a track.
    int TrackLines() {
        int n = 0;
        for (const std::string& l : h.Log().Lines())
            for (int i = 0; i < static_cast<int>(tracks.size()); ++i)
                if (l == std::to_string(i) + "  " + std::to_string(tracks.size())) ++n;
        return n;
    }
};

// The draws the music makes, in its order: a pause, then a track index, per track change.
struct MusicDraws {
    float pause;
    int index;
};
std::vector<MusicDraws> ExpectedDraws(std::uint64_t seed, int changes, int tracks) {
    // A separate generator with the rig's seed repeats the engine's sequence. Pause and index have
    // to be taken alternately, as the music does, or the later values would shift. The index range
    // excludes its upper end, so 3 tracks give 0 to 2.
    engine::Random ref(seed);
    std::vector<MusicDraws> out;
    for (int i = 0; i < changes; ++i) {
        const float pause = ref.Range(2.f, 4.f);
        const int index = ref.Range(0, tracks);
        out.push_back({pause, index});
    }
    return out;
}

// ---------------------------------------------------------------- settings

TEST(SoundSettings, FreshInstallHasEverythingOnAndStorageIsInverted) {
    struct Case {
        const char* key;
        bool (SoundManager::*get)() const;
        void (SoundManager::*set)(bool);
        engine::CallbackList SoundManager::*notification;  // null: none is raised
    };
    const Case cases[] = {
        {"music", &SoundManager::music, &SoundManager::SetMusic, &SoundManager::musicOnOff},
        {"sfx", &SoundManager::sfx, &SoundManager::SetSfx, &SoundManager::sfxOnOff},
        {"vibration", &SoundManager::vibration, &SoundManager::SetVibration, &SoundManager::vibrationOnOff},
        {"notifi", &SoundManager::notifications, &SoundManager::SetNotifications, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SoundRig rig;
        SoundManager& m = *rig.manager;
        int raised = 0;
        // One counter listens to all three lists. Switching off and on again must bring it to
        // exactly 2, so an extra notification from an unrelated setting would show up as a higher
        // count.
        for (auto n : {&SoundManager::musicOnOff, &SoundManager::sfxOnOff, &SoundManager::vibrationOnOff})
            (m.*n).AddListener([&] { ++raised; });

        for (const Case& other : cases) EXPECT_TRUE((m.*other.get)()) << other.key;
        EXPECT_FALSE(rig.h.Prefs().HasKey(c.key));

        (m.*c.set)(false);
        EXPECT_FALSE((m.*c.get)());
        // The stored number means off: switching off writes 1 and switching on writes 0. The
        // fallback of -1 tells a missing key from either.
        EXPECT_EQ(rig.h.Prefs().GetInt(c.key, -1), 1);
        for (const Case& other : cases) {
            if (&other != &c) {
                EXPECT_TRUE((m.*other.get)()) << other.key;
            }
        }

        (m.*c.set)(true);
        EXPECT_TRUE((m.*c.get)());
        EXPECT_EQ(rig.h.Prefs().GetInt(c.key, -1), 0);
        EXPECT_EQ(raised, c.notification ? 2 : 0);

        // Only 0 (or no value) reads as on.
        rig.h.Prefs().SetInt(c.key, 2);
        EXPECT_FALSE((m.*c.get)());
    }
}

TEST(SoundSettings, NotificationsWithoutListenersAreSafe) {
    SoundRig rig;
    rig.manager->SetMusic(false);
    rig.manager->SetSfx(false);
    rig.manager->SetVibration(false);
    EXPECT_FALSE(rig.manager->music());
}

// ---------------------------------------------------------------- effects

TEST(SoundEffects, SwitchedOffEffectsAreRefusedButPlayingOnesFinish) {
    SoundRig rig;
    const AudioClip long_ = Clip("long", 1.f);
    AudioSource* before = rig.manager->PlaySfx(&long_, 0.f);
    ASSERT_NE(before, nullptr);

    rig.manager->SetSfx(false);
    EXPECT_EQ(rig.h.Prefs().GetInt("sfx", -1), 1);
    EXPECT_EQ(rig.manager->PlaySfx(&rig.click, 0.f), nullptr);
    rig.manager->PlayBtnClick();
    // The only pooled source is busy here, so an accepted effect would have needed a second one.
    // The size staying at 1 shows that all three refused calls stop before making a source.
    rig.manager->PlaySfxs({&rig.click, &rig.click});
    EXPECT_EQ(rig.manager->asPool.size(), 1u) << "a refused effect must not grow the pool";
    EXPECT_TRUE(before->IsPlaying());
    rig.h.StepSeconds(0.5f);
    EXPECT_TRUE(before->IsPlaying());
    EXPECT_EQ(before->clip, &long_);
}

TEST(SoundEffects, PoolGrowsOnlyWhenEverySourceIsBusyAndReusesFinishedOnes) {
    SoundRig rig;
    SoundManager& m = *rig.manager;
    // The lengths set the timeline: at 0.3 s only a is over, its second play and b are both over
    // by 0.6 s, and c holds its source until 1 s.
    const AudioClip a = Clip("a", 0.2f), b = Clip("b", 0.5f), c = Clip("c", 1.f);
    rig.origin->mute = true;  // a template setting the clones must carry

    AudioSource* s1 = m.PlaySfx(&a, 0.f);
    AudioSource* s2 = m.PlaySfx(&b, 0.f);
    AudioSource* s3 = m.PlaySfx(&c, 0.f);
    EXPECT_EQ(s1, rig.origin);
    ASSERT_NE(s2, nullptr);
    ASSERT_NE(s3, nullptr);
    EXPECT_NE(s2, s1);
    EXPECT_NE(s3, s2);
    ASSERT_EQ(m.asPool.size(), 3u);
    EXPECT_EQ(m.asPool[1].get(), s2);
    EXPECT_EQ(m.asPool[2].get(), s3);
    for (AudioSource* clone : {s2, s3}) {
        EXPECT_EQ(clone->GetObject().Parent(), rig.origin->GetObject().Parent());
        EXPECT_TRUE(clone->mute);
    }
    EXPECT_EQ(rig.Playing(), 3);

    rig.h.StepSeconds(0.3f);  // a has ended
    EXPECT_FALSE(s1->IsPlaying());
    EXPECT_EQ(m.PlaySfx(&a, 0.f), s1);

    rig.h.StepSeconds(0.3f);  // b and the second a have ended, c still plays
    EXPECT_EQ(m.PlaySfx(&a, 0.f), s1) << "the first free source in pool order";
    EXPECT_EQ(m.PlaySfx(&a, 0.f), s2);
    EXPECT_TRUE(s3->IsPlaying());
    // At 0.6 s the first two sources have just been given a again and c still has the third, so a
    // fourth is needed.
    AudioSource* s4 = m.PlaySfx(&a, 0.f);
    EXPECT_NE(s4, s3);
    EXPECT_EQ(m.asPool.size(), 4u);

    rig.h.StepSeconds(1.f);  // everything has ended; the pool never shrinks
    EXPECT_EQ(rig.Playing(), 0);
    EXPECT_EQ(m.asPool.size(), 4u);
    EXPECT_EQ(m.GetAudioSource(), s1);
}

TEST(SoundEffects, ReusedSourceIsResetForTheEffect) {
    SoundRig rig;
    // Leaves the source as an earlier user might: quiet, looping and 3 s in, past the end of the
    // 0.2 s clip. PlaySfx has to overwrite all of it, or the effect would be too quiet and never
    // end.
    rig.origin->volume = 0.25f;
    rig.origin->loop = true;
    rig.origin->SetPlayTime(3.f);
    const AudioClip a = Clip("a", 0.2f);
    AudioSource* s = rig.manager->PlaySfx(&a, 0.f);
    ASSERT_EQ(s, rig.origin);
    EXPECT_EQ(s->clip, &a);
    EXPECT_EQ(s->volume, 1.f);
    EXPECT_FALSE(s->loop);
    EXPECT_EQ(s->PlayTime(), 0.f);
    rig.h.StepSeconds(0.3f);
    EXPECT_FALSE(s->IsPlaying()) << "a one-shot effect must not loop";
}

TEST(SoundEffects, DelayedEffectStartsLaterAndKeepsItsSource) {
    SoundRig rig;
    const AudioClip a = Clip("a", 0.2f), b = Clip("b", 0.1f);
    AudioSource* delayed = rig.manager->PlaySfx(&a, 0.5f);
    ASSERT_NE(delayed, nullptr);
    // A delayed source counts as playing from the call on, so it is busy while it waits and other
    // effects must not get it. The play is counted once, at the call, and not again when the sound
    // starts.
    EXPECT_TRUE(delayed->InDelay());
    EXPECT_TRUE(delayed->IsPlaying());
    EXPECT_EQ(delayed->PlayCount(), 1u);

    AudioSource* meanwhile = rig.manager->PlaySfx(&b, 0.f);
    EXPECT_NE(meanwhile, delayed);
    rig.h.Step(29);  // 0.483 s: b has ended, a still waits
    EXPECT_FALSE(meanwhile->IsPlaying());
    EXPECT_TRUE(delayed->InDelay());
    EXPECT_EQ(delayed->PlayTime(), 0.f);
    EXPECT_NE(rig.manager->GetAudioSource(), delayed);
    EXPECT_EQ(rig.manager->PlaySfx(&b, 0.f), meanwhile);

    rig.h.Step(2);  // 0.517 s
    EXPECT_FALSE(delayed->InDelay());
    EXPECT_TRUE(delayed->IsPlaying());
    // 31 frames make 0.517 s, so one frame of the clip has played: 1/60 s, written here as 0.5/30.
    EXPECT_NEAR(delayed->PlayTime(), 0.5f / 30.f, 1e-3f);
    EXPECT_EQ(delayed->PlayCount(), 1u);

    const double more = rig.StepUntil([&] { return !delayed->IsPlaying(); });
    EXPECT_NEAR(more, 0.2 - 0.5 / 30.0, kFrame + 1e-4);
}

TEST(SoundEffects, GroupAndRandomPlayback) {
    SoundRig rig;
    SoundManager& m = *rig.manager;
    const AudioClip a = Clip("a", 1.f), b = Clip("b", 1.f), c = Clip("c", 1.f);

    m.PlaySfxs({&a, &b, &c});
    ASSERT_EQ(m.asPool.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(m.asPool[i]->IsPlaying());
        EXPECT_EQ(m.asPool[i]->clip, (std::vector<const AudioClip*>{&a, &b, &c})[i]);
    }

    rig.h.StepSeconds(1.1f);
    // Seed 1 is the rig's default, so this generator matches the engine's as long as nothing
    // before PlayRndSfx has drawn. The two expected clips are drawn in the order of the two calls.
    engine::Random ref(1);
    const std::vector<const AudioClip*> choice{&a, &b, &c};
    const AudioClip* expected = choice[static_cast<std::size_t>(ref.Range(0, 3))];
    m.PlayRndSfx(choice);
    EXPECT_EQ(m.asPool[0]->clip, expected);
    expected = choice[static_cast<std::size_t>(ref.Range(0, 3))];
    m.PlayRndSfxAtPosition({4.f, -2.f, 0.f}, choice);
    EXPECT_EQ(m.asPool[1]->clip, expected);
    EXPECT_EQ(rig.Playing(), 2);

    rig.h.StepSeconds(1.1f);
    m.PlayBtnClick();
    EXPECT_EQ(m.asPool[0]->clip, &rig.click);
    EXPECT_TRUE(m.asPool[0]->IsPlaying());
}

TEST(SoundEffects, MissingSceneDataIsLoggedNotFatal) {
    {
        SCOPED_TRACE("no template source");
        SoundRig rig(1, [](SoundManager& m) { m.originAS = nullptr; });
        EXPECT_TRUE(rig.h.Log().Contains("no template audio source"));
        const AudioClip a = Clip("a", 0.5f);
        AudioSource* s = rig.manager->PlaySfx(&a, 0.f);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->IsPlaying());
        EXPECT_EQ(rig.manager->asPool.size(), 1u);
    }
    {
        SCOPED_TRACE("no clip");
        SoundRig rig(1, [](SoundManager& m) { m.btnClickClip = nullptr; });
        rig.manager->PlayBtnClick();
        EXPECT_EQ(rig.manager->PlaySfx(nullptr, 0.f), nullptr);
        EXPECT_TRUE(rig.h.Log().Contains("no clip to play"));
        EXPECT_EQ(rig.manager->asPool.size(), 1u);
    }
    {
        SCOPED_TRACE("nothing to draw from");
        SoundRig rig;
        rig.manager->PlayRndSfx({});
        EXPECT_TRUE(rig.h.Log().Contains("no clips to draw"));
        EXPECT_EQ(rig.Playing(), 0);
    }
    {
        SCOPED_TRACE("pooled source destroyed by someone else");
        SoundRig rig;
        const AudioClip a = Clip("a", 1.f);
        rig.manager->PlaySfx(&a, 0.f);
        AudioSource* second = rig.manager->PlaySfx(&a, 0.f);
        rig.h.GetEngine().Destroy(second->GetObject());
        rig.h.Step();
        rig.h.StepSeconds(1.1f);
        // The template's clip is over after 1.1 s, so it is taken first. The next effect then has
        // to get past the destroyed entry and still come back with a live source.
        EXPECT_EQ(rig.manager->PlaySfx(&a, 0.f), rig.origin);
        AudioSource* fresh = rig.manager->PlaySfx(&a, 0.f);
        ASSERT_NE(fresh, nullptr);
        EXPECT_TRUE(fresh->IsPlaying());
    }
}

// ---------------------------------------------------------------- music

TEST(SoundMusic, SwitchingOnPausesThenFadesARandomTrackInAndLoopsIt) {
    for (std::uint64_t seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const MusicDraws draw = ExpectedDraws(seed, 1, 3)[0];
        SoundRig rig(seed);
        rig.h.Step(3);
        const double t0 = rig.Now();
        rig.manager->SetMusic(true);
        AudioSource* bg = rig.Bg();
        ASSERT_NE(bg, nullptr);
        EXPECT_EQ(bg, rig.origin);
        // The source is picked at once and its volume set to 0, but nothing plays until the pause
        // is over.
        EXPECT_EQ(bg->volume, 0.f);
        EXPECT_FALSE(bg->IsPlaying());

        rig.StepUntil([&] { return bg->IsPlaying(); });
        const double start = rig.Now();
        EXPECT_GE(start - t0, draw.pause - 1e-4);
        EXPECT_LT(start - t0, draw.pause + kFrame + 1e-4);
        EXPECT_TRUE(rig.Logged(std::to_string(draw.index) + "  3"));
        EXPECT_EQ(rig.TrackLines(), 1);
        EXPECT_EQ(bg->clip, &rig.tracks[static_cast<std::size_t>(draw.index)]);
        EXPECT_TRUE(bg->loop);

        for (double at : {0.5, 1.0, 2.0, 2.4}) {
            rig.StepUntil([&] { return rig.Now() - start >= at - 1e-6; });
            // The fade climbs to 0.5 in 2.5 s, which is 0.2 per second: at 2.0 s the level is 0.4,
            // at 2.4 s it is 0.48.
            EXPECT_NEAR(bg->volume, 0.2 * (rig.Now() - start), 1e-3) << "at " << at << " s";
        }
        rig.StepUntil([&] { return rig.Now() - start >= 2.5 + kFrame; });
        EXPECT_FLOAT_EQ(bg->volume, 0.5f);
        EXPECT_EQ(rig.h.GetEngine().RoutineCount(), 0u) << "the routine ends once faded in";

        rig.h.StepSeconds(25.f);  // several times the track's length
        EXPECT_TRUE(bg->IsPlaying());
        EXPECT_FLOAT_EQ(bg->volume, 0.5f);
        // Tracks last 8 to 10 s, so music that changed track at the end of one would have drawn
        // again by now.
        EXPECT_EQ(rig.TrackLines(), 1);
    }
}

TEST(SoundMusic, RestartFadesTheTrackOutPausesAndFadesANewDrawIn) {
    const std::uint64_t seed = 11;
    const std::vector<MusicDraws> draws = ExpectedDraws(seed, 2, 3);
    SoundRig rig(seed);
    rig.manager->SetMusic(true);
    // Long enough for the first cycle whatever was drawn: a pause of at most 4 s and a 2.5 s fade
    // make 6.5 s.
    rig.h.StepSeconds(8.f);
    AudioSource* bg = rig.Bg();
    ASSERT_NE(bg, nullptr);
    ASSERT_FLOAT_EQ(bg->volume, 0.5f);
    rig.h.Log().Clear();

    const double t0 = rig.Now();
    rig.manager->PlayBGMusics();
    for (double at : {1.0, 2.0, 4.0}) {
        rig.StepUntil([&] { return rig.Now() - t0 >= at - 1e-6; });
        // Fading out is half as fast as fading in: 0.5 at 0.1 per second takes 5 s, so at 4.0 s
        // the level is 0.1 and the track still plays.
        EXPECT_NEAR(bg->volume, 0.5 - 0.1 * (rig.Now() - t0), 1e-3) << "at " << at << " s";
        EXPECT_TRUE(bg->IsPlaying());
    }
    rig.StepUntil([&] { return !bg->IsPlaying(); });
    const double stopped = rig.Now();
    EXPECT_NEAR(stopped - t0, 5.0, 2 * kFrame);
    EXPECT_EQ(bg->volume, 0.f);
    EXPECT_EQ(rig.TrackLines(), 0);

    rig.StepUntil([&] { return bg->IsPlaying(); });
    EXPECT_GE(rig.Now() - stopped, draws[1].pause - 1e-4);
    EXPECT_LT(rig.Now() - stopped, draws[1].pause + kFrame + 1e-4);
    EXPECT_TRUE(rig.Logged(std::to_string(draws[1].index) + "  3"));
    EXPECT_EQ(rig.Bg(), bg) << "music keeps its source";
    EXPECT_EQ(bg->clip, &rig.tracks[static_cast<std::size_t>(draws[1].index)]);
    const double start = rig.Now();
    rig.h.StepSeconds(1.f);
    EXPECT_NEAR(bg->volume, 0.2 * (rig.Now() - start), 1e-3);
    rig.h.StepSeconds(2.f);
    EXPECT_FLOAT_EQ(bg->volume, 0.5f);
}

// Where the sound output ramps a fade itself (the browser), a fade asks for no frames: a loop
// sleeping as the engine tells it runs a handful through both fades, and the level at each
// of them is on the same line as when every frame steps it.
TEST(SoundMusic, ARampedFadeLetsTheLoopSleepAndKeepsItsLine) {
    // The switch is engine-wide, not part of the rig, so the destructor puts it back even when an
    // ASSERT leaves the test early. Being declared before the rig, it also stays on until the
    // harness is gone.
    struct RampedOutput {
        RampedOutput() { engine::SetAudioFadesRamped(true); }
        ~RampedOutput() { engine::SetAudioFadesRamped(false); }
    } ramped;
    SoundRig rig;
    engine::Engine& e = rig.h.GetEngine();
    int frames = 0;
    double worst = 0.0;  // the furthest the level strays from its line
    const auto sleepFor = [&](double seconds, const std::function<double(double)>& line) {
        const double end = rig.Now() + seconds;
        while (rig.Now() < end - 1e-6) {
            // Sleeps as long as the engine allows, cut short at the end of the span; while
            // something animates it goes frame by frame. A fade that kept the engine animating
            // would take about 180 frames for 3 s instead of the 6 allowed.
            const engine::IdleState idle = e.Idle();
            e.Frame(static_cast<float>(idle.animating ? kFrame : std::min(idle.wakeIn, end - rig.Now())));
            ++frames;
            if (line) worst = std::max(worst, std::fabs(rig.Bg()->volume - line(rig.Now())));
        }
    };
    rig.manager->SetMusic(true);
    AudioSource* bg = rig.Bg();
    ASSERT_NE(bg, nullptr);
    rig.StepUntil([&] { return bg->IsPlaying(); });
    const double start = rig.Now();
    frames = 0;
    sleepFor(3.0, [&](double t) { return std::min(0.5, 0.2 * (t - start)); });
    EXPECT_LE(frames, 6) << "the fade-in kept the loop awake";
    EXPECT_FLOAT_EQ(bg->volume, 0.5f);
    EXPECT_LT(worst, 1e-3);

    rig.manager->PlayBGMusics();
    const double out = rig.Now();
    frames = 0;
    worst = 0.0;
    // Stops 0.1 s short of the end of the 5 s fade, where the level is about 0.01 and the track
    // still plays; the extra 0.2 s below carries it past the end.
    sleepFor(4.9, [&](double t) { return std::max(0.0, 0.5 - 0.1 * (t - out)); });
    EXPECT_LE(frames, 8) << "the fade-out kept the loop awake";
    EXPECT_LT(worst, 1e-3);
    EXPECT_TRUE(bg->IsPlaying());
    sleepFor(0.2, {});
    EXPECT_FALSE(bg->IsPlaying()) << "the track stops once faded out";
    EXPECT_EQ(bg->volume, 0.f);
}

TEST(SoundMusic, RestartDuringThePauseOrFadeKeepsOneMusicRoutine) {
    SoundRig rig;
    rig.manager->SetMusic(true);
    rig.h.StepSeconds(1.f);
    rig.manager->PlayBGMusics();  // in the pause
    EXPECT_EQ(rig.h.GetEngine().RoutineCount(), 1u);
    rig.StepUntil([&] { return rig.Bg()->IsPlaying(); });
    rig.h.StepSeconds(1.f);
    rig.manager->SetMusic(true);  // in the fade-in
    EXPECT_EQ(rig.h.GetEngine().RoutineCount(), 1u);
    // Covers the restart at its longest: 5 s out, 4 s of pause and 2.5 s in make 11.5 s.
    rig.h.StepSeconds(12.f);
    // The first routine was replaced in its pause, before drawing, so it leaves no line. One line
    // comes from the track that started and one from the restart during its fade.
    EXPECT_EQ(rig.TrackLines(), 2);
    EXPECT_FLOAT_EQ(rig.Bg()->volume, 0.5f);
    EXPECT_EQ(rig.Playing(), 1);
}

TEST(SoundMusic, SwitchingOffSilencesMusicFromEveryState) {
    struct Case {
        const char* state;
        std::function<void(SoundRig&)> reach;
    };
    const auto looping = [](SoundRig& r) {
        r.manager->SetMusic(true);
        r.h.StepSeconds(8.f);
    };
    // The waits are chosen so that each state is reached whatever is drawn: 1.5 s is below the
    // shortest pause of 2 s, and 5.5 s is past the 5 s fade-out but before 7 s, the earliest start
    // of the next track.
    const Case cases[] = {
        {"pause before the first track",
         [](SoundRig& r) {
             r.manager->SetMusic(true);
             r.h.StepSeconds(1.5f);
         }},
        {"fading in",
         [](SoundRig& r) {
             r.manager->SetMusic(true);
             r.StepUntil([&] { return r.Bg()->IsPlaying(); });
             r.h.StepSeconds(1.f);
         }},
        {"looping", looping},
        {"fading out",
         [&](SoundRig& r) {
             looping(r);
             r.manager->PlayBGMusics();
             r.h.StepSeconds(2.f);
         }},
        {"pause between tracks",
         [&](SoundRig& r) {
             looping(r);
             r.manager->PlayBGMusics();
             r.h.StepSeconds(5.5f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SoundRig rig;
        c.reach(rig);
        ASSERT_NE(rig.Bg(), nullptr);
        const int linesBefore = rig.TrackLines();

        rig.manager->SetMusic(false);
        EXPECT_EQ(rig.Bg(), nullptr);
        EXPECT_EQ(rig.h.Prefs().GetInt("music", -1), 1);
        EXPECT_EQ(rig.Playing(), 0);
        // Outlasts any fade and pause that a leftover routine could still have ahead of it, so a
        // track it started would show here.
        rig.h.StepSeconds(12.f);
        EXPECT_EQ(rig.Playing(), 0);
        EXPECT_EQ(rig.TrackLines(), linesBefore) << "no track may be drawn while music is off";
        EXPECT_EQ(rig.h.GetEngine().RoutineCount(), 0u);
        rig.manager->PlayBGMusics();  // bindings calling it while off do nothing
        EXPECT_EQ(rig.Bg(), nullptr);

        // Back on: a fresh pause and a fade from silence, whatever volume the source was left at.
        rig.manager->SetMusic(true);
        ASSERT_NE(rig.Bg(), nullptr);
        EXPECT_EQ(rig.Bg()->volume, 0.f);
        const double waited = rig.StepUntil([&] { return rig.Bg()->IsPlaying(); });
        EXPECT_GE(waited, 2.0 - 1e-4);
        EXPECT_LE(waited, 4.0 + kFrame + 1e-4);
        EXPECT_LT(rig.Bg()->volume, 0.01f);
        rig.h.StepSeconds(2.6f);
        EXPECT_FLOAT_EQ(rig.Bg()->volume, 0.5f);
    }
}

TEST(SoundMusic, EffectMayBorrowTheMusicSourceDuringThePause) {
    SoundRig rig;
    rig.manager->SetMusic(true);
    AudioSource* bg = rig.Bg();
    ASSERT_NE(bg, nullptr);
    rig.h.StepSeconds(0.5f);

    const AudioClip a = Clip("a", 0.3f);
    // During the pause the music source is not playing, so it counts as free and the effect gets
    // it, with full volume and no looping. The music has to set its own volume and loop again when
    // the track starts.
    EXPECT_EQ(rig.manager->PlaySfx(&a, 0.f), bg);
    EXPECT_EQ(bg->volume, 1.f);
    EXPECT_FALSE(bg->loop);
    EXPECT_EQ(rig.manager->asPool.size(), 1u);

    // The effect itself makes the source play, so the condition also rules out its clip.
    rig.StepUntil([&] { return bg->IsPlaying() && bg->clip != &a; });
    EXPECT_EQ(rig.TrackLines(), 1);
    EXPECT_TRUE(bg->loop);
    EXPECT_LT(bg->volume, 0.01f) << "the track fades in from silence";
    EXPECT_NE(rig.manager->GetAudioSource(), bg) << "a playing track is never handed out";
}

TEST(SoundMusic, NoTracksMeansNoMusic) {
    SoundRig rig(1, [](SoundManager& m) { m.bgClips.clear(); });
    rig.manager->SetMusic(true);
    EXPECT_EQ(rig.h.GetEngine().RoutineCount(), 0u);
    EXPECT_EQ(rig.Bg(), nullptr);

    // A binding may still ask for music directly.
    rig.manager->PlayBGMusics();
    rig.h.StepSeconds(6.f);
    EXPECT_TRUE(rig.h.Log().Contains("no music tracks"));
    EXPECT_EQ(rig.Playing(), 0);
    EXPECT_EQ(rig.h.GetEngine().RoutineCount(), 0u);
}

TEST(SoundMusic, OutOfRangeMusicVolumeIsLoggedAndBounded) {
    struct Case {
        float maxVolume;
        float reached;
    };
    // A value in range is used as given, 3 is cut to 1 and -1 to 0, and a NaN falls back to 0.5.
    for (const Case& c : {Case{0.8f, 0.8f}, Case{3.f, 1.f}, Case{-1.f, 0.f}, Case{std::nanf(""), 0.5f}}) {
        SCOPED_TRACE("maxMusicVolume " + std::to_string(c.maxVolume));
        SoundRig rig(1, [&](SoundManager& m) { m.maxMusicVolume = c.maxVolume; });
        rig.manager->SetMusic(true);
        // Four seconds cover the longest pause; the other 5.1 s suffice for a climb to 1 at 0.2
        // per second.
        rig.h.StepSeconds(4.f + 5.1f);
        ASSERT_NE(rig.Bg(), nullptr);
        EXPECT_FLOAT_EQ(rig.Bg()->volume, c.reached);
        EXPECT_EQ(rig.h.GetEngine().RoutineCount(), 0u);
        // NaN is unequal to everything, so this expects the log message for it as well as for the
        // two cut values, and none for 0.8.
        EXPECT_EQ(rig.h.Log().Contains("maxMusicVolume"), c.maxVolume != c.reached);
    }
}

}  // namespace
