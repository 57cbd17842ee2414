#include "platform/gl/atlas.h"

#include <algorithm>
#include <cstring>

namespace platform::gl {

Atlas::Atlas(int size) { pixels_.Resize(size, size); }

bool Atlas::Add(const Pixels& image, AtlasRegion& out) {
    const int size = pixels_.width;
    const int w = image.width + 2, h = image.height + 2;  // with the repeated border
    if (w > size || h > size || image.width <= 0 || image.height <= 0) return false;
    if (shelfX_ + w > size) {  // next shelf
        shelfY_ += shelfH_;
        shelfX_ = 0;
        shelfH_ = 0;
    }
    if (shelfY_ + h > size) return false;
    const int x0 = shelfX_, y0 = shelfY_;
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
