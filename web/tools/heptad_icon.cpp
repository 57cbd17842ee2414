// Draws the web game's home-screen icons: the top dice (the seven, the game's namesake) on the
// game's background colour, full bleed so the same image also serves as a maskable icon (the
// launcher may cut it to a circle: the dice stays inside the central safe zone).
//   usage: heptad_icon --out DIR [--sizes 192,512]
// Writes DIR/icon-<size>.png for each size. Exits 2 on bad arguments, 1 when a file cannot be
// written.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/gl/pixels.h"
#include "platform/gl/png_io.h"
#include "platform/gl/sprite_art.h"

namespace {

using platform::gl::Pixels;

// The camera's clear colour (0.1, 0.1, 0.12): the page, the manifest and the icon all match it,
// so the splash screen, the letterbox bars and the icon read as one surface.
constexpr std::uint8_t kBackground[3] = {26, 26, 31};
// The dice's side as a share of the icon's. A maskable icon may be cut to a circle of 80 % of
// the side; a square of 0.54 has its corners at 0.38 from the centre, inside that circle.
constexpr float kDiceShare = 0.54f;
// Sizes above this are a typo, not an icon (and would allocate gigabytes).
constexpr int kMaxSize = 4096;

// Straight RGBA: the background is opaque, so composing the premultiplied sprite over it gives
// alpha 255 everywhere and the colour needs no un-premultiplying.
Pixels DrawIcon(int size) {
    Pixels icon;
    icon.Resize(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::uint8_t* px = icon.At(x, y);
            px[0] = kBackground[0];
            px[1] = kBackground[1];
            px[2] = kBackground[2];
            px[3] = 255;
        }
    const int side = std::max(1, static_cast<int>(static_cast<float>(size) * kDiceShare + 0.5f));
    Pixels dice;
    platform::gl::RasterizeSprite("dice 7", side, side, dice);
    const int at = (size - side) / 2;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::uint8_t* s = dice.At(x, y);
            std::uint8_t* d = icon.At(at + x, at + y);
            const int keep = 255 - s[3];
            for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(std::min(255, s[c] + (d[c] * keep + 127) / 255));
        }
    return icon;
}

bool ParseSizes(std::string_view text, std::vector<int>& sizes) {
    sizes.clear();
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        int value = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
        if (ec != std::errc{} || end != item.data() + item.size() || value < 16 || value > kMaxSize) return false;
        sizes.push_back(value);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        if (text.empty()) return false;  // a trailing comma
    }
    return !sizes.empty();
}

int Usage(const char* why) {
    std::fprintf(stderr, "heptad_icon: %s\nusage: heptad_icon --out DIR [--sizes 192,512]\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out;
    std::vector<int> sizes{192, 512};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--out" || arg == "--sizes") && i + 1 >= argc) return Usage("a value is missing after an option");
        if (arg == "--out") {
            out = argv[++i];
        } else if (arg == "--sizes") {
            if (!ParseSizes(argv[++i], sizes)) return Usage("--sizes takes a comma-separated list of 16 to 4096");
        } else if (arg == "--help" || arg == "-h") {
            std::printf("usage: heptad_icon --out DIR [--sizes 192,512]\n");
            return 0;
        } else {
            return Usage((std::string("unknown argument ") + std::string(arg)).c_str());
        }
    }
    if (out.empty()) return Usage("--out DIR is required");

    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    for (const int size : sizes) {
        const std::filesystem::path file = out / ("icon-" + std::to_string(size) + ".png");
        if (!platform::gl::WritePng(file.string(), DrawIcon(size))) {
            std::fprintf(stderr, "heptad_icon: cannot write %s\n", file.string().c_str());
            return 1;
        }
        std::printf("heptad_icon: wrote %s\n", file.string().c_str());
    }
    return 0;
}
