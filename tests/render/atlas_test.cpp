// The sprite atlas's CPU copy: it holds only the rows packed so far and grows as images arrive,
// without moving or losing what is already packed; what the renderer uploads always lies
// inside it.
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gl/atlas.h"

namespace {

using platform::gl::Atlas;
using platform::gl::AtlasRegion;
using platform::gl::Pixels;

// An image whose every pixel says where it is and which image it belongs to.
Pixels Stamp(int w, int h, std::uint8_t id) {
    Pixels p;
    p.Resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = p.At(x, y);
            // Coordinates are cut to a byte and repeat every 256 texels, so column 300 is stored
            // as 44. The id in the third byte tells the images apart.
            px[0] = static_cast<std::uint8_t>(x);
            px[1] = static_cast<std::uint8_t>(y);
            px[2] = id;
            px[3] = 255;
        }
    return p;
}

// Compares the region and a one-texel border around it with the source. Clamping makes the border
// expect the nearest edge pixel: x = -1 is matched with column 0, and x = r.w with column r.w - 1.
bool Holds(const Atlas& atlas, const AtlasRegion& r, const Pixels& image) {
    const Pixels& a = atlas.Image();
    // The lower border is row r.y + r.h, which has to exist in the copy before it is read. A
    // region at y = 1 with h = 30 needs 32 rows.
    if (r.y + r.h + 1 > a.height) return false;
    for (int y = -1; y <= r.h; ++y)
        for (int x = -1; x <= r.w; ++x) {
            const int sx = std::clamp(x, 0, r.w - 1), sy = std::clamp(y, 0, r.h - 1);
            for (int c = 0; c < 4; ++c)
                if (a.At(r.x + x, r.y + y)[c] != image.At(sx, sy)[c]) return false;
        }
    return true;
}

TEST(AtlasTest, GrowsRowByRowKeepingWhatIsPackedAndUploadsOnlyInsideItsCopy) {
    Atlas atlas(1024);
    EXPECT_EQ(atlas.Size(), 1024);
    EXPECT_EQ(atlas.Image().width, 1024);
    EXPECT_EQ(atlas.Image().height, 0) << "nothing packed, nothing held";

    struct Packed {
        Pixels image;
        AtlasRegion region;
    };
    std::vector<Packed> packed;
    // Sizes that fill shelves of different heights, past several growth steps of the copy.
    const int sizes[][2] = {{4, 4}, {30, 20}, {100, 60}, {200, 90}, {250, 40}, {60, 120}, {500, 30}, {90, 90}};
    std::uint8_t id = 1;
    for (int round = 0; round < 2; ++round) {
        for (const auto& s : sizes) {
            Packed p{Stamp(s[0], s[1], id++), {}};
            ASSERT_TRUE(atlas.Add(p.image, p.region)) << s[0] << "x" << s[1] << " in round " << round;
            ASSERT_TRUE(atlas.Dirty());
            // The dirty rows have to take in the border above and below the image. The bottom is
            // exclusive: y = 1 and h = 4 need at least 0 to 6.
            EXPECT_LE(atlas.DirtyTop(), p.region.y - 1);
            EXPECT_GE(atlas.DirtyBottom(), p.region.y + p.region.h + 1);
            EXPECT_LE(atlas.DirtyBottom(), atlas.Image().height) << "the upload would read past the copy";
            packed.push_back(std::move(p));
            // Resetting here makes the next Dirty check speak for the next image alone.
            atlas.MarkUploaded();
        }
        // Checked after the first round only; by the end the copy may have reached its full size,
        // so the later check allows equality.
        if (round == 0) {
            EXPECT_LT(atlas.Image().height, atlas.Size()) << "the copy holds only the rows reached";
        }
    }
    EXPECT_LE(atlas.Image().height, atlas.Size());
    EXPECT_EQ(atlas.Image().rgba.size(), static_cast<std::size_t>(atlas.Image().width) * atlas.Image().height * 4u);
    // Compared once all images are in, so damage done by any growth step along the way shows up.
    for (const Packed& p : packed)
        EXPECT_TRUE(Holds(atlas, p.region, p.image))
            << "image " << int(p.image.At(0, 0)[2]) << " moved or was lost as the copy grew";
}

