// Reads a screenshot for the desktop end-to-end script: its size, one pixel, or how many
// pixels of a rectangle lie near (or far from) a colour. Coordinates are pixels from the top
// left; the rectangle is [x0, x1) x [y0, y1).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gl/png_io.h"

namespace {

int Usage() {
    std::fputs(
        "usage: shot_probe FILE size | pixel X Y | near|far X0 Y0 X1 Y1 R G B TOL | diff OTHER X0 Y0 X1 Y1 TOL\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    platform::gl::Pixels shot;
    if (!platform::gl::ReadPng(argv[1], shot)) {
        std::fprintf(stderr, "shot_probe: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string what = argv[2];
    auto arg = [&](int i) { return std::atoi(argv[i]); };
    if (what == "size") {
        std::printf("%d %d\n", shot.width, shot.height);
        return 0;
    }
    if (what == "pixel" && argc == 5) {
        const int x = arg(3), y = arg(4);
        if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) return Usage();
        const std::uint8_t* p = shot.At(x, y);
        std::printf("%d %d %d\n", p[0], p[1], p[2]);
        return 0;
    }
    if ((what == "near" || what == "far") && argc == 11) {
        const int x0 = std::max(arg(3), 0), y0 = std::max(arg(4), 0);
        const int x1 = std::min(arg(5), shot.width), y1 = std::min(arg(6), shot.height);
        const int r = arg(7), g = arg(8), b = arg(9), tol = arg(10);
        long n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = shot.At(x, y);
                const bool near = std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol;
                n += near == (what == "near");
            }
        std::printf("%ld\n", n);
        return 0;
    }
    if (what == "diff" && argc == 9) {
        // pixels of the rectangle that differ by more than TOL in some channel from another shot
        platform::gl::Pixels other;
        if (!platform::gl::ReadPng(argv[3], other) || other.width != shot.width || other.height != shot.height)
            return Usage();
        const int x0 = std::max(arg(4), 0), y0 = std::max(arg(5), 0);
        const int x1 = std::min(arg(6), shot.width), y1 = std::min(arg(7), shot.height);
        const int tol = arg(8);
        long n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t *p = shot.At(x, y), *q = other.At(x, y);
                n += std::abs(p[0] - q[0]) > tol || std::abs(p[1] - q[1]) > tol || std::abs(p[2] - q[2]) > tol;
            }
        std::printf("%ld\n", n);
        return 0;
    }
    return Usage();
}
