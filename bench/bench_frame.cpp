// The desktop's frame as the game plays it: the window's events and the engine's update with
// the services the desktop wires (its reachability probe, the window's screen queries), then
// the renderer's draw submission (building the frame and handing it to GL, without waiting for
// the GPU), and a swap when the picture changed. Three stretches of play:
//   idle on the board      a returning player's board with nothing moving,
//   settings open          the pause panel over the board, past its appear animation,
//   drag and merge chain   a scripted drop that merges twice, over and over.
// Each reports the thread's CPU microseconds per frame for the update and for the draw
// submission (CPU time: on a shared machine the wall clock also counts the time other programs
// hold the core), heap allocations per frame for each, and the share of frames that presented.
// BM_DrawSubmission times the renderer alone on a still scene: as drawn (the frame is the same
// as the last, so it is only built and compared) and forced (every frame handed to GL in full,
// what a changed frame costs).
// Runs on a hidden window: on DISPLAY, or on a private Xvfb when none is set.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "board/cell.h"
#include "board/dice_tray.h"
#include "board/table.h"
#include "platform/desktop/desktop_reachability.h"
#include "platform/gl/renderer.h"
#include "platform/glfw/desktop_window.h"
#include "platform/headless/harness.h"
#include "ports/reachability.h"
#include "progression/progress_keys.h"
#include "progression/tutorial.h"
#include "scenes/game_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "tests/render/virtual_display.h"
#include "tests/support/alloc_counter.h"

namespace {

using engine::Vec2;

// The calling thread's CPU time in seconds.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The GL side, made once: the desktop's window (hidden) with its default size.
struct Gpu {
    render_test::VirtualDisplay display;
    platform::glfw::DesktopWindow window;
    platform::gl::Renderer renderer;
    bool ok = false;
    std::string why;

    Gpu() {
        if (!display.Ensure(why)) return;
        platform::glfw::WindowOptions options;
        options.visible = false;
        options.vsync = false;
        if (!window.Open(options, why)) return;
        if (!renderer.Init()) {
            why = "the renderer did not start";
            return;
        }
        ok = true;
    }
    ~Gpu() {
        if (ok) renderer.Shutdown();
    }
};

Gpu& TheGpu() {
    static Gpu gpu;
    return gpu;
}

// The game as the desktop runs it, on the headless harness's engine (in-memory preferences)
// with the desktop's reachability probe and the window routing its events into it.
class DesktopGame {
public:
    explicit DesktopGame(Gpu& gpu) : gpu_(gpu) {
        KorvanMobileAds::Reachabilities::Provide([this]() -> KorvanMobileAds::Reachability* { return &reachability_; });
        h_.Prefs().SetInt(kDragLessonKey, 1);
        h_.Prefs().SetInt("PlayedBoosterTutorial", 1);
        gpu_.window.Attach(&h_.GetEngine());
        gpu_.window.PollEvents();
        scenes::RegisterScenes(h_.GetEngine());
        h_.GetEngine().LoadScene(scenes::kBoot);
        // A few seconds in, and long enough in real time for the demo network's banner to fill.
        for (int i = 0; i < 180; ++i) Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        for (int i = 0; i < 60; ++i) Frame();
    }
    ~DesktopGame() {
        gpu_.window.Attach(nullptr);
        KorvanMobileAds::Reachabilities::Clear();
    }
    DesktopGame(const DesktopGame&) = delete;
    DesktopGame& operator=(const DesktopGame&) = delete;

    engine::headless::Harness& H() { return h_; }
    Table* GetTable() { return scenes::GameTable(h_.GetEngine()); }

    // One frame: events and update, draw submission, then a swap when the picture changed.
    void Frame() {
        const std::size_t a0 = bench_alloc::Count();
        const double t0 = ThreadSeconds();
        gpu_.window.PollEvents();
        gpu_.renderer.SetViewport(gpu_.window.CurrentViewport());
        h_.GetEngine().Frame(engine::headless::Harness::kFrame);
        const double t1 = ThreadSeconds();
        const std::size_t a1 = bench_alloc::Count();
        gpu_.renderer.Draw(h_.GetEngine());
        const double t2 = ThreadSeconds();
        const std::size_t a2 = bench_alloc::Count();
        const bool changed = gpu_.renderer.LastDrawChanged();
        if (changed) gpu_.window.SwapBuffers();
        updateSeconds_ += t1 - t0;
        drawSeconds_ += t2 - t1;
        updateAllocs_ += a1 - a0;
        drawAllocs_ += a2 - a1;
        presented_ += changed ? 1 : 0;
        ++frames_;
    }

    void ResetCounts() {
        updateSeconds_ = drawSeconds_ = 0.0;
        updateAllocs_ = drawAllocs_ = 0;
        presented_ = frames_ = 0;
    }
    void Report(benchmark::State& state) const {
        const double n = frames_ > 0 ? static_cast<double>(frames_) : 1.0;
        state.counters["update_us"] = updateSeconds_ * 1e6 / n;
        state.counters["draw_us"] = drawSeconds_ * 1e6 / n;
        state.counters["update_allocs"] = static_cast<double>(updateAllocs_) / n;
        state.counters["draw_allocs"] = static_cast<double>(drawAllocs_) / n;
        state.counters["presented"] = static_cast<double>(presented_) / n;
        state.counters["quads"] = gpu_.renderer.LastFrame().quads;
    }

private:
    Gpu& gpu_;
    platform::desktop::DesktopReachability reachability_;
    engine::headless::Harness h_;
    double updateSeconds_ = 0.0, drawSeconds_ = 0.0;
    std::size_t updateAllocs_ = 0, drawAllocs_ = 0, presented_ = 0, frames_ = 0;
};

// Drops a 1 between two 1s, under a 2 above and a 2 below: the three 1s merge into a 2, which
// merges with the other two. The board is set afresh at the start of each round.
class DragMergeChain {
public:
    static constexpr int kTarget = 12;  // the board's centre (5 x 5)

