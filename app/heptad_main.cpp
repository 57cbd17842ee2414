// Heptad's entry point. This build has no window yet: it starts the app on the
// headless backend, runs a few seconds of frames and reports what the scene holds.
#include <cstdio>
#include <cstring>
#include <string>

#include "board/table.h"
#include "engine/log.h"
#include "platform/headless/harness.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::puts("usage: heptad [--help]\nStarts the game scene (headless in this build).");
            return 0;
        }
    }
    std::puts("Heptad: this build has no window yet; starting the game scene headless.");
    engine::headless::HarnessOptions options;
    options.echoLog = true;
    engine::headless::Harness h(std::move(options));
    scenes::RegisterScenes(h.GetEngine());
    h.GetEngine().LoadScene(scenes::kBoot);
    h.StepSeconds(2.f);
    const Table* table = Table::instance();
    if (!table || table->cells().empty()) {
        std::fputs("The game scene did not build its board.\n", stderr);
        return 1;
    }
    std::printf("Game scene running: %zu cells on a %d x %d board, %llu frames in %.2f s of game time.\n",
                table->cells().size(), table->tableWidth, table->tableHeight,
                static_cast<unsigned long long>(h.Time().frameCount), h.Time().time);
    return 0;
}
