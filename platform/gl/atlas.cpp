#include "platform/gl/atlas.h"

#include <algorithm>
#include <cstring>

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
    if (rows <= pixels_.height) return;
    const int grown = std::min(size_, std::max(rows, pixels_.height + kRowStep));
    // Rows lie one after another, so the packed rows keep their place; new rows are empty.
    pixels_.rgba.resize(static_cast<std::size_t>(size_) * static_cast<std::size_t>(grown) * 4u, 0);
    pixels_.height = grown;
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
            std::memcpy(pixels_.At(x0 + 1 + x, y0 + 1 + y), image.At(sx, sy), 4);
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