// Once uploaded, full shelves leave the CPU copy (the texture holds them); the open shelf
// stays, and images still packed onto it, and on later shelves, land where their regions say.
TEST(AtlasTest, AfterAnUploadTheCopyKeepsOnlyTheOpenShelf) {
    Atlas atlas(512);
    std::vector<std::pair<Pixels, AtlasRegion>> packed;
    std::uint8_t id = 1;
    auto add = [&](int w, int h) {
        Pixels image = Stamp(w, h, id++);
        AtlasRegion r;
        ASSERT_TRUE(atlas.Add(image, r));
        packed.emplace_back(std::move(image), r);
    };
    for (int i = 0; i < 15; ++i) add(100, 40);  // three shelves of five
    add(60, 30);                                // the open (fourth) shelf
    const int heldBefore = atlas.Image().height;
    atlas.DropUploadedShelves();
    EXPECT_EQ(atlas.Image().height, heldBefore) << "nothing is dropped before it is uploaded";
    EXPECT_EQ(atlas.FirstHeldRow(), 0);
    atlas.MarkUploaded();
    atlas.DropUploadedShelves();
    EXPECT_EQ(atlas.FirstHeldRow(), 3 * 42) << "the three full shelves are in the texture";
    EXPECT_LT(atlas.Image().rgba.size(), static_cast<std::size_t>(heldBefore) * 512u * 4u);
    EXPECT_EQ(atlas.Image().rgba.size(), static_cast<std::size_t>(atlas.Image().width) * atlas.Image().height * 4u);

    add(60, 30);    // still the open shelf
    add(200, 100);  // a new shelf below it
    ASSERT_TRUE(atlas.Dirty());
    EXPECT_GE(atlas.DirtyTop(), atlas.FirstHeldRow()) << "what is to upload is all in the copy";
    EXPECT_LE(atlas.DirtyBottom(), atlas.FirstHeldRow() + atlas.Image().height);
    for (std::size_t k = 15; k < packed.size(); ++k) {
        const auto& [image, r] = packed[k];
        for (int y = -1; y <= r.h; ++y)
            for (int x = -1; x <= r.w; ++x) {
                const int sx = std::clamp(x, 0, r.w - 1), sy = std::clamp(y, 0, r.h - 1);
                const std::uint8_t* px = atlas.Row(r.y + y) + static_cast<std::size_t>(r.x + x) * 4u;
                ASSERT_EQ(std::memcmp(px, image.At(sx, sy), 4), 0) << "image " << k << " at " << x << "," << y;
            }
    }
}

TEST(AtlasTest, RefusesWhatDoesNotFitAndStaysWithinItsSize) {
    struct Case {
        const char* what;
        int w, h;
    };
    const Case refused[] = {{"wider than the atlas", 64, 8}, {"taller than the atlas", 8, 64}, {"empty", 0, 5}};
    for (const Case& c : refused) {
        Atlas atlas(64);
        AtlasRegion r;
        Pixels image;
        image.Resize(c.w, c.h);
        EXPECT_FALSE(atlas.Add(image, r)) << c.what;
        EXPECT_FALSE(atlas.Dirty()) << c.what;
    }

    Atlas atlas(64);
    AtlasRegion r;
    const Pixels block = Stamp(30, 30, 7);
    int added = 0;
    while (atlas.Add(block, r)) ++added;
    EXPECT_EQ(added, 4) << "two shelves of two 32-texel cells";
    EXPECT_EQ(atlas.Image().height, 64);
    // The refused fifth call has to leave r as the fourth one set it, or this would compare the
    // wrong place.
    EXPECT_TRUE(Holds(atlas, r, block)) << "the last image that fitted is intact";
}

}  // namespace
