/*
 * Turns the bytes of a PNG or JPEG picture, held in memory, into an engine texture of 8-bit RGBA
 * pixels, or into a readable reason for the refusal. DecodePromotionImage refuses what it can
 * before decoding, sniffs the format and hands the bytes to ReadPng or ReadJpeg. Both check the
 * size after the header and before pixel memory is taken, then fill a pixel vector owned by the
 * entry function. A library error jumps back into the reader that set the jump, which frees the
 * library's state and returns false with the message filled in.
 */
#include "platform/desktop/promotion_image_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace platform::desktop {

using KorvanMobileAds::DecodedImage;
using KorvanMobileAds::ImageFormat;
using KorvanMobileAds::ImageLimits;

namespace {

// The libraries report errors by jumping back (setjmp/longjmp): the functions that set the
// jump hold only plain C data, and the pixel buffers live in the caller, so a jump skips no
// destructor. What went wrong is written into a fixed buffer.
constexpr std::size_t kMessageSize = 200;

// More scans than any real progressive JPEG has; a hostile one can ask for thousands, each a
// pass over the whole picture.
constexpr int kMaxJpegScans = 256;
// Working memory libjpeg may take (the coefficients of a progressive picture of the largest
// allowed size fit); past it, decoding stops with an error rather than spilling to disk.
constexpr long kMaxJpegMemory = 160L << 20;
// Largest ancillary PNG chunk libpng keeps (text, colour profiles), and how many it keeps.
constexpr png_alloc_size_t kMaxPngChunk = 1u << 20;
constexpr png_uint_32 kMaxPngChunks = 128;

bool TooLarge(std::uint32_t w, std::uint32_t h, const ImageLimits& limits) {
    return KorvanMobileAds::IsTooLarge(w, h, limits);
}

void SizeMessage(char* message, std::uint32_t w, std::uint32_t h, const ImageLimits& limits) {
    std::snprintf(message, kMessageSize, "%s", KorvanMobileAds::TooLargeReason(w, h, limits).c_str());
}

// Catches bad_alloc here, so a failed allocation comes back as false and the reader can still
// destroy its library state.
bool Reserve(std::vector<std::uint8_t>& pixels, std::uint32_t w, std::uint32_t h, char* message) {
    try {
        // The cast comes first so the product is worked out in size_t: 40000 by 40000 pixels need
        // 6,400,000,000 bytes, which 32 bits cannot hold.
        pixels.assign(static_cast<std::size_t>(w) * h * 4u, 0);
        return true;
    } catch (const std::bad_alloc&) {
        std::snprintf(message, kMessageSize, "no memory for %u by %u pixels", w, h);
        return false;
    }
}

// ---------------------------------------------------------------- PNG (libpng)

struct PngSource {
    const png_byte* data;
    std::size_t size;
    // Bytes already handed to libpng; never more than size.
    std::size_t pos;
    char message[kMessageSize];
};

void PngReadBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // Comparing with what is left cannot overflow, as pos + length could. With 100 bytes and pos
    // at 90, a request for 20 exceeds the 10 left and ends in png_error, which does not return.
    if (length > src->size - src->pos) png_error(png, "the file ends early");
    std::memcpy(out, src->data + src->pos, length);
    src->pos += length;
}

// The error pointer is the PngSource given to png_create_read_struct, so the text outlives the
// jump and the destroyed decoder.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(src->message, kMessageSize, "PNG: %s", message ? message : "error");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

bool ReadPng(PngSource& src, const ImageLimits& limits, std::vector<std::uint8_t>& pixels, std::vector<png_bytep>& rows,
             std::uint32_t& width, std::uint32_t& height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, PngError, PngWarning);
    if (!png) {
        std::snprintf(src.message, kMessageSize, "PNG: the decoder could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(src.message, kMessageSize, "PNG: the decoder could not start");
        return false;
    }
    // Returns 0 when the jump is set and 1 when PngError comes back here, with the message already
    // written.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // These limits must be in place before png_read_info, where libpng checks the header against
    // them. A maxSide of 0 or less becomes 1.
    const auto side = static_cast<png_uint_32>(limits.maxSide > 0 ? limits.maxSide : 1);
    png_set_user_limits(png, side, side);
    png_set_chunk_cache_max(png, kMaxPngChunks);
    png_set_chunk_malloc_max(png, kMaxPngChunk);
    png_set_read_fn(png, &src, PngReadBytes);
    png_read_info(png, info);

    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    if (TooLarge(w, h, limits)) {
        SizeMessage(src.message, w, h, limits);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Whatever the file holds becomes 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Only pictures without alpha of their own get this opaque fourth byte.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below step by exactly w * 4 bytes, 400 for a width of 100; a longer row
    // from libpng would run into the next one or past the buffer.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4u) {
        std::snprintf(src.message, kMessageSize, "PNG: unexpected pixel layout");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    bool rowsOk = Reserve(pixels, w, h, src.message);
    if (rowsOk) {
        try {
            rows.resize(h);
        } catch (const std::bad_alloc&) {
            std::snprintf(src.message, kMessageSize, "no memory for the rows");
            rowsOk = false;
        }
    }
    if (!rowsOk) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // The pointers go into pixels, so that vector must not be resized until the image is read.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + static_cast<std::size_t>(y) * w * 4u;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    width = w;
    height = h;
    return true;
}

// ---------------------------------------------------------------- JPEG (libjpeg-turbo)

struct JpegErrors {
    jpeg_error_mgr pub;  // first, so the library's pointer to it is a pointer to this
    std::jmp_buf jump;
    char message[kMessageSize];
};

struct JpegProgress {
    jpeg_progress_mgr pub;  // first, as above
};

// Serves both the library's errors and this code's own refusals. The text goes into JpegErrors,
// and the setjmp branch of ReadJpeg copies it out to the caller.
[[noreturn]] void JpegFail(j_common_ptr cinfo, const char* message) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    std::snprintf(errors->message, kMessageSize, "JPEG: %s", message);
    std::longjmp(errors->jump, 1);
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    JpegFail(cinfo, text);
}

