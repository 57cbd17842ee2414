/*
 * Screens image bytes by their headers alone, before any pixel is decoded. RefuseBeforeDecoding is
 * the gate: it tests emptiness and byte count, then the format, then the picture size that
 * ReadImageSize digs out, and returns the first reason that applies. The functions share no state
 * and only read the bytes. A known format whose size can't be read still passes the gate.
 */
#include "ports/image_decoder.h"

#include <cstring>

namespace KorvanMobileAds {

namespace {
// Checks no bounds: the caller makes sure that at + count stays within the bytes. Four bytes fill
// the result; more would push out the first ones. The bytes 01 E0 give 1 * 256 + 224 = 480.
std::uint32_t BigEndian(std::string_view bytes, std::size_t at, std::size_t count) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < count; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}
}  // namespace

ImageFormat SniffImageFormat(std::string_view bytes) {
    static constexpr char kPng[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return ImageFormat::Png;
    // Start of image, then the first marker.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF)
        return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

std::optional<ImageSize> ReadImageSize(std::string_view bytes) {
    switch (SniffImageFormat(bytes)) {
        case ImageFormat::Png:
            // The header chunk comes first: length, "IHDR", width, height.
            if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
            return ImageSize{BigEndian(bytes, 16, 4), BigEndian(bytes, 20, 4)};
        case ImageFormat::Jpeg: {
            // Marker by marker to the first frame header; every step moves on by at least
            // two bytes, so this ends at the end of the bytes.
            std::size_t at = 2;
            while (at + 1 < bytes.size()) {
                if (static_cast<unsigned char>(bytes[at]) != 0xFF) return std::nullopt;
                const auto marker = static_cast<unsigned char>(bytes[at + 1]);
                if (marker == 0xFF) {  // fill byte
                    ++at;
                    continue;
                }
                at += 2;
                if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
                if (marker == 0xD9 || marker == 0xDA) return std::nullopt;           // pictures before any frame
                if (at + 2 > bytes.size()) return std::nullopt;
                const std::uint32_t length = BigEndian(bytes, at, 2);
                if (length < 2) return std::nullopt;
                const bool frame =
                    marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
                if (frame) {
                    if (length < 7 || at + 7 > bytes.size()) return std::nullopt;
                    // Height is stored before width, after the length and one precision byte: 00
                    // 11 08 01 E0 02 80 is 640 by 480.
                    return ImageSize{BigEndian(bytes, at + 5, 2), BigEndian(bytes, at + 3, 2)};
                }
                // The length counts its own two bytes but not the marker, so this lands on the
                // next marker: from 4 with a length of 16 to 20. A length that runs past the end
                // stops the loop, and no size is returned.
                at += length;
            }
            return std::nullopt;
        }
        case ImageFormat::Unknown: break;
    }
    return std::nullopt;
}

bool IsTooLarge(std::uint32_t w, std::uint32_t h, const ImageLimits& limits) {
    // A limit below zero becomes 0, which refuses every picture; cast directly, it would turn into
    // a huge limit.
    const auto side = static_cast<std::uint32_t>(limits.maxSide > 0 ? limits.maxSide : 0);
    return w == 0 || h == 0 || w > side || h > side;
}

std::string TooLargeReason(std::uint32_t w, std::uint32_t h, const ImageLimits& limits) {
    return "picture of " + std::to_string(w) + " by " + std::to_string(h) + " is empty or larger than " +
           std::to_string(limits.maxSide) + " on a side";
}

std::string RefuseBeforeDecoding(std::string_view bytes, const ImageLimits& limits) {
    if (bytes.empty()) return "empty response";
    if (bytes.size() > limits.maxBytes)
        return "larger than " + std::to_string(limits.maxBytes) + " bytes (" + std::to_string(bytes.size()) + ")";
    if (SniffImageFormat(bytes) == ImageFormat::Unknown) return "not a PNG or JPEG file";
    if (const auto size = ReadImageSize(bytes); size && IsTooLarge(size->width, size->height, limits))
        return TooLargeReason(size->width, size->height, limits);
    return {};
}

}  // namespace KorvanMobileAds
