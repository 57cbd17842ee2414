// The picture the cross-promotion tests serve as an icon or banner.
#include <string>
#include <vector>

#include "tests/cross/cross_fixture.h"
#include "tests/cross/image_bytes.h"

namespace heptad::testing {

// PNG bytes of a w x h picture whose pixel (x, y) is (x*40, y*40, 200, 255 - x - y).
std::string MakePng(int w, int h) {
    std::vector<unsigned char> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            rgba.push_back(static_cast<unsigned char>(x * 40));
            rgba.push_back(static_cast<unsigned char>(y * 40));
            rgba.push_back(200);
            rgba.push_back(static_cast<unsigned char>(255 - x - y));
        }
    return EncodePng(w, h, 4, rgba);
}

}  // namespace heptad::testing