// Replaces the library's handler, so warnings about damaged data are neither printed nor counted
// and decoding goes on.
void JpegQuiet(j_common_ptr, int) {}
void JpegNoOutput(j_common_ptr) {}

// The library calls this during its passes over the data, so a long run of scans is cut off
// midway: scan 256 still passes, scan 257 fails.
void JpegCountScans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) JpegFail(cinfo, "too many scans");
}

bool ReadJpeg(const unsigned char* data, std::size_t size, const ImageLimits& limits, std::vector<std::uint8_t>& pixels,
              std::uint32_t& width, std::uint32_t& height, char* message) {
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);  // so destroying it is safe whenever a jump comes
    JpegErrors errors;
    std::memset(&errors, 0, sizeof errors);
    JpegProgress progress;
    std::memset(&progress, 0, sizeof progress);
    // Must come before jpeg_create_decompress, which can already report errors, and before the
    // overrides below, since it fills in every handler with its default.
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JpegErrorExit;  // never exit(): jump back here
    errors.pub.emit_message = JpegQuiet;
    errors.pub.output_message = JpegNoOutput;
    progress.pub.progress_monitor = JpegCountScans;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::memcpy(message, errors.message, kMessageSize);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Set only after jpeg_create_decompress, which clears the struct apart from its error handler
    // and client data.
    cinfo.mem->max_memory_to_use = kMaxJpegMemory;
    cinfo.progress = &progress.pub;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        JpegFail(reinterpret_cast<j_common_ptr>(&cinfo), "no picture");
    if (TooLarge(cinfo.image_width, cinfo.image_height, limits)) {
        SizeMessage(message, cinfo.image_width, cinfo.image_height, limits);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // libjpeg has no conversion from these to RGB, so they are refused with a plain reason.
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK)
        JpegFail(reinterpret_cast<j_common_ptr>(&cinfo), "CMYK pictures are not shown");
    // Has to sit between reading the header, which picks a default output, and starting. This
    // libjpeg-turbo layout fills the alpha byte with 0xFF.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const std::uint32_t w = cinfo.output_width;
    const std::uint32_t h = cinfo.output_height;
    if (cinfo.output_components != 4 || TooLarge(w, h, limits))
        JpegFail(reinterpret_cast<j_common_ptr>(&cinfo), "unexpected output");
    if (!Reserve(pixels, w, h, errors.message)) {
        jpeg_destroy_decompress(&cinfo);
        std::memcpy(message, errors.message, kMessageSize);
        return false;
    }
    while (cinfo.output_scanline < h) {
        // The library advances output_scanline with each row it delivers, so the target is worked
        // out afresh each time.
        JSAMPROW row = pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) * w * 4u;
        // A call that delivers no row would leave output_scanline where it is and the loop would
        // never end.
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) JpegFail(reinterpret_cast<j_common_ptr>(&cinfo), "no more rows");
    }
    // The rest of the file (after the last row) is not read: a broken tail changes nothing.
    jpeg_destroy_decompress(&cinfo);
    width = w;
    height = h;
    return true;
}

}  // namespace

// On success the reason stays empty and the texture is set; on failure only the reason is filled.
DecodedImage DecodePromotionImage(std::string_view bytes, const ImageLimits& limits) {
    DecodedImage out;
    out.reason = KorvanMobileAds::RefuseBeforeDecoding(bytes, limits);
    if (!out.reason.empty()) return out;

    std::vector<std::uint8_t> pixels;
    std::uint32_t w = 0, h = 0;
    bool ok = false;
    char message[kMessageSize] = {};
    if (KorvanMobileAds::SniffImageFormat(bytes) == ImageFormat::Png) {
        PngSource src{reinterpret_cast<const png_byte*>(bytes.data()), bytes.size(), 0, {}};
        std::vector<png_bytep> rows;
        ok = ReadPng(src, limits, pixels, rows, w, h);
        std::memcpy(message, src.message, kMessageSize);
    } else {
        ok =
            ReadJpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), limits, pixels, w, h, message);
    }
    if (!ok) {
        message[kMessageSize - 1] = '\0';
        // A failure that left no text still needs a reason, since an empty one reads as success.
        out.reason = message[0] ? message : "cannot be decoded";
        return out;
    }
    auto texture = std::make_shared<engine::Texture>();
    texture->width = static_cast<int>(w);
    texture->height = static_cast<int>(h);
    // Moved, not copied: rows run without padding, w * 4 bytes each.
    texture->rgba = std::move(pixels);
    texture->version = 1;
    out.texture = std::move(texture);
    return out;
}

}  // namespace platform::desktop
