#pragma once
// The game's art, drawn in code at start-up: every sprite the scenes name gets a look here,
// rasterized on the CPU into the renderer's atlas. Looks are white where the scene tints them
// (cells, meters, buttons) and fully coloured where the colour carries meaning (the dice).
#include <cstdint>
#include <string_view>

#include "platform/gl/pixels.h"

namespace platform::gl {

// Draws the look of `name` into a fresh `out` of w x h pixels. Returns false when the name has
// no look of its own; `out` then holds the placeholder (a rounded rect in the name's colour).
bool RasterizeSprite(std::string_view name, int w, int h, Pixels& out);

// A soft round dot for particles (white, premultiplied).
void RasterizeParticle(int size, Pixels& out);

// A stable colour for a name, so an unknown sprite still reads as the same thing every run.
std::uint32_t NameHash(std::string_view name);

}  // namespace platform::gl
