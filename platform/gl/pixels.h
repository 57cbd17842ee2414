#pragma once
// A CPU image the generated art and the font baker draw into: RGBA8 with premultiplied alpha,
// rows from the top. The renderer blends premultiplied, so edges filter without dark fringes.
#include <cstdint>
#include <vector>

namespace platform::gl {

struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;

    void Resize(int w, int h) {
        width = w;
        height = h;
        rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u, 0);
    }
    std::uint8_t* At(int x, int y) {
        return rgba.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4u;
    }
    const std::uint8_t* At(int x, int y) const {
        return rgba.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4u;
    }
};

}  // namespace platform::gl
