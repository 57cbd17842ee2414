#pragma once
// The file of baked text faces the web build embeds (regular, then bold; see
// FontAtlas::Bake): "HPF1", then per face a little-endian u32 byte count and the face's bytes.
#include <span>
#include <vector>

namespace platform::web {

std::vector<unsigned char> PackFaces(const std::vector<std::vector<unsigned char>>& faces);
// The faces of a packed file, pointing into it; empty (and one log line) when it is damaged.
std::vector<std::span<const unsigned char>> UnpackFaces(std::span<const unsigned char> file);

}  // namespace platform::web
