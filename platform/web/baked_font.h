#pragma once
// The text faces the web build ships: baked by heptad_font_bake at build time and compiled into
// the program (platform/web/shared/font_pack.h), so the first load fetches no font file.
#include <cstddef>

namespace platform::web {

// Generated from the baked font file by the build.
extern const unsigned char* const kBakedFont;
extern const std::size_t kBakedFontSize;

// Makes the renderer's (and the layout probe's) default font paths load the embedded faces.
// False, with a log line, when the embedded file is damaged; text is then not drawn.
bool ProvideEmbeddedFonts();

}  // namespace platform::web
