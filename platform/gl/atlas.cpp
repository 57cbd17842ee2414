#include "platform/gl/atlas.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace platform::gl {

namespace {
// The CPU copy grows in steps of this many rows (or the whole rest of the atlas).
constexpr int kRowStep = 128;
}  // namespace

Atlas::Atlas(int size) : size_(std::max(size, 0)) {
    pixels_.width = size_;
    pixels_.height = 0;
}

void Atlas::Reserve(int rows) {
    rows -= first_;  // rows of the copy
    if (rows <= pixels_.height) return;
    const int grown = std::min(size_ - first_, std::max(rows, pixels_.height + kRowStep));
    // Rows lie one after another, so the packed rows keep their place; new rows are empty.
    pixels_.rgba.resize(static_cast<std::size_t>(size_) * static_cast<std::size_t>(grown) * 4u, 0);
    pixels_.height = grown;
}

const std::uint8_t* Atlas::Row(int y) const {
    return pixels_.rgba.data() + static_cast<std::size_t>(y - first_) * static_cast<std::size_t>(size_) * 4u;
}

void Atlas::DropUploadedShelves() {
    if (Dirty()) return;
    const int drop = shelfY_ - first_;  // rows above the open shelf: full, and in the texture
    if (drop <= 0) return;
    const std::size_t rowBytes = static_cast<std::size_t>(size_) * 4u;
    const int keep = std::max(0, pixels_.height - drop);
    std::vector<std::uint8_t> rest(
        pixels_.rgba.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                   pixels_.rgba.size(), static_cast<std::size_t>(drop) * rowBytes)),
        pixels_.rgba.end());
    pixels_.rgba = std::move(rest);  // a fresh vector: the dropped rows' memory goes back
    pixels_.height = keep;
    first_ = shelfY_;
}

bool Atlas::Add(const Pixels& image, AtlasRegion& out) {
    const int size = size_;
    const int w = image.width + 2, h = image.height + 2;  // with the repeated border
    if (w > size || h > size || image.width <= 0 || image.height <= 0) return false;
    if (shelfX_ + w > size) {  // next shelf
        shelfY_ += shelfH_;
        shelfX_ = 0;
        shelfH_ = 0;
    }
    if (shelfY_ + h > size) return false;
    const int x0 = shelfX_, y0 = shelfY_;
    Reserve(y0 + h);
    shelfX_ += w;
    shelfH_ = std::max(shelfH_, h);

    for (int y = -1; y <= image.height; ++y) {
        const int sy = std::clamp(y, 0, image.height - 1);
        for (int x = -1; x <= image.width; ++x) {
            const int sx = std::clamp(x, 0, image.width - 1);
            std::memcpy(pixels_.At(x0 + 1 + x, y0 + 1 + y - first_), image.At(sx, sy), 4);
        }
    }
    out = {x0 + 1, y0 + 1, image.width, image.height};
    if (!Dirty()) {
        dirtyTop_ = y0;
        dirtyBottom_ = y0 + h;
    } else {
        dirtyTop_ = std::min(dirtyTop_, y0);
        dirtyBottom_ = std::max(dirtyBottom_, y0 + h);
    }
    return true;
}

}  // namespace platform::gl
