#pragma once
// The desktop's decoder for images from the network: libpng for PNG, libjpeg-turbo for JPEG,
// nothing else (other formats are refused by their first bytes). Pure and synchronous: bytes
// and limits in, RGBA pixels or "no image" with the reason out. Never exits, never throws;
// every error of the libraries comes back as a reason. The picture's size is read from its
// header and checked before any pixel memory is taken.
#include <string_view>

#include "ports/image_decoder.h"

namespace platform::desktop {

KorvanMobileAds::DecodedImage DecodePromotionImage(std::string_view bytes, const KorvanMobileAds::ImageLimits& limits);

}  // namespace platform::desktop
