// Image decoding for the promotion icon and banner. stb_image is compiled here and only here.
#include <climits>
#include <memory>
#include <string>

#include "engine/assets.h"
#include "services/cross_promotion_controller.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wconversion"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO        // images come from memory only
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace Korvan::CrossPromotion {

std::shared_ptr<engine::Texture> CrossPromotionController::DecodeImage(const std::string& bytes, int maxSide) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // Read the header first: a few bytes can announce a picture too large to hold.
    if (!stbi_info_from_memory(data, length, &w, &h, &channels)) return nullptr;
    if (w <= 0 || h <= 0 || w > maxSide || h > maxSide) return nullptr;
    stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    if (!pixels) return nullptr;
    auto texture = std::make_shared<engine::Texture>();
    texture->width = w;
    texture->height = h;
    texture->rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
    texture->version = 1;
    stbi_image_free(pixels);
    return texture;
}

}  // namespace Korvan::CrossPromotion
