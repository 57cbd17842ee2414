// The tray's drag handler runs on every frame a piece is held: time it and count its
// allocations, for a steady drag over one target and for a drag sweeping across the board.
#include <benchmark/benchmark.h>

#include <vector>

#include "board/dice_tray.h"
#include "board/table.h"
#include "engine/input.h"
#include "engine/object.h"
#include "platform/headless/harness.h"
#include "scenes/game_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "tests/support/alloc_counter.h"

namespace {

using engine::Vec2;

engine::PointerEvent At(Vec2 world) { return engine::PointerEvent{{0.f, 0.f}, world, {0.f, 0.f}}; }

// A game scene with the given piece on the tray, pressed and already dragging.
struct HeldPiece {
    engine::headless::Harness h;
    Table* table = nullptr;
    DiceTray* tray = nullptr;

    explicit HeldPiece(int dice) {
        scenes::RegisterScenes(h.GetEngine());
        h.GetEngine().LoadScene(scenes::kGame);
        h.StepSeconds(0.5f);
        table = scenes::GameTable(h.GetEngine());
        tray = table->diceTray;
        // A half-full board, so the search both skips and measures cells; row 2 stays free.
        for (std::size_t i = 0; i < table->cells().size(); i += 3)
            if (table->cells()[i]->pos().y != 2) table->cells()[i]->SetDice(1 + static_cast<int>(i % 6));
        if (dice == 2) {
            tray->doubleDicePercents.assign(7, 101);
            tray->DealPiece(false);
        } else {
            tray->CustomGenerate(3);
        }
        h.StepSeconds(0.3f);
        const Vec2 rest = tray->GetObject().Position().xy();
        tray->OnPointerDown(At(rest));
        tray->OnPointerDrag(At(rest + Vec2{0.f, 1.f}));  // the drag begins
    }
    // The pointer point that holds the first dice over a cell.
    Vec2 PointerOver(int cellIndex) const {
        const Vec2 first = tray->diceSRs[0]->GetObject().Position().xy() - tray->GetObject().Position().xy();
        return table->cells()[static_cast<std::size_t>(cellIndex)]->WorldPos() - first - Vec2{0.f, 2.f};
    }
};

void BM_SteadyDrag(benchmark::State& state) {
    HeldPiece held(static_cast<int>(state.range(0)));
    const engine::PointerEvent e = At(held.PointerOver(11) + Vec2{0.2f, 0.1f});
    held.tray->OnPointerDrag(e);  // lights the target once
    const std::size_t before = bench_alloc::Count();
    std::size_t lit = 0;
    for (auto _ : state) {
        held.tray->OnPointerDrag(e);
        lit += held.tray->cells ? held.tray->cells->size() : 0;
    }
    const double allocations = static_cast<double>(bench_alloc::Count() - before);
    state.counters["allocs_per_frame"] = allocations / static_cast<double>(state.iterations());
    state.counters["targets"] = static_cast<double>(lit) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SteadyDrag)->Arg(1)->Arg(2);

// The first target changes every event, so the highlights are refreshed each time.
void BM_SweepingDrag(benchmark::State& state) {
    HeldPiece held(static_cast<int>(state.range(0)));
    const std::vector<engine::PointerEvent> path{At(held.PointerOver(10)), At(held.PointerOver(11)),
                                                 At(held.PointerOver(12)), At(held.PointerOver(13))};
    std::size_t i = 0;
    const std::size_t before = bench_alloc::Count();
    for (auto _ : state) {
        held.tray->OnPointerDrag(path[i]);
        i = (i + 1) % path.size();
    }
    const double allocations = static_cast<double>(bench_alloc::Count() - before);
    state.counters["allocs_per_frame"] = allocations / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SweepingDrag)->Arg(1)->Arg(2);

// The placement search as the tray calls it for a pair, straight from the board.
void BM_PlacementSearch(benchmark::State& state) {
    HeldPiece held(2);
    const Vec2 first = held.table->cells()[12]->WorldPos() + Vec2{0.3f, -0.2f};
    const Vec2 direction{held.table->Pitch(), 0.f};
    const std::size_t before = bench_alloc::Count();
    for (auto _ : state) {
        std::vector<Cell*>& cells = held.table->GetClosestCells(first, 2, direction);
        benchmark::DoNotOptimize(cells.data());
    }
    const double allocations = static_cast<double>(bench_alloc::Count() - before);
    state.counters["allocs_per_search"] = allocations / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlacementSearch);

}  // namespace

BENCHMARK_MAIN();
