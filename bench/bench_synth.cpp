// Synthesis time of the game's clips, and what the first play of each costs the frame that
// plays it. The sound output renders every registered clip ahead, at start-up, on its
// background renderer; the sum of every clip is what that renderer works through, and the
// longest slice is what a frame of the browser build (no threads) can be held up by.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/media.h"
#include "engine/object.h"
#include "platform/audio/openal_backend.h"
#include "platform/audio/synth.h"
#include "platform/headless/harness.h"
#include "scenes/game_sounds.h"

namespace {

std::vector<const engine::AudioClip*> AllClips() {
    const scenes::GameSounds& s = scenes::Sounds();
    std::vector<const engine::AudioClip*> clips = {s.drag,   s.click,        s.match,           s.collect,
                                                   s.rocket, s.explosion,    s.diamond,         s.endGame,
                                                   s.finish, s.newHighScore, s.openBoosterPanel};
    clips.insert(clips.end(), s.music.begin(), s.music.end());
    return clips;
}

void RenderOne(benchmark::State& state, const engine::AudioClip* clip) {
    std::size_t samples = 0;
    for (auto _ : state) {
        const std::vector<std::int16_t> pcm = platform::audio::RenderClip(clip->name, clip->length);
        samples += pcm.size();
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["audio_seconds_per_second"] = benchmark::Counter(
        static_cast<double>(samples) / platform::audio::kSynthSampleRate, benchmark::Counter::kIsRate);
}

void BM_RenderAllClips(benchmark::State& state) {
    const std::vector<const engine::AudioClip*> clips = AllClips();
    for (auto _ : state) {
        for (const engine::AudioClip* clip : clips) {
            const std::vector<std::int16_t> pcm = platform::audio::RenderClip(clip->name, clip->length);
            benchmark::DoNotOptimize(pcm.data());
        }
    }
}
BENCHMARK(BM_RenderAllClips)->Unit(benchmark::kMillisecond);

// The browser renders clips in slices between frames (no thread): the cost of the longest
// slice of every clip, which is what a frame can be held up by.
void BM_LongestSlice(benchmark::State& state) {
    const std::vector<const engine::AudioClip*> clips = AllClips();
    double longestMs = 0.0;
    double slices = 0.0;
    for (auto _ : state) {
        for (const engine::AudioClip* clip : clips) {
            platform::audio::ClipRenderer renderer(clip->name, clip->length);
            bool done = false;
            while (!done) {
                const auto start = std::chrono::steady_clock::now();
                done = renderer.Step();
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                longestMs = std::max(longestMs, ms);
                ++slices;
            }
            benchmark::DoNotOptimize(renderer.Take());
        }
    }
    state.counters["longest_slice_ms"] = longestMs;
    state.counters["slices_per_pass"] = slices / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LongestSlice)->Unit(benchmark::kMillisecond);

// The frame that plays each of the game's clips for the first time: the engine's frame and
// the sound output's Sync after it, timed together, on OpenAL Soft's loopback device (no
// speaker). Arg 1: the clips rendered ahead as the output does at start-up (the renderer has
// finished, and the finished clips have gone to OpenAL one a frame, as in the first seconds
// of play); arg 2: rendered ahead but not yet handed to OpenAL, so the frame that plays a
// clip copies its samples (a track is megabytes) and also hands on the next one; arg 0:
// nothing ahead, each clip made on the frame that first plays it. Counters: the longest such
// frame, in ms, for each clip and over all.
void BM_FirstPlayFrame(benchmark::State& state) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    const bool ahead = state.range(0) != 0;
    const bool uploadedAhead = state.range(0) == 1;
    const std::vector<const engine::AudioClip*> clips = AllClips();
    std::vector<double> longest(clips.size(), 0.0);
    for (auto _ : state) {
        state.PauseTiming();
        engine::headless::Harness h;
        platform::audio::AudioOutputOptions options;
        options.device = platform::audio::AudioDevice::kLoopback;
        options.honourEnvironment = false;
        options.prerenderAssetClips = ahead;
        options.startAfterFirstFrame = false;
        auto output = std::make_unique<platform::audio::AudioOutput>(options);
        if (!output->HasDevice()) {
            state.SkipWithError("OpenAL Soft has no loopback device here");
            return;
        }
        auto& speaker = h.GetEngine().CreateObject("speaker").AddComponent<engine::AudioSource>();
        h.Step();
        output->Sync(h.GetEngine());
        output->FinishPendingRenders();
        for (std::size_t i = 0; uploadedAhead && i < clips.size() + 2; ++i) {  // the uploads, one a frame
            h.Step();
            output->Sync(h.GetEngine());
        }
        state.ResumeTiming();
        for (std::size_t i = 0; i < clips.size(); ++i) {
            speaker.Stop();
            speaker.clip = clips[i];
            speaker.SetPlayTime(0.f);
            speaker.Play();
            const auto start = std::chrono::steady_clock::now();
            h.Step();
            output->Sync(h.GetEngine());
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            longest[i] = std::max(longest[i], ms);
        }
        state.PauseTiming();
        output.reset();
        state.ResumeTiming();
    }
    double worst = 0.0;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        state.counters["ms " + clips[i]->name] = longest[i];
        worst = std::max(worst, longest[i]);
    }
    state.counters["longest_frame_ms"] = worst;
}
BENCHMARK(BM_FirstPlayFrame)->Arg(0)->Arg(2)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

// One benchmark a clip, named after it.
const bool kRegistered = [] {
    for (const engine::AudioClip* clip : AllClips())
        benchmark::RegisterBenchmark(("BM_RenderClip/" + clip->name).c_str(), RenderOne, clip)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
