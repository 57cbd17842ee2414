#pragma once
// What is on the screen and where, without drawing: every visible label, image, control,
// sprite and particle burst with its box in the view's pixels, as the renderer would place it
// (both take their geometry from view_space.h). Tests check the layout with it, and the web
// build hands it to the browser tests as JSON.
#include <string>
#include <vector>

#include "platform/gl/font_atlas.h"
#include "platform/gl/renderer.h"

namespace engine {
class Engine;
}

namespace platform::gl {

struct LaidOutItem {
    std::string path;                  // names from the scene root, "/"-joined: "Canvas/HighScoreUI/ScoreText"
    std::string kind;                  // "label", "image", "raw", "button", "toggle", "control", "sprite", "particles"
    std::string text;                  // labels only
    float x = 0, y = 0, w = 0, h = 0;  // bounding box in view pixels, origin top left of the view, y down
    float alpha = 1;                   // effective (group alpha x colour alpha)
    int canvasOrder = 0;               // the canvas's sort order; kWorldOrder for the world
    bool pressed = false;              // buttons and toggles held down
    std::string state;                 // animated sprites: the animation state playing
};
constexpr int kWorldOrder = -(1 << 30);

// The fonts that give labels the box of their ink (the glyphs' outlines as the renderer draws
// them). Without them (or when neither font loads) a label's box is its layout rectangle.
class LabelFonts {
public:
    explicit LabelFonts(int atlasSize = 1024) : atlas_(atlasSize) {}
    bool Load(const RendererOptions& options = {});
    const FontAtlas& Regular() const { return regular_; }
    const FontAtlas& Bold() const { return bold_; }

private:
    Atlas atlas_;
    FontAtlas regular_, bold_;
};

// In drawing order, as the renderer draws: the world's sprites and bursts by sorting layer and
// order, the canvases of order 0 and below, the sprites over the interface, the canvases above;
// each canvas in hierarchy order. Transparent items are listed too, with
// their alpha (a label fading in is still laid out); objects inactive in the hierarchy are not.
std::vector<LaidOutItem> DescribeLayout(const engine::Engine& e, const Viewport& vp, const LabelFonts* fonts = nullptr);
// {"frame":N,"scene":"name","view":{"x","y","width","height"},"items":[{...}]}; the view's x and
// y count from the framebuffer's top left; an item's "canvasOrder" is null in the world.
std::string DescribeLayoutJson(const engine::Engine& e, const Viewport& vp, const LabelFonts* fonts = nullptr);

}  // namespace platform::gl
