#pragma once
// Image files made in the test, from pixels the test knows: PNG (lossless, any channel count)
// and JPEG (lossy; flat blocks of colour come back within a few steps).
#include <string>
#include <vector>

namespace heptad::testing {

// `pixels` holds w * h * channels bytes, rows top first.
std::string EncodePng(int w, int h, int channels, const std::vector<unsigned char>& pixels);
// RGB pixels, quality 100 (no colour subsampling).
std::string EncodeJpeg(int w, int h, const std::vector<unsigned char>& rgb);

// The bytes of one of the hostile sample files kept under tests/fixtures/hostile.
std::string HostileFile(const std::string& name);

}  // namespace heptad::testing
