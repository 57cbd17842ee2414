// Downloaded pictures (promotion icons and banners): the format check and the PNG and JPEG
// decoders behind it. Any input must come back as pixels or as "no image" with a reason, never
// a crash, a hang or an allocation the limits do not allow; pixels that come back must be as
// many as the picture's size says, within the side limit. The limits are kept small so the
// fuzzer spends its time in the decoders rather than in large pictures.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/desktop/promotion_image_decoder.h"
#include "ports/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    KorvanMobileAds::ImageLimits limits;
    limits.maxBytes = 1u << 20;
    limits.maxSide = 1024;
    const KorvanMobileAds::DecodedImage result = platform::desktop::DecodePromotionImage(bytes, limits);
    if (result.texture) {
        const auto& t = *result.texture;
        if (t.width <= 0 || t.height <= 0 || t.width > limits.maxSide || t.height > limits.maxSide) std::abort();
        if (t.rgba.size() != static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 4u) std::abort();
    } else if (result.reason.empty()) {
        std::abort();  // "no image" always says why
    }
    return 0;
}
