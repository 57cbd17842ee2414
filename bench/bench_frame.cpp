// One frame of a steady game scene: the engine's update, and the renderer's draw submission
// (building the vertices and handing them to GL, without waiting for the GPU), each with its
// heap allocations per frame. The goal for both is zero allocations once the scene is warm.
// Runs on a hidden window: on DISPLAY, or on a private Xvfb when none is set.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "alloc_counter.h"
#include "platform/gl/renderer.h"
#include "platform/glfw/desktop_window.h"
#include "platform/headless/harness.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "tests/render/virtual_display.h"

namespace {

constexpr int kWidth = 1080, kHeight = 1920;  // a phone's screen

// The GL side, made once: a hidden window and an offscreen target of the phone's size.
struct Gpu {
    render_test::VirtualDisplay display;
    platform::glfw::DesktopWindow window;
    platform::gl::Renderer renderer;
    unsigned fbo = 0, colour = 0;
    bool ok = false;
    std::string why;

    Gpu() {
        if (!display.Ensure(why)) return;
        platform::glfw::WindowOptions options;
        options.visible = false;
        options.vsync = false;
        if (!window.Open(options, why) || !renderer.Init()) return;
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        renderer.SetViewport(platform::gl::Letterbox(kWidth, kHeight));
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

// The game scene of a returning player a few seconds in: board dealt, piece in the tray.
std::unique_ptr<engine::headless::Harness> SteadyGame() {
    engine::headless::HarnessOptions options;
    options.screenWidth = kWidth;
    options.screenHeight = kHeight;
    auto h = std::make_unique<engine::headless::Harness>(std::move(options));
    h->Prefs().SetInt("PlayedDragTutorial", 1);
    scenes::RegisterScenes(h->GetEngine());
    h->GetEngine().LoadScene(scenes::kBoot);
    h->StepSeconds(3.f);
    return h;
}

void BM_FrameUpdate(benchmark::State& state) {
    auto h = SteadyGame();
    const std::size_t before = bench_alloc::Count();
    for (auto _ : state) h->Step();
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench_alloc::Count() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameUpdate)->Unit(benchmark::kMicrosecond);

void BM_FrameDraw(benchmark::State& state) {
    Gpu& gpu = TheGpu();
    if (!gpu.ok) {
        state.SkipWithError(("no GL context: " + gpu.why).c_str());
        return;
    }
    auto h = SteadyGame();
    engine::Engine& e = h->GetEngine();
    glBindFramebuffer(GL_FRAMEBUFFER, gpu.fbo);
    gpu.renderer.Draw(e);  // warm: every sprite is in the atlas, the buffers have grown
    glFinish();
    const std::size_t before = bench_alloc::Count();
    std::int64_t frames = 0;
    for (auto _ : state) {
        gpu.renderer.Draw(e);
        // Keep the driver's queue short without timing the GPU's work.
        if (++frames % 30 == 0) {
            state.PauseTiming();
            glFinish();
            state.ResumeTiming();
        }
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench_alloc::Count() - before) / static_cast<double>(state.iterations());
    state.counters["draw_calls"] = gpu.renderer.LastFrame().drawCalls;
    state.counters["quads"] = gpu.renderer.LastFrame().quads;
}
BENCHMARK(BM_FrameDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
