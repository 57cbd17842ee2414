/*
 * Produces image bytes for the decoder tests, either by encoding known pixels in memory or by
 * reading a stored sample. Both encoders pass stb_image_write a callback that collects its output
 * in a local string, so no temporary file is needed.
 */
#include "tests/cross/image_bytes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#ifndef HEPTAD_SOURCE_DIR
#error "HEPTAD_SOURCE_DIR names the source tree holding tests/fixtures"
#endif

namespace heptad::testing {

namespace {
// The writer may deliver its output in several pieces, so each is added to the end.
void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}
}  // namespace

std::string EncodePng(int w, int h, int channels, const std::vector<unsigned char>& pixels) {
    std::string out;
    // The last argument is the row stride: rows are packed without padding.
    stbi_write_png_to_func(Append, &out, w, h, channels, pixels.data(), w * channels);
    return out;
}

std::string EncodeJpeg(int w, int h, const std::vector<unsigned char>& rgb) {
    std::string out;
    stbi_write_jpg_to_func(Append, &out, w, h, 3, rgb.data(), 100);
    return out;
}

std::string HostileFile(const std::string& name) {
    const std::string path = std::string(HEPTAD_SOURCE_DIR) + "/tests/fixtures/hostile/" + name;
    std::ifstream in(path, std::ios::binary);
    // Empty bytes would also decode to no image, so a missing sample must not pass for a refused
    // one.
    if (!in) throw std::runtime_error("missing sample file " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace heptad::testing
