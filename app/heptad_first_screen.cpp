// Draws the game's first screen, as a new player first sees it, for a set of portrait shapes,
// small and in few colours, as PNG files the web page shows while the program is still on its
// way (a phone network takes seconds for it). Run on the build machine by the web build:
//   heptad_first_screen --out DIR [--width W] [--shapes N]
// writes DIR/first-screen-<k>.png for N shapes from the widest to the tallest the view fills
// (3:4 to 9:21), each W pixels across, and DIR/first-screen.json listing their aspects.
// It needs a GL context (a hidden GLFW window: a display, or Xvfb); without one it says so
// and writes nothing, and the page falls back to its load line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "platform/gl/offscreen_target.h"
#include "platform/gl/pixels.h"
#include "platform/gl/png_io.h"
#include "platform/gl/renderer.h"
#include "platform/glfw/desktop_window.h"
#include "platform/headless/harness.h"
#include "scenes/boot_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"

namespace {

// Drawn this many times larger than written and averaged down, so edges and text come out
// smooth rather than jagged.
constexpr int kSupersample = 3;

// Each channel kept to 32 levels: the picture is a stand-in for a second or two, and fewer
// colours pack several times smaller.
void Reduce(const platform::gl::Pixels& big, int factor, platform::gl::Pixels& out) {
    out.Resize(big.width / factor, big.height / factor);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx)
                        sum +=
                            big.rgba[((static_cast<std::size_t>(y * factor + dy) * big.width) + x * factor + dx) * 4 +
                                     c];
                const int mean = (sum + factor * factor / 2) / (factor * factor);
                const int level = c == 3 ? 255 : std::min(255, (mean + 4) / 8 * 8);
                out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4 + c] = static_cast<std::uint8_t>(level);
            }
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out;
    int width = 120;
    int shapes = 6;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        if (name == "--out")
            out = argv[i + 1];
        else if (name == "--width")
            width = std::clamp(std::atoi(argv[i + 1]), 16, 1080);
        else if (name == "--shapes")
            shapes = std::clamp(std::atoi(argv[i + 1]), 2, 32);
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: heptad_first_screen --out DIR [--width W] [--shapes N]\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);

    std::string why;
    platform::glfw::DesktopWindow window;
    platform::glfw::WindowOptions options;
    options.visible = false;
    options.width = 64;
    options.height = 64;
    if (!window.Open(options, why)) {
        std::fprintf(stderr, "heptad_first_screen: no GL context (%s); no first-screen pictures\n", why.c_str());
        return 1;
    }
    platform::gl::Renderer renderer;
    if (!renderer.Init()) {
        std::fprintf(stderr, "heptad_first_screen: the renderer did not start; no first-screen pictures\n");
        return 1;
    }
    platform::gl::OffscreenTarget target;

    std::string list = "[";
    for (int k = 0; k < shapes; ++k) {
        // Evenly spread in the logarithm of the aspect, so neighbours differ by the same ratio.
        const float t = static_cast<float>(k) / static_cast<float>(shapes - 1);
        const float aspect =
            engine::kWidestViewAspect * std::pow(engine::kTallestViewAspect / engine::kWidestViewAspect, t);
        const int w = width * kSupersample;
        const int h = static_cast<int>(std::lround(static_cast<float>(w) / aspect));
        const int written = h / kSupersample;

        // A fresh start each time: a new player's preferences, the scene laid out for this shape.
        engine::headless::HarnessOptions ho;
        ho.seed = 1;
        ho.screenWidth = w;
        ho.screenHeight = written * kSupersample;
        engine::headless::Harness harness(std::move(ho));
        const std::filesystem::path data = std::filesystem::temp_directory_path() / "heptad-first-screen";
        std::filesystem::remove_all(data, ec);
        scenes::Boot().dataFolder = data;
        scenes::Boot().configUrl = "";
        scenes::RegisterScenes(harness.GetEngine());
        harness.GetEngine().LoadScene(scenes::kBoot);
        for (int f = 0; f < 120 && harness.GetEngine().ActiveSceneIndex() != scenes::kGame; ++f) harness.Step();
        harness.Step();

        platform::gl::Pixels big, small;
        target.Render(renderer, harness.GetEngine(), w, written * kSupersample, big);
        scenes::Boot() = {};
        std::filesystem::remove_all(data, ec);

        Reduce(big, kSupersample, small);
        const std::string name = "first-screen-" + std::to_string(k) + ".png";
        if (!platform::gl::WritePng((out / name).string(), small)) {
            std::fprintf(stderr, "heptad_first_screen: cannot write %s\n", (out / name).string().c_str());
            return 1;
        }
        char entry[96];
        std::snprintf(entry, sizeof entry, "%s{\"file\":\"%s\",\"aspect\":%.5f}", k ? "," : "", name.c_str(),
                      static_cast<double>(small.width) / small.height);
        list += entry;
    }
    list += "]";
    std::ofstream((out / "first-screen.json").string()) << list << "\n";
    renderer.Shutdown();
    return 0;
}
