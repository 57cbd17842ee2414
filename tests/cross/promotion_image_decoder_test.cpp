// The decoder for images from the network: PNG and JPEG come back as the right RGBA pixels;
// every other format, every broken or hostile file and every picture over the limits comes
// back as "no image" with a reason, and never hangs or writes out of bounds.
#include "platform/desktop/promotion_image_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cross/image_bytes.h"

namespace {

using heptad::testing::EncodeJpeg;
using heptad::testing::EncodePng;
using heptad::testing::HostileFile;
using KorvanMobileAds::ImageFormat;
using KorvanMobileAds::ImageLimits;
using KorvanMobileAds::SniffImageFormat;
using platform::desktop::DecodePromotionImage;

// Channel c of pixel (x, y) in a test picture of `channels` channels.
unsigned char Sample(int x, int y, int c) { return static_cast<unsigned char>(x * 37 + y * 11 + c * 60); }

// Nests the loops as rows, then columns, then channels, which is the interleaved layout the
// encoders expect. Sample wraps at 256: in a 5 x 3 picture of four channels the last byte is 148 +
// 22 + 180 = 350, stored as 94. The checks call Sample again, so they wrap in the same way.
std::vector<unsigned char> Pattern(int w, int h, int channels) {
    std::vector<unsigned char> p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) p.push_back(Sample(x, y, c));
    return p;
}

TEST(PromotionImageDecoder, PngOfAnyChannelCountBecomesTheSameRgbaPixels) {
    const int w = 5, h = 3;
    // One to four channels stand for gray, gray with alpha, RGB and RGBA, in that order.
    for (int channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        const auto result = DecodePromotionImage(EncodePng(w, h, channels, Pattern(w, h, channels)), ImageLimits{});
        ASSERT_TRUE(result.texture) << result.reason;
        const engine::Texture& t = *result.texture;
        ASSERT_EQ(t.width, w);
        ASSERT_EQ(t.height, h);
        ASSERT_EQ(t.rgba.size(), static_cast<std::size_t>(w * h * 4));
        EXPECT_NE(t.version, 0u);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The decoded texture has four bytes a pixel whatever the source had. Pixel (2, 1)
                // in a picture 5 wide starts at (1 * 5 + 2) * 4 = 28.
                const unsigned char* px = &t.rgba[static_cast<std::size_t>((y * w + x) * 4)];
                const bool gray = channels <= 2;
                const bool alpha = channels == 2 || channels == 4;
                // Gray sources repeat their one value in red, green and blue, and alpha comes from
                // the last source channel or is 255 when there is none. Pixel (1, 0) with two
                // channels holds 37 and 97, so it must come back as 37, 37, 37, 97.
                const unsigned char r = Sample(x, y, 0);
                EXPECT_EQ(px[0], r) << x << "," << y;
                EXPECT_EQ(px[1], gray ? r : Sample(x, y, 1)) << x << "," << y;
                EXPECT_EQ(px[2], gray ? r : Sample(x, y, 2)) << x << "," << y;
                EXPECT_EQ(px[3], alpha ? Sample(x, y, channels - 1) : 255) << x << "," << y;
            }
    }
}

TEST(PromotionImageDecoder, JpegBecomesItsColours) {
    // Four flat 8 x 8 blocks: red, green, blue, white (left to right, top to bottom).
    const int w = 16, h = 16;
    const unsigned char colours[4][3] = {{220, 30, 30}, {30, 200, 40}, {20, 40, 210}, {250, 250, 250}};
    std::vector<unsigned char> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Picks the block by integer division: pixel (11, 3) gives 0 * 2 + 1 = 1, the green
            // one. The blocks coincide with the 8 x 8 units that JPEG codes separately, so one
            // colour does not bleed into the next.
            const auto& c = colours[(y / 8) * 2 + x / 8];
            rgb.insert(rgb.end(), c, c + 3);
        }
    const std::string jpeg = EncodeJpeg(w, h, rgb);
    ASSERT_EQ(SniffImageFormat(jpeg), ImageFormat::Jpeg);
    const auto result = DecodePromotionImage(jpeg, ImageLimits{});
    ASSERT_TRUE(result.texture) << result.reason;
    const engine::Texture& t = *result.texture;
    ASSERT_EQ(t.width, w);
    ASSERT_EQ(t.height, h);
    for (int block = 0; block < 4; ++block) {
        // Samples the middle of each block: block 2 is read at x = 4, y = 12. JPEG is lossy, so
        // the colours may differ by up to 6, while alpha, which JPEG does not carry, must be
        // exactly 255.
        const int x = (block % 2) * 8 + 4, y = (block / 2) * 8 + 4;
        const unsigned char* px = &t.rgba[static_cast<std::size_t>((y * w + x) * 4)];
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], colours[block][c], 6) << "block " << block << " channel " << c;
        EXPECT_EQ(px[3], 255);
    }
}

