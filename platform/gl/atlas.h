#pragma once
// One big RGBA texture on the CPU that sprites and glyphs are packed into (shelf packing), so
// the renderer draws nearly everything from a single texture in few draw calls. Each image gets
// its edge pixels repeated into a one-texel border, so bilinear filtering never bleeds a
// neighbour in. The renderer uploads what changed since its last upload.
//
// The atlas is Size() x Size() texels, but its CPU copy only holds the rows the shelves have
// reached so far (Image().height, grown as images arrive): a start-up that packs a few hundred
// rows neither clears nor uploads the 16 MB a full 2048 atlas would take. Once uploaded, the
// rows of the shelves that are full (no image will ever go there again) are dropped from the
// copy too (DropUploadedShelves): the texture holds them, and the copy keeps only the open shelf.
#include <cstdint>

#include "platform/gl/pixels.h"

namespace platform::gl {

struct AtlasRegion {
    int x = 0, y = 0, w = 0, h = 0;
};

class Atlas {
public:
    explicit Atlas(int size = 2048);

    // False when the atlas is full (the caller draws something plainer instead).
    bool Add(const Pixels& image, AtlasRegion& out);

    // The rows packed so far, Size() texels wide; rows below Image().height are empty. Row y of
    // the atlas is row y - FirstHeldRow() of the copy (0 until shelves are dropped).
    const Pixels& Image() const { return pixels_; }
    int FirstHeldRow() const { return first_; }
    // The copy's pixels of atlas row y (which must be held: y >= FirstHeldRow()).
    const std::uint8_t* Row(int y) const;
    int Size() const { return size_; }

    // Rows touched since the last MarkUploaded, [dirtyTop, dirtyBottom).
    bool Dirty() const { return dirtyBottom_ > dirtyTop_; }
    int DirtyTop() const { return dirtyTop_; }
    int DirtyBottom() const { return dirtyBottom_; }
    void MarkUploaded() { dirtyTop_ = dirtyBottom_ = 0; }
    // After an upload: the copy lets go of the full shelves' rows (nothing dirty is dropped).
    void DropUploadedShelves();

private:
    void Reserve(int rows);

    Pixels pixels_;
    int first_ = 0;  // the atlas row the copy's first row is
    int size_ = 0;
    int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
    int dirtyTop_ = 0, dirtyBottom_ = 0;
};

}  // namespace platform::gl
