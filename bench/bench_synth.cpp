// Synthesis time of the game's clips. Effects render on the frame that first plays them, so
// each must take a small part of a frame; music renders on a worker thread, and the sum of
// every clip is what a start-up that rendered all of them would wait for.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <vector>

#include "platform/audio/synth.h"
#include "scenes/game_sounds.h"

namespace {

std::vector<const engine::AudioClip*> AllClips() {
    const scenes::GameSounds& s = scenes::Sounds();
    std::vector<const engine::AudioClip*> clips = {s.drag,    s.click,   s.match,  s.collect,      s.rocket,
                                                   s.explosion, s.diamond, s.endGame, s.finish,
                                                   s.newHighScore, s.openBoosterPanel};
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
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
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

// One benchmark a clip, named after it.
const bool kRegistered = [] {
    for (const engine::AudioClip* clip : AllClips())
        benchmark::RegisterBenchmark(("BM_RenderClip/" + clip->name).c_str(), RenderOne, clip)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
