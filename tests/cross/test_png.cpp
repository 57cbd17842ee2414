// The PNG writer of the cross-promotion tests (stb_image_write, compiled once here).
#include <string>
#include <vector>

#include "tests/cross/cross_fixture.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace heptad::testing {

// PNG bytes of a w x h picture whose pixel (x, y) is (x*40, y*40, 200, 255 - x - y).
std::string MakePng(int w, int h) {
    std::vector<unsigned char> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            rgba.push_back(static_cast<unsigned char>(x * 40));
            rgba.push_back(static_cast<unsigned char>(y * 40));
            rgba.push_back(200);
            rgba.push_back(static_cast<unsigned char>(255 - x - y));
        }
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
        },
        &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

}  // namespace heptad::testing