    void BeforeFrame(engine::headless::Harness& h, Table& table) {
        DiceTray& tray = *table.diceTray;
        const int f = frame_++;
        if (f == 0) {
            for (Cell* c : table.cells()) c->SetDice(0);
            for (auto [index, id] : {std::pair{11, 1}, std::pair{13, 1}, std::pair{7, 2}, std::pair{17, 2}})
                table.cells()[index]->SetDice(id, table.cells()[index]->WorldPos());
            tray.CustomGenerate(1);
        } else if (f == kPress) {
            from_ = tray.GetObject().Parent()->Position().xy();
            const Vec2 firstOffset = tray.diceSRs[0]->GetObject().Position().xy() - tray.GetObject().Position().xy();
            to_ = table.cells()[kTarget]->WorldPos() - firstOffset - Vec2{0.f, 2.f};
            h.Press(from_);
        } else if (f > kPress && f <= kPress + kMoves) {
            h.MoveTo(from_ + (to_ - from_) * (static_cast<float>(f - kPress) / kMoves));
        } else if (f == kPress + kMoves + 1) {
            h.Release();
        } else if (f >= kRound) {
            frame_ = 0;
        }
    }

private:
    static constexpr int kPress = 20;   // the dealt piece has slid in
    static constexpr int kMoves = 16;   // frames of the drag
    static constexpr int kRound = 200;  // the chain has resolved and the dice have flown
    int frame_ = 0;
    Vec2 from_{}, to_{};
};

// One game for all the stretches, made once (setting it up takes a second of real time): each
// benchmark brings it to its state first.
DesktopGame* TheGame(benchmark::State& state) {
    Gpu& gpu = TheGpu();
    if (!gpu.ok) {
        state.SkipWithError(("no GL context: " + gpu.why).c_str());
        return nullptr;
    }
    static DesktopGame game(gpu);
    if (!game.GetTable()) {
        state.SkipWithError("no game scene");
        return nullptr;
    }
    return &game;
}

// The settings open (past their appear animation) or closed (and the board gone still).
void ShowSettings(DesktopGame& game, bool open) {
    game.GetTable()->_Pause(open);
    for (int i = 0; i < 90; ++i) game.Frame();
}

constexpr int kFrames = 600;  // ten seconds of play at 60 frames a second

void MeasureStill(benchmark::State& state, bool settings) {
    DesktopGame* game = TheGame(state);
    if (!game) return;
    ShowSettings(*game, settings);
    game->ResetCounts();
    for (auto _ : state) game->Frame();
    game->Report(state);
}

void BM_IdleOnTheBoard(benchmark::State& state) { MeasureStill(state, false); }
BENCHMARK(BM_IdleOnTheBoard)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);

void BM_SettingsOpen(benchmark::State& state) { MeasureStill(state, true); }
BENCHMARK(BM_SettingsOpen)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);

// The renderer alone on a still scene (arg 0: the board, 1: the settings open; arg 1: 1 forces
// every frame out to GL in full).
void BM_DrawSubmission(benchmark::State& state) {
    DesktopGame* game = TheGame(state);
    if (!game) return;
    ShowSettings(*game, state.range(0) == 1);
    const bool forced = state.range(1) == 1;
    platform::gl::Renderer& renderer = TheGpu().renderer;
    engine::Engine& e = game->H().GetEngine();
    renderer.Draw(e);
    glFinish();
    const std::size_t before = bench_alloc::Count();
    std::int64_t frames = 0;
    for (auto _ : state) {
        if (forced) renderer.Invalidate();
        renderer.Draw(e);
        // Keep the driver's queue short without timing the GPU's work.
        if (++frames % 30 == 0) {
            state.PauseTiming();
            glFinish();
            state.ResumeTiming();
        }
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench_alloc::Count() - before) / static_cast<double>(state.iterations());
    state.counters["draw_calls"] = renderer.LastFrame().drawCalls;
    state.counters["quads"] = renderer.LastFrame().quads;
}
BENCHMARK(BM_DrawSubmission)
    ->ArgNames({"settings", "forced"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000);

// Last: it leaves the board as the script left it.
void BM_DragAndMergeChain(benchmark::State& state) {
    DesktopGame* game = TheGame(state);
    if (!game) return;
    ShowSettings(*game, false);
    Table& table = *game->GetTable();
    DragMergeChain script;
    // One round to warm the pools (flying dice, effects) and the renderer's caches.
    for (int i = 0; i < 200; ++i) {
        script.BeforeFrame(game->H(), table);
        game->Frame();
    }
    game->ResetCounts();
    for (auto _ : state) {
        script.BeforeFrame(game->H(), table);
        game->Frame();
    }
    game->Report(state);
}
BENCHMARK(BM_DragAndMergeChain)->Unit(benchmark::kMicrosecond)->Iterations(5 * 200);  // five rounds

}  // namespace

BENCHMARK_MAIN();
