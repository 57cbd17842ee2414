#pragma once
// PNG files for screenshots and the golden-image tests (straight RGBA8, rows from the top).
#include <string>

#include "platform/gl/pixels.h"

namespace platform::gl {

bool WritePng(const std::string& path, const Pixels& image);
bool ReadPng(const std::string& path, Pixels& image);

}  // namespace platform::gl