TEST(PromotionImageDecoder, EverythingElseIsNoImageWithAReason) {
    const std::string png = EncodePng(6, 4, 4, Pattern(6, 4, 4));
    std::vector<unsigned char> gray(20 * 20, 128);
    std::vector<unsigned char> rgb(20 * 20 * 3, 90);
    const std::string jpeg = EncodeJpeg(20, 20, rgb);
    std::string badCrc = png;
    // The PNG signature takes 8 bytes, then the header chunk has 4 for its length, 4 for its type
    // and 13 of data, so its checksum starts at byte 29. The XOR with a non-zero value is certain
    // to change that byte.
    badCrc[29] = static_cast<char>(badCrc[29] ^ 0x55);  // inside the header chunk's checksum
    // The eight signature bytes are kept so that the data is still recognised as PNG, and the
    // refusal has to come from the PNG decoding.
    std::string junkAfterPngMagic = png.substr(0, 8) + std::string(64, '\x7f');
    struct Case {
        const char* what;
        std::string bytes;
        ImageLimits limits;
        const char* reason;  // part of the reason given
    };
    const ImageLimits plain{};
    // The expected text tells which check refused the bytes: the format, a limit, or the PNG or
    // JPEG decoder. The limit rows miss by exactly one: the file is one byte over, the PNG is 6
    // wide against 5, and the JPEG is 20 against 19.
    const Case cases[] = {
        // The hostile sample files: formats we never decode, and a JPEG whose Huffman table
        // claims more codes than there can be.
        {"radiance HDR whose run never ends", HostileFile("hdr-rle-never-ends.hdr"), plain, "not a PNG or JPEG"},
        {"PNM whose header overflows", HostileFile("pnm-header-overflow.pnm"), plain, "not a PNG or JPEG"},
        {"JPEG with Huffman counts over 256", HostileFile("jpeg-huffman-counts-over-256.jpg"), plain, "JPEG:"},
        {"GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", plain, "not a PNG or JPEG"},
        {"BMP", "BM" + std::string(60, '\0'), plain, "not a PNG or JPEG"},
        {"HTML error page", "<html>oops</html>", plain, "not a PNG or JPEG"},
        {"empty", "", plain, "empty"},
        {"over the size limit", png, ImageLimits{png.size() - 1, 4096}, "larger than"},
        {"PNG wider than allowed", png, ImageLimits{1u << 20, 5}, "larger than 5 on a side"},
        {"JPEG wider than allowed", jpeg, ImageLimits{1u << 20, 19}, "larger than 19 on a side"},
        {"PNG cut short", png.substr(0, png.size() / 2), plain, "PNG:"},
        {"PNG with a broken header checksum", badCrc, plain, "PNG:"},
        {"PNG magic then junk", junkAfterPngMagic, plain, "PNG:"},
        {"JPEG start then nothing", std::string("\xFF\xD8\xFF", 3), plain, "JPEG:"},
        {"JPEG cut in its header", jpeg.substr(0, 30), plain, "JPEG:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = DecodePromotionImage(c.bytes, c.limits);
        EXPECT_FALSE(result.texture);
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
    }
}

TEST(PromotionImageDecoder, TheHeaderSaysThePictureSizeBeforeAnyDecoding) {
    const std::string png = EncodePng(7, 3, 3, Pattern(7, 3, 3));
    const std::string jpeg = EncodeJpeg(9, 5, Pattern(9, 5, 3));
    struct Case {
        const char* what;
        std::string bytes;
        bool known;
        std::uint32_t w, h;
    };
    // Twenty bytes of a PNG include the width, at bytes 16 to 19, but not the height that follows.
    // The broken marker declares a segment length of 1, less than the two bytes of the length
    // field itself; its explicit size of 6 keeps the zero byte from ending the string. The sides
    // differ so that a swap would be noticed.
    const Case cases[] = {
        {"PNG", png, true, 7, 3},
        {"JPEG", jpeg, true, 9, 5},
        {"PNG cut before its size", png.substr(0, 20), false, 0, 0},
        {"JPEG cut before its frame", jpeg.substr(0, 20), false, 0, 0},
        {"JPEG start then a broken marker", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6), false, 0, 0},
        {"hostile JPEG", HostileFile("jpeg-huffman-counts-over-256.jpg"), false, 0, 0},
        {"not an image", "hello", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto size = KorvanMobileAds::ReadImageSize(c.bytes);
        // An ASSERT, so that the size is read only when it exists. Rows with an unknown size stop
        // at the next line, and their zeros are never compared.
        ASSERT_EQ(size.has_value(), c.known);
        if (!size) continue;
        EXPECT_EQ(size->width, c.w);
        EXPECT_EQ(size->height, c.h);
    }
}

TEST(PromotionImageDecoder, AJpegCutInItsPixelsStillGivesThePicture) {
    // libjpeg fills what is missing: a picture cut short is shown, not refused, and nothing
    // is read past the end of the bytes.
    const std::string jpeg = EncodeJpeg(64, 64, Pattern(64, 64, 3));
    // Guards the cut below: over 1600 bytes remain after 400 are removed, so the end is lost in
    // the pixel data and not in the headers and tables, where a cut means no image.
    ASSERT_GT(jpeg.size(), 2000u);
    const auto result = DecodePromotionImage(jpeg.substr(0, jpeg.size() - 400), ImageLimits{});
    ASSERT_TRUE(result.texture) << result.reason;
    // Only the size is checked, because the pixels filled in for the missing data need not match
    // the pattern.
    EXPECT_EQ(result.texture->width, 64);
    EXPECT_EQ(result.texture->height, 64);
}

}  // namespace
