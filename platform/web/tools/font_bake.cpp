// heptad_font_bake: bakes the game's two text faces into the compact file the web build
// embeds (platform/web/shared/font_pack.h). Run on the build machine, where the TrueType files
// are; the browser then gets ready distance fields instead of two large font files.
//
//   heptad_font_bake OUT [--pixels N] [--padding N] [--regular TTF] [--bold TTF]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gl/font_atlas.h"
#include "platform/gl/renderer.h"
#include "platform/web/shared/font_pack.h"

int main(int argc, char** argv) {
    const platform::gl::RendererOptions defaults;
    std::string out, regular = defaults.fontPath, bold = defaults.boldFontPath;
    float pixels = 48.f;
    int padding = platform::gl::FontAtlas::kPadding;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--pixels" && value) {
            pixels = std::strtof(value, nullptr);
            ++i;
        } else if (arg == "--padding" && value) {
            padding = static_cast<int>(std::strtol(value, nullptr, 10));
            ++i;
        } else if (arg == "--regular" && value) {
            regular = value;
            ++i;
        } else if (arg == "--bold" && value) {
            bold = value;
            ++i;
        } else if (out.empty() && !arg.empty() && arg[0] != '-') {
            out = arg;
        } else {
            std::fprintf(stderr,
                         "heptad_font_bake: bad argument '%s'\nusage: heptad_font_bake OUT [--pixels N] [--padding N] "
                         "[--regular TTF] [--bold TTF]\n",
                         arg.c_str());
            return 2;
        }
    }
    if (out.empty() || !(pixels >= 8.f && pixels <= 256.f) || padding < 1 ||
        padding > platform::gl::FontAtlas::kPadding) {
        std::fprintf(
            stderr,
            "usage: heptad_font_bake OUT [--pixels N (8-256)] [--padding N (1-%d)] [--regular TTF] [--bold TTF]\n",
            platform::gl::FontAtlas::kPadding);
        return 2;
    }
    // The bold face draws the regular's letters made thicker: one set of distance fields.
    std::vector<std::vector<unsigned char>> faces;
    faces.push_back(platform::gl::FontAtlas::Bake(regular, pixels, padding));
    if (faces.back().empty()) return 1;  // Bake said why
    faces.push_back(platform::gl::FontAtlas::BakeBorrowing(bold, faces.front()));
    if (faces.back().empty()) return 1;
    const std::vector<unsigned char> file = platform::web::PackFaces(faces);
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    f.close();
    if (!f) {
        std::fprintf(stderr, "heptad_font_bake: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("heptad_font_bake: %s: %zu bytes (%zu + %zu), %.0f pixels per em, %d texels of padding\n", out.c_str(),
                file.size(), faces[0].size(), faces[1].size(), static_cast<double>(pixels), padding);
    return 0;
}
