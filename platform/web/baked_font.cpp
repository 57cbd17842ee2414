/*
 * Unpacks the type faces compiled into the program and registers them with the font atlas under
 * the renderer's default regular and bold paths.
 */
#include "platform/web/baked_font.h"

#include "engine/log.h"
#include "platform/gl/font_atlas.h"
#include "platform/gl/renderer.h"
#include "platform/web/shared/font_pack.h"

namespace platform::web {

bool ProvideEmbeddedFonts() {
    const auto faces = UnpackFaces({kBakedFont, kBakedFontSize});
    if (faces.size() != 2) {
        // A count such as 1 or 3 is logged here; an empty result returns false without a line.
        if (!faces.empty())
            engine::LogLine("Fonts: the embedded font file holds " + std::to_string(faces.size()) + " faces, not 2");
        return false;
    }
    const gl::RendererOptions defaults;
    gl::FontAtlas::ProvideBaked(defaults.fontPath, faces[0]);
    gl::FontAtlas::ProvideBaked(defaults.boldFontPath, faces[1], faces[0]);  // bold borrows the regular's letters
    return true;
}

}  // namespace platform::web
