#pragma once
// Decoding of images that come from the network (the promotion icon and banner). They are
// outside input, so they are decoded off the frame loop by decoders made for hostile files,
// only in the formats a promotion serves (PNG and JPEG; anything else is refused by its first
// bytes before any decoder sees it), and within limits of input size and picture size.
//
// The frame loop starts a decode and polls the job it gets back on later frames; the job is
// a hand-over like the downloads': the worker (a thread on the desktop, the page's event loop
// in the browser) fills in the result and then raises the job's flag. The caller may drop a
// job at any time (it gave up waiting); a result that comes later is then thrown away.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/assets.h"
#include "ports/service_locator.h"

namespace KorvanMobileAds {

struct ImageLimits {
    std::size_t maxBytes = 4u << 20;  // larger input is refused unread
    int maxSide = 4096;               // a small file can claim a huge picture
};

// A decoded picture (RGBA, rows top first, version already set), or none and why not.
struct DecodedImage {
    std::shared_ptr<engine::Texture> texture;
    std::string reason;  // for the log, when there is no texture
};

enum class ImageFormat { Unknown, Png, Jpeg };

// The format by the file's magic bytes; only PNG and JPEG are known.
ImageFormat SniffImageFormat(std::string_view bytes);

struct ImageSize {
    std::uint32_t width = 0, height = 0;
};

// The picture's size as its header says (PNG: the header chunk; JPEG: the first frame
// marker); none when the header cannot be read that far. Reads nothing past the bytes.
std::optional<ImageSize> ReadImageSize(std::string_view bytes);

// The checks every decoder makes before decoding: not empty, not over the size limit, a
// known format, and (when the header says) not a picture larger than the limit. Empty when
// the bytes may go on to a decoder, else the reason for the log.
std::string RefuseBeforeDecoding(std::string_view bytes, const ImageLimits& limits);

// The reason given for a picture of w by h over the limit.
std::string TooLargeReason(std::uint32_t w, std::uint32_t h, const ImageLimits& limits);
bool IsTooLarge(std::uint32_t w, std::uint32_t h, const ImageLimits& limits);

class ImageDecodeJob {
public:
    virtual ~ImageDecodeJob() = default;
    // True once the result is there. Asked on the frame loop.
    virtual bool Done() const = 0;
    // The result, once Done(); asked once.
    virtual DecodedImage Take() = 0;
};

class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    // Starts decoding `bytes`; never blocks. Never returns none.
    virtual std::shared_ptr<ImageDecodeJob> Decode(std::string bytes, const ImageLimits& limits) = 0;
};

using ImageDecoders = Locator<ImageDecoder>;

// A job whose result is known at once (refused input, or a decoder that is not there).
class FinishedImageJob final : public ImageDecodeJob {
public:
    explicit FinishedImageJob(DecodedImage result) : result_(std::move(result)) {}
    bool Done() const override { return true; }
    DecodedImage Take() override { return std::move(result_); }

private:
    DecodedImage result_;
};

}  // namespace KorvanMobileAds
