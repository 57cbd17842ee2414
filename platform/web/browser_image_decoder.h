#pragma once
// The browser's image decoding service: the browser's own decoders (createImageBitmap on a
// Blob of the bytes, then a 2D canvas's getImageData), so no decoder is compiled into the
// game. Started from the frame loop; the browser answers on the page's event loop, which only
// copies the pixels into the wasm heap and raises the job's flag; the frame loop takes the
// result on a later frame. Nothing here needs threads. The same refusals as the desktop's
// come first: only PNG and JPEG, within the size limit, with a header whose picture size is
// within the limit.
#include <memory>
#include <string>

#include "ports/image_decoder.h"

namespace platform::web {

class BrowserImageDecoder final : public KorvanMobileAds::ImageDecoder {
public:
    std::shared_ptr<KorvanMobileAds::ImageDecodeJob> Decode(std::string bytes,
                                                            const KorvanMobileAds::ImageLimits& limits) override;
};

}  // namespace platform::web
