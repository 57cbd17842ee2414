// The placement search runs on every frame of a drag: time it and count its allocations.
#include <benchmark/benchmark.h>

#include "board/table.h"
#include "platform/headless/harness.h"
#include "scenes/game_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "tests/support/alloc_counter.h"

namespace {

void BM_GetClosestCells(benchmark::State& state) {
    engine::headless::Harness h;
    scenes::RegisterScenes(h.GetEngine());
    // As the app starts: the first scene brings the service layer and loads the game.
    h.GetEngine().LoadScene(scenes::kBoot);
    for (int frame = 0;
         frame < 10 && !(scenes::GameTable(h.GetEngine()) && !scenes::GameTable(h.GetEngine())->cells().empty());
         ++frame)
        h.Step();
    if (!scenes::GameTable(h.GetEngine()) || scenes::GameTable(h.GetEngine())->cells().empty()) {
        state.SkipWithError("the game scene did not build its board");
        return;
    }
    Table& table = *scenes::GameTable(h.GetEngine());
    // A half-full board, so the search both skips and measures cells.
    for (std::size_t i = 0; i < table.cells().size(); i += 3) table.cells()[i]->SetDice(1 + static_cast<int>(i % 6));
    // Near cell 13 (empty) whose right neighbour 14 is empty too.
    const engine::Vec2 point = table.cells()[13]->WorldPos() + engine::Vec2{0.3f, 0.2f};
    const std::size_t before = bench_alloc::Count();
    std::size_t found = 0;
    for (auto _ : state) {
        auto& cells = table.GetClosestCells(point, static_cast<int>(state.range(0)), {1.f, 0.f});
        found += cells.size();
        benchmark::DoNotOptimize(cells.data());
    }
    const double allocations = static_cast<double>(bench_alloc::Count() - before);
    state.counters["allocs_per_search"] = allocations / static_cast<double>(state.iterations());
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GetClosestCells)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
