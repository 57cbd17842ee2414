#pragma once
// Draws the engine's state with OpenGL ES 2.0 (nothing WebGL 1 lacks): the world's sprites and
// particles through the main camera, sorted by sorting layer and order, then every canvas in
// hierarchy order, scaled from the 1080 x 1920 reference frame. Sprites and glyphs share one
// atlas, so a frame is a handful of draw calls; raw images bring their own textures.
//
// The renderer only reads: it never changes an object, a component or the clocks. Its buffers
// keep their capacity between frames, so a steady scene draws without heap allocations.
//
// Each frame builds the whole draw list (vertices, batches, the view, the background) from the
// scene and compares it with the one drawn last; an identical frame makes no GL call at all.
// Building stays cheap: what each object draws is found once and kept until the object
// changes (another object at its place, a component added), world matrices are carried down
// the tree instead of walking up from every corner, and the glyph quads of a label are kept
// until its text, font, size, alignment or box changes. A changed frame uploads only the span
// of vertices that differs.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/media.h"
#include "platform/gl/atlas.h"
#include "platform/gl/font_atlas.h"
#include "platform/gl/pixels.h"
#include "platform/gl/view_space.h"

namespace engine {
class Object;
class SpriteRenderer;
class ParticleEffect;
class Image;
class RawImage;
class TextLabel;
}  // namespace engine

namespace platform::gl {

// Where the game's view lies in the framebuffer. Coordinates in framebuffer pixels, origin
// bottom left (as GL counts).
struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
    int framebufferWidth = 0, framebufferHeight = 0;
};
// A view of `aspect` (width / height), as large as fits, centred, the rest left as bars.
Viewport Letterbox(int framebufferWidth, int framebufferHeight, float aspect = 1080.f / 1920.f);
// The view the front ends use: the whole framebuffer for a portrait shape the layout fills
// (engine::kWidestViewAspect to engine::kTallestViewAspect, 3:4 to 9:21), otherwise letterboxed
// to the nearer end of that range (a landscape window gets a 3:4 view with bars at the sides).
Viewport FitView(int framebufferWidth, int framebufferHeight);

struct RendererOptions {
    std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string boldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    int atlasSize = 2048;
    float pixelsPerUnit = 96.f;  // art resolution of world sprites (a cell is 1.8 units)
    int maxSpritePixels = 256;
    // Keep the picture in a framebuffer of our own between frames and paint again only the
    // rectangles whose drawing changed, then copy the whole picture to the target. Off: every
    // changed frame paints everything straight into the target (the reference the kept
    // picture must equal, pixel for pixel).
    bool partialRepaint = true;
    // The target itself keeps its pixels between frames (a browser canvas made to preserve its
    // drawing buffer): the changed rectangles are painted straight into it, with no picture
    // of our own and no copy.
    bool targetKeepsPixels = false;
};

struct FrameStats {
    int drawCalls = 0;
    int quads = 0;
    // Pixels the last Draw asked GL to fill: each clear's area, each primitive's box within the
    // repainted rectangles, and the copy to the target (an estimate of the fill rate spent;
    // a rotated quad counts its box).
    long long filledPixels = 0;
    int repaintedRects = 0;  // 0: nothing painted; -1: the whole view painted again
};

class Renderer final : public engine::FrameSink {
public:
    // World sprites on this sorting layer and above draw over the canvases of sorting order 0
    // and below (the game's interface) and under the canvases above them.
    static constexpr int kOverUiSortingLayer = engine::kOverUiSortingLayer;

    Renderer();
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Needs the GL context current. Logs and returns false when the shaders do not build.
    bool Init(RendererOptions options = {});
    void Shutdown();  // frees the GL objects (context still current)
    // After the context was lost and given back (a browser's WebGL context): every GL object
    // held died with the old one, so all are made again in the current context (programs,
    // buffers, the atlas packed again from the art and the baked glyphs, raw and video
    // textures on their next use), with the options Init was given. The next Draw paints the
    // whole view. Logs and returns false when the shaders do not build.
    bool RebuildAfterContextLoss();

