/*
 * Converts between Pixels and PNG files through the stb libraries, reporting failure by returning
 * false.
 */
#include "platform/gl/png_io.h"

// Static copies: other parts of the program may carry their own stb implementations.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <cstring>

namespace platform::gl {

bool WritePng(const std::string& path, const Pixels& image) {
    if (image.width <= 0 || image.height <= 0) return false;
    return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) != 0;
}

bool ReadPng(const std::string& path, Pixels& image) {
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds, which makes the buffer
    // match Pixels byte for byte. On failure the caller's image is left untouched.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) return false;
    image.Resize(w, h);
    std::memcpy(image.rgba.data(), data, image.rgba.size());
    stbi_image_free(data);
    return true;
}

}  // namespace platform::gl
