// Decoding a promotion image on the desktop's decoder (libpng, libjpeg-turbo): how long an
// icon or banner keeps the decoding worker busy. Pictures are made here, with noise so the
// compressors cannot make them trivially small.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/promotion_image_decoder.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// The encoder may hand over one file in several pieces, so each call adds to the string behind
// `context` and replaces nothing.
void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// Rows are packed with no padding, and the fixed starting value gives the same bytes for the same
// dimensions on every run.
std::vector<unsigned char> Picture(int w, int h, int channels) {
    std::vector<unsigned char> p(static_cast<std::size_t>(w) * h * channels);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < p.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        // A ramp that climbs by one every 7 bytes and restarts after 199 (byte 1400 gives 200 %
        // 200 = 0), plus the generator's top four bits, 0 to 15. The sum peaks at 214, so the cast
        // never wraps.
        p[i] = static_cast<unsigned char>((i / 7) % 200 + (noise >> 28));
    }
    return p;
}

void BM_DecodePng(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::string png;
    // Encoding stays outside the timed loop. The temporary picture lives until the call returns,
    // and the last argument is the row stride in bytes, 2048 for a width of 512.
    stbi_write_png_to_func(Append, &png, w, h, 4, Picture(w, h, 4).data(), w * 4);
    for (auto _ : state) {
        auto result = platform::desktop::DecodePromotionImage(png, {});
        benchmark::DoNotOptimize(result.texture);
    }
    state.counters["file_bytes"] = static_cast<double>(png.size());
}

void BM_DecodeJpeg(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::string jpeg;
    // Three channels here, as JPEG stores no alpha; 90 is the encoder's quality setting.
    stbi_write_jpg_to_func(Append, &jpeg, w, h, 3, Picture(w, h, 3).data(), 90);
    for (auto _ : state) {
        auto result = platform::desktop::DecodePromotionImage(jpeg, {});
        benchmark::DoNotOptimize(result.texture);
    }
    state.counters["file_bytes"] = static_cast<double>(jpeg.size());
}

}  // namespace

// An icon (512 x 512) and a banner (1024 x 512).
BENCHMARK(BM_DecodePng)->Args({512, 512})->Args({1024, 512})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpeg)->Args({512, 512})->Args({1024, 512})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
