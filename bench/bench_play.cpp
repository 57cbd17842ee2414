// Heap allocations on the frame thread while the simulator's bot plays whole runs: prints the
// allocations per frame and how many frames allocate, outside scene loads (the frame that
// builds a scene and the one after it, where the new scene's components start).
//
//   bench_play [--runs N] [--seed S] [--trace]
//
// --trace prints a stack for every allocation in a frame of play after the first run (the
// first run is where assets are first used), to find where they come from: pipe it through
// bench/alloc_sources.sh. The benchmarks' smoke run (--benchmark_min_time=...) plays 3 runs.
#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/sim/bot.h"
#include "app/sim/sim_ad_service.h"
#include "engine/engine.h"
#include "platform/desktop/curl_web_client.h"
#include "platform/headless/harness.h"
#include "ports/web_client.h"
#include "scenes/boot_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "services/ad_service.h"
#include "services/demo_ad_network.h"
#include "tests/support/alloc_counter.h"

namespace {

// Stacks of the current frame's allocations, printed once the frame turns out to be one of play.
constexpr int kMaxTraces = 64, kDepth = 24;
void* g_traces[kMaxTraces][kDepth];
int g_depths[kMaxTraces];
std::size_t g_sizes[kMaxTraces];
int g_traced = 0;

void Remember(std::size_t size) {
    if (g_traced >= kMaxTraces) return;
    g_sizes[g_traced] = size;
    g_depths[g_traced] = backtrace(g_traces[g_traced], kDepth);
    ++g_traced;
}

// Counts what each frame allocates, from its start to its end: the bot's own thinking between
// frames is not the game's.
class FrameCounter final : public engine::headless::FrameObserver {
public:
    explicit FrameCounter(const sim::SimStats& stats, bool trace) : stats_(stats), trace_(trace) {}

    void FrameBegins(engine::Engine&) override {
        g_traced = 0;
        if (trace_) bench_alloc::t_hook = Remember;
        last_ = bench_alloc::Count();
    }

    void FrameEnded(engine::Engine& engine) override {
        bench_alloc::t_hook = nullptr;
        const std::size_t made = bench_alloc::Count() - last_;
        const std::uint64_t loads = engine.SceneLoads();
        const bool loading = loads != loadsSeen_ || loadedLastFrame_;
        loadedLastFrame_ = loads != loadsSeen_;
        loadsSeen_ = loads;
        ++frames_;
        if (loading) {
            ++loadFrames_;
            loadAllocations_ += made;
        } else {
            playAllocations_ += made;
            if (made) ++allocatingFrames_;
            if (stats_.runs >= 1) {
                playAllocationsAfterFirstRun_ += made;
                if (made) ++allocatingFramesAfterFirstRun_;
                if (trace_ && made) Print(made);
            }
        }
    }

    void Report() const {
        const std::uint64_t play = frames_ - loadFrames_;
        std::printf("frames %llu (scene loads %llu, play %llu)\n", ull(frames_), ull(loadFrames_), ull(play));
        std::printf("allocations in scene loads: %llu\n", ull(loadAllocations_));
        std::printf("allocations in play: %llu (%.4f per frame), frames that allocate: %llu\n", ull(playAllocations_),
                    play ? static_cast<double>(playAllocations_) / static_cast<double>(play) : 0.0,
                    ull(allocatingFrames_));
        std::printf("after the first run: allocations %llu, frames that allocate %llu\n",
                    ull(playAllocationsAfterFirstRun_), ull(allocatingFramesAfterFirstRun_));
        std::printf("counted: operator new%s\n",
                    bench_alloc::CountsCAllocations() ? " and the C allocation functions" : " only");
    }

private:
    static unsigned long long ull(std::uint64_t v) { return static_cast<unsigned long long>(v); }
    void Print(std::size_t made) const {
        std::fprintf(stderr, "== frame %llu: %zu allocations\n", ull(stats_.frames), made);
        for (int i = 0; i < g_traced; ++i) {
            std::fprintf(stderr, "-- %zu bytes\n", g_sizes[i]);
            backtrace_symbols_fd(g_traces[i], g_depths[i], 2);
        }
    }

    const sim::SimStats& stats_;
    bool trace_;
    std::size_t last_ = 0;

    std::uint64_t loadsSeen_ = 0;
    bool loadedLastFrame_ = false;
    std::uint64_t frames_ = 0, loadFrames_ = 0;
    std::uint64_t loadAllocations_ = 0, playAllocations_ = 0, allocatingFrames_ = 0;
    std::uint64_t playAllocationsAfterFirstRun_ = 0, allocatingFramesAfterFirstRun_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    sim::BotOptions bot;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            bot.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--seed" && i + 1 < argc) {
            bot.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--trace") {
            trace = true;
        } else if (arg.rfind("--benchmark_", 0) == 0) {
            bot.runs = 3;  // the benchmarks' smoke run
        } else {
            std::fprintf(stderr, "usage: bench_play [--runs N] [--seed S] [--trace]\n");
            return 2;
        }
    }
    if (trace) {
        void* warm[2];
        backtrace(warm, 2);  // loads the unwinder before any frame is traced
    }

    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("heptad-bench-play-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    platform::desktop::CurlWebClient web;
    KorvanMobileAds::WebClients::Provide([&web]() -> KorvanMobileAds::WebClient* { return &web; });
    auto network = std::make_shared<KorvanMobileAds::DemoAdNetwork>(sim::SimulatorAdSettings({}, bot.seed));
    sim::CountingAdService counting;
    KorvanMobileAds::AdServices::Provide([&counting]() -> KorvanMobileAds::AdService* { return &counting; });
    {
        engine::headless::HarnessOptions options;
        options.seed = bot.seed;
        options.logHistory = 2000;  // as heptad-sim keeps it
        engine::headless::Harness h(std::move(options));
        scenes::Boot().adNetwork = network;
        scenes::Boot().dataFolder = data;
        scenes::RegisterScenes(h.GetEngine());
        sim::Bot player(h, counting, *network, bot);
        FrameCounter counter(player.Stats(), trace);
        h.SetFrameObserver(&counter);
        h.GetEngine().LoadScene(scenes::kBoot);
        const std::optional<std::string> failure = player.Play();
        h.SetFrameObserver(nullptr);
        std::printf("runs %d, bot frames %llu\n", player.Stats().runs,
                    static_cast<unsigned long long>(player.Stats().frames));
        counter.Report();
        if (failure) std::printf("the bot stopped: %s\n", failure->c_str());
    }
    KorvanMobileAds::AdServices::Clear();
    KorvanMobileAds::WebClients::Clear();
    scenes::Boot() = {};
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    return 0;
}
