/*
 * Joins byte blobs into one length-prefixed file behind a four-byte tag, and splits such a file
 * back into views that copy nothing. Unpacking checks each length against the bytes left before
 * slicing, and one bad length discards every face.
 */
#include "platform/web/shared/font_pack.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "engine/log.h"

namespace platform::web {
namespace {
constexpr unsigned char kMagic[4] = {'H', 'P', 'F', '1'};
}

std::vector<unsigned char> PackFaces(const std::vector<std::vector<unsigned char>>& faces) {
    std::vector<unsigned char> out(std::begin(kMagic), std::end(kMagic));
    for (const auto& face : faces) {
        const auto n = static_cast<std::uint32_t>(face.size());
        // Low byte first whatever the host's byte order: a size of 300 is written as 2C 01 00 00.
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>((n >> shift) & 0xffu));
        out.insert(out.end(), face.begin(), face.end());
    }
    return out;
}

std::vector<std::span<const unsigned char>> UnpackFaces(std::span<const unsigned char> file) {
    std::vector<std::span<const unsigned char>> faces;
    const auto damaged = [&faces]() {
        engine::LogLine("Fonts: the embedded font file is damaged; text will not be drawn");
        faces.clear();
        return faces;
    };
    if (file.size() < sizeof kMagic || !std::equal(std::begin(kMagic), std::end(kMagic), file.begin()))
        return damaged();
    std::size_t pos = sizeof kMagic;
    while (pos < file.size()) {
        if (file.size() - pos < 4) return damaged();
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(file[pos + static_cast<std::size_t>(i)]) << (8 * i);
        pos += 4;
        // pos never passes the end, so the subtraction cannot wrap, while pos + n could where
        // size_t has 32 bits.
        if (file.size() - pos < n) return damaged();
        faces.push_back(file.subspan(pos, n));
        pos += n;
    }
    return faces;
}

}  // namespace platform::web