    void SetViewport(const Viewport& v) { viewport_ = v; }
    const Viewport& GetViewport() const { return viewport_; }

    void Draw(engine::Engine& engine) override;
    // The next Draw draws and presents even when nothing changed (for a front end whose
    // framebuffer lost its picture: a new context, an exposed window without a kept buffer).
    void Invalidate() { forceDraw_ = true; }

    // Reads back the game's view of the last frame (straight RGBA, rows from the top). After a
    // Draw that changed nothing the framebuffer may hold an older picture (the back buffer of a
    // swap chain), so the last frame's list is painted again first.
    void ReadViewport(Pixels& out) const;

    const FrameStats& LastFrame() const { return stats_; }
    // filledPixels summed over every Draw since Init.
    double FilledPixelsTotal() const { return filledTotal_; }
    // True when the last Draw put new pixels in the framebuffer; a front end presents (swaps,
    // lets the browser composite) only then. False when the frame would have drawn exactly
    // what the one before it drew.
    bool LastDrawChanged() const { return lastDrawChanged_; }
    const Atlas& GetAtlas() const { return atlas_; }

private:
    // Drops every GL name and what was drawn with them, so the next frame starts afresh.
    void ForgetGlObjects();
    struct Vertex {
        float x, y, u, v;
        std::uint8_t r, g, b, a;
        float sdf;  // 0: a plain texel; else the distance field's smoothing width
    };
    struct Batch {
        unsigned texture;
        int first, count;
    };
    struct Region {
        float u0, v0, u1, v1;
    };
    // A rectangle of framebuffer pixels, [x0, x1) x [y0, y1), origin bottom left.
    struct PixelRect {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        long long Area() const { return x1 > x0 && y1 > y0 ? static_cast<long long>(x1 - x0) * (y1 - y0) : 0; }
    };
    // One pushed quad or triangle: what it looks like (a hash of its vertices and texture) and
    // the pixels it may touch.
    struct Primitive {
        std::uint64_t hash;
        int first, count;
        unsigned texture;
        PixelRect box;
    };
    // An object's world matrix: x' = m0 x + m2 y + m4, y' = m1 x + m3 y + m5 (as the engine's).
    struct Affine {
        float m[6];
        engine::Vec2 Apply(engine::Vec2 p) const {
            return {m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]};
        }
    };
    struct WorldItem {
        int layer, order;
        std::uint32_t sequence;
        const engine::Component* component;  // none: a video over the whole view
        bool particle;
        bool animated;
        Affine world;
        const engine::VideoPlayer* video = nullptr;  // its picture replaces the sprite's
    };
    struct CanvasRoot {
        int order;
        const engine::Object* root;
        Affine world;
    };
    // What one object draws, in its components' order, and the components that change how.
    enum class PartKind : std::uint8_t { Image, Raw, Label, Particles, Sprite, ToggleRing };
    struct Part {
        PartKind kind;
        const engine::Component* component;
    };
    struct Look {
        const engine::Object* object = nullptr;
        std::shared_ptr<engine::LifeToken> life;  // held: no later object can pass for this one
        std::size_t components = 0;               // objects only gain components
        const engine::Canvas* canvas = nullptr;
        const engine::CanvasGroup* group = nullptr;
        const engine::UiControl* control = nullptr;  // the first control
        bool controlShowsPress = false;              // it is a button or a toggle
        const engine::Toggle* toggle = nullptr;
        bool animated = false;                       // has an animator (the lesson's hand)
        const engine::VideoPlayer* video = nullptr;  // the first video player
        bool sprite = false;                         // has a sprite renderer
        std::vector<Part> parts;
    };
    // A label's glyph quads in its local units, with what they were laid out from.
    struct GlyphQuad {
        float x0, y0, x1, y1;
        Region uv;
    };
    struct TextLayout {
        const FontAtlas* font = nullptr;
        std::string text;
        float fontSize = 0.f;
        engine::Vec2 size{};
        engine::TextAlign align = engine::TextAlign::Center;
        float scale = 1.f;
        std::vector<GlyphQuad> glyphs;
    };
    struct RawTexture {
        unsigned id = 0;
        std::uint64_t version = 0;
        std::weak_ptr<engine::Texture> source;
    };
    // The texture a video player's pictures go to, replaced (or resized) only when a new
    // picture has come.
    struct VideoTexture {
        unsigned id = 0;
        std::uint64_t version = 0;
        int width = 0, height = 0;
        bool used = false;  // drawn this frame; the others are freed after it
    };

    const Region& SpriteRegion(const engine::Sprite* sprite);
    unsigned RawTextureFor(const std::shared_ptr<engine::Texture>& texture);
    unsigned VideoTextureFor(const engine::VideoPlayer& player, const engine::Texture& picture);
    void DropUnusedVideoTextures();

    // The object's look from the plan, found again only when the object is not the one seen
    // at this place in the last frame's walk.
    Look& NextLook(const engine::Object& o);
    static void Describe(const engine::Object& o, Look& look);
    const TextLayout& LayoutFor(const engine::TextLabel& label, const FontAtlas& font);

    void CollectWorld(const engine::Object& o, const Affine* parent, std::uint32_t& sequence);
    void DrawWorldSprite(const engine::SpriteRenderer& sr, const Affine& m, bool animated,
                         const engine::VideoPlayer* video = nullptr);
    // A video player without a sprite renderer (a full-screen advertisement): its picture fits
    // the whole view, on black.
    void DrawFullViewVideo(const engine::VideoPlayer& player);
    // Where an animated sprite shows this frame: an offset in world units and a scale.
    bool AnimatedPose(const engine::Object& o, engine::Vec2& shift, float& scale) const;
    void DrawParticles(const engine::ParticleEffect& fx, bool canvas, const Affine& m);
    void DrawCanvasTree(const engine::Object& o, float alpha, const Affine& m);
    void DrawImage(const engine::Image& image, float alpha, const Affine& m);
    void DrawSliced(const Affine& m, float hw, float hh, float corner, const Region& uv, const engine::Color& c);
    void DrawRawImage(const engine::RawImage& image, float alpha, const Affine& m);
    void DrawLabel(const engine::TextLabel& label, float alpha, const Affine& m);

    // Quads in the current space (world or canvas), corners in the object's local space.
    void Quad(unsigned texture, const Affine& m, float x0, float y0, float x1, float y1, const Region& uv,
              const engine::Color& color, float sdf = 0.f);
    void Triangle(unsigned texture, const Affine& m, const float (*p)[2], const float (*uv)[2],
                  const engine::Color& color);
    void UseSpace(const SpaceMapping& m) {
        scaleX_ = m.scaleX;
        scaleY_ = m.scaleY;
        offsetX_ = m.offsetX;
        offsetY_ = m.offsetY;
        pixelsPerUnit_ = m.pixelsPerUnit;
    }
    void Push(unsigned texture, const Vertex* v, int n);
    bool SameAsDrawn() const;
    void UploadAtlas();
    void UploadVertices();  // the span of vertices_ that differs from what the buffer holds
    void Paint() const;     // clears and draws the drawn list (no uploads)
    // The kept picture: its framebuffer at the view's size (false when it cannot be made).
    bool EnsureKept();
    // The rectangles where this frame's list paints differently from the drawn one; false when
    // the whole view must be painted again.
    bool FindDamage();
    void AddDamage(const PixelRect& r);
    void PaintKept(bool whole);  // into the kept picture, the damage only unless whole
    void DrawBatches() const;
    void BeginDrawing() const;  // the program, blending and vertex arrays of the lists
    void EndDrawing() const;
    // The drawn primitives that may touch the rectangle, in order, in as few draws as cheap.
    void DrawInside(const PixelRect& r) const;
    void CopyKeptToTarget() const;
    long long FillInside(const std::vector<Primitive>& prims, const PixelRect& r) const;

    RendererOptions options_;
    Viewport viewport_;
    bool ready_ = false;
    unsigned program_ = 0, vbo_ = 0, atlasTexture_ = 0;
    int attribPos_ = -1, attribUv_ = -1, attribColor_ = -1, attribSdf_ = -1, uniformTex_ = -1;

    Atlas atlas_;
    FontAtlas regular_, bold_;
    Region white_{};     // a plain texel for untextured rects
    Region particle_{};  // the particle dot
    Region ring_{};      // the mark of a toggle that is on
    std::unordered_map<const engine::Sprite*, Region> sprites_;
    std::unordered_set<std::string> unknownNames_;
    std::unordered_map<const engine::Texture*, RawTexture> rawTextures_;
    std::unordered_map<const engine::VideoPlayer*, VideoTexture> videoTextures_;
    Pixels scratch_;

    // Space of the quads being emitted: world through the camera, or the canvas.
    float scaleX_ = 1.f, scaleY_ = 1.f, offsetX_ = 0.f, offsetY_ = 0.f;
    engine::Vec2 shift_{};  // added to the current quad's corners, before the projection
    // The held button being drawn: its colour factor, and its scale around its centre.
    float tint_ = 1.f, pressScale_ = 1.f;
    engine::Vec2 pressCentre_{};
    engine::Vec2 Pressed(engine::Vec2 p) const {
        return pressScale_ == 1.f ? p : pressCentre_ + (p - pressCentre_) * pressScale_;
    }
    engine::Engine* engine_ = nullptr;  // during Draw
    float pixelsPerUnit_ = 1.f;         // screen pixels per unit of the current space
    std::vector<Vertex> vertices_;
    std::vector<Batch> batches_;
    std::vector<WorldItem> world_;
    std::vector<CanvasRoot> canvases_;
    std::vector<Look> plan_;  // in the order the walks meet the objects
    std::size_t planCursor_ = 0;
    std::vector<TextLayout> texts_;  // in the order the labels are drawn
    std::size_t textCursor_ = 0;
    engine::Color background_{};
    bool texturesChanged_ = false;  // the atlas or a raw texture was uploaded this frame

    // The list last handed to GL; the vertex buffer holds drawnVertices_.
    std::vector<Vertex> drawnVertices_;
    std::vector<Batch> drawnBatches_;
    Viewport drawnViewport_;
    engine::Color drawnBackground_{};
    bool drawn_ = false;
    bool forceDraw_ = false;
    std::size_t bufferVertices_ = 0;  // the vertex buffer's size
    FrameStats stats_;
    bool lastDrawChanged_ = true;
    double filledTotal_ = 0.0;

    // The primitives of vertices_ and of drawnVertices_, in order.
    std::vector<Primitive> prims_, drawnPrims_;
    std::vector<unsigned> changedTextures_;  // raw textures given new pixels this frame
    // Matching this frame's primitives with the drawn ones: drawn indices chained by hash.
    std::vector<int> hashHeads_, hashNext_;
    std::vector<char> matched_;
    std::vector<PixelRect> damage_;
    // The kept picture and the program that copies it to the target.
    unsigned keptFbo_ = 0, keptTexture_ = 0, copyProgram_ = 0, copyVbo_ = 0;
    int copyAttribPos_ = -1, copyUniformTex_ = -1;
    int keptWidth_ = 0, keptHeight_ = 0;
    bool keptValid_ = false;   // the kept picture holds the drawn list's frame
    bool keptFailed_ = false;  // no framebuffer could be made: paint straight into the target
    int target_ = 0;           // the framebuffer bound when Draw began
};

}  // namespace platform::gl
