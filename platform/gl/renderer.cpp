/*
 * Turns the engine's object tree into textured triangles and paints them with GLES2, doing so only
 * when the picture differs from the last one painted. Init must have succeeded before Draw does
 * anything. Draw walks the scenes, sorts world items and canvases, and emits primitives through
 * Push into vertices_, batches_ and prims_, which are compared with the drawn copies of the last
 * painted frame. If they differ, the changes are uploaded, the lists swapped, and the view painted
 * whole or in changed rectangles, directly or through a kept off-screen picture.
 */
#include "platform/gl/renderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/gl/sprite_art.h"
#include "platform/gl/view_space.h"

namespace platform::gl {
namespace {

// Positions arrive already in clip space, because Quad and Triangle apply all transforms on the
// CPU. That lets quads of different objects share one draw call and lets two frames be compared by
// their vertex bytes.
constexpr const char* kVertexShader = R"(
attribute vec2 a_pos;
attribute vec2 a_uv;
attribute vec4 a_color;
attribute float a_sdf;
varying vec2 v_uv;
varying vec4 v_color;
varying float v_sdf;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_sdf = a_sdf;
    gl_Position = vec4(a_pos, 0.0, 1.0);
}
)";

// Colours arrive premultiplied, and so are the atlas texels; glyphs are distance fields read
// from alpha, smoothed over about one screen pixel.
constexpr const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D u_tex;
varying vec2 v_uv;
varying vec4 v_color;
varying float v_sdf;
void main() {
    vec4 t = texture2D(u_tex, v_uv);
    if (v_sdf > 0.0) {
        float a = smoothstep(0.70588 - v_sdf, 0.70588 + v_sdf, t.a);
        gl_FragColor = v_color * a;
    } else {
        gl_FragColor = t * v_color;
    }
}
)";

// Copies the kept picture to the target texel for pixel. The texture coordinate needs more
// than mediump's 11 bits on a buffer over 2048 pixels tall.
constexpr const char* kCopyVertexShader = R"(
attribute vec2 a_pos;
varying vec2 v_uv;
void main() {
    v_uv = a_pos * 0.5 + 0.5;
    gl_Position = vec4(a_pos, 0.0, 1.0);
}
)";
// GLES2 does not require highp in fragment shaders. Where the macro is not defined, mediump keeps
// the shader compiling.
constexpr const char* kCopyFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D u_tex;
varying vec2 v_uv;
void main() {
    gl_FragColor = texture2D(u_tex, v_uv);
}
)";

// Changed rectangles kept apart before the nearest two merge, and the share of the view past
// which painting it all again is as cheap as painting the pieces.
constexpr std::size_t kMaxDamageRects = 6;
// In tenths of the view's area. On a view of 1000 x 500, damage of up to 300000 pixels is painted
// in pieces; anything above that repaints the view.
constexpr long long kWholeViewShareTenths = 6;

// Caps the quads one effect may emit, whatever its burst asks for.
constexpr int kMaxParticles = 128;
// Room kept per object's look and per label's layout, so that the slots the objects and
// labels pass through as the tree changes shape seldom grow during play.
constexpr std::size_t kPartsPerLook = 4;
constexpr std::size_t kGlyphsPerText = 48;
// A full-view video takes the layer after this one, so it sorts behind the effects in the list and
// is drawn later.
constexpr int kParticleLayer = 1 << 20;  // effects play above every sprite
// A button or toggle held down draws darker and a little smaller around its centre, children
// (its caption) included, so a press shows before the release acts.
constexpr float kPressedTint = 0.85f;
// The press travels through tint_, pressScale_ and pressCentre_ rather than through parameters, so
// whatever sets them must put them back before the next sibling draws.
constexpr float kPressedScale = 0.95f;

// Returns 0 after logging the driver's message. The failed shader is already deleted then, so a
// caller only cleans up the shaders it did get.
unsigned Compile(GLenum type, const char* source) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        engine::LogLine(std::string("Renderer: a shader does not compile: ") + log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Builds a program from two sources, or returns 0 with neither shader nor program left behind.
// What a failure means is up to the caller: Init carries on without the copy program.
unsigned Link(const char* vertex, const char* fragment) {
    const unsigned vs = Compile(GL_VERTEX_SHADER, vertex);
    const unsigned fs = Compile(GL_FRAGMENT_SHADER, fragment);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // A shader attached to a program is only marked for deletion here; GL frees it together with
    // the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Clamps first, so a channel above 1 cannot wrap around in the cast, then rounds to the nearest
// step: 0.5 becomes 127.5 + 0.5 = 128.
std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }

// A colour whose premultiplied bytes are all zero adds nothing and keeps what is beneath (the
// blend is one, one minus source alpha): a fade's last frames round to it. Drawn, it would
// still count as a change, and the frame it goes away in would be presented for nothing.
bool Invisible(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return (r | g | b | a) == 0; }

// Cheap, stable per-particle randomness in [0, 1).
float Hash01(int i, int salt) {
    // Only the fractional part of the large product is kept. Subtracting the floor also brings
    // negative values into range: -2.3 - (-3) = 0.7. The result depends on the two arguments
    // alone, so a particle keeps its value from frame to frame.
    const float v = std::sin(static_cast<float>(i) * 12.9898f + static_cast<float>(salt) * 78.233f) * 43758.5453f;
    return v - std::floor(v);
}

// The framebuffer's size counts as well as the view's box, because the bars around the view depend
// on both.
bool SameViewport(const Viewport& a, const Viewport& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.framebufferWidth == b.framebufferWidth && a.framebufferHeight == b.framebufferHeight;
}

}  // namespace

// Follows the framebuffer's own aspect as long as it lies between the engine's tallest and widest;
// beyond those limits the aspect is clamped and Letterbox adds bars. An empty framebuffer is
// passed on before the division.
Viewport FitView(int fbw, int fbh) {
    if (fbw <= 0 || fbh <= 0) return Letterbox(fbw, fbh);
    const float aspect = static_cast<float>(fbw) / static_cast<float>(fbh);
    return Letterbox(fbw, fbh, std::clamp(aspect, engine::kTallestViewAspect, engine::kWidestViewAspect));
}

// Finds the largest centred box of the given aspect. A framebuffer of 1000 x 500 with aspect 1 is
// too wide (2 > 1), so the view is 500 x 500 at x = 250, y = 0. The minimum of 1 keeps an extreme
// aspect from rounding to nothing. With an empty framebuffer or aspect only the framebuffer size
// is filled in.
Viewport Letterbox(int fbw, int fbh, float aspect) {
    Viewport v;
    v.framebufferWidth = fbw;
    v.framebufferHeight = fbh;
    if (fbw <= 0 || fbh <= 0 || aspect <= 0.f) return v;
    const float wide = static_cast<float>(fbw) / static_cast<float>(fbh);
    if (wide > aspect) {  // bars left and right
        v.height = fbh;
        v.width = std::max(1, static_cast<int>(std::lround(static_cast<float>(fbh) * aspect)));
    } else {  // bars above and below
        v.width = fbw;
        v.height = std::max(1, static_cast<int>(std::lround(static_cast<float>(fbw) / aspect)));
    }
    // The halves are whole pixels, so an odd remainder puts the extra one on the far side: 5 spare
    // pixels leave 2 before the view and 3 after it.
    v.x = (fbw - v.width) / 2;
    v.y = (fbh - v.height) / 2;
    return v;
}

// The default size serves until Init, which replaces the atlas when its options ask for another.
Renderer::Renderer() : atlas_(RendererOptions{}.atlasSize) {}

// Releases no GL objects. Shutdown does that, while the context is still current.
Renderer::~Renderer() = default;

// Builds everything that lives in the GL context, then packs the fixed pieces and both fonts and
// uploads them. Returns false when the main program cannot be built. A copy program that does not
// build or a font that does not load only costs its own feature.
bool Renderer::Init(RendererOptions options) {
    options_ = std::move(options);
    // A second start (a new context) packs everything again: the copy no longer holds the
    // shelves the last texture took.
    if (atlas_.Size() != options_.atlasSize || atlas_.FirstHeldRow() > 0) {
        atlas_ = Atlas(options_.atlasSize);
        // The cached regions point into the old packing, so they go with it; SpriteRegion draws
        // each sprite again when it is next used.
        sprites_.clear();
    }
    const unsigned vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    const unsigned fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs) return false;
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) {
        engine::LogLine("Renderer: the shader program does not link");
        return false;
    }
    attribPos_ = glGetAttribLocation(program_, "a_pos");
    attribUv_ = glGetAttribLocation(program_, "a_uv");
    attribColor_ = glGetAttribLocation(program_, "a_color");
    attribSdf_ = glGetAttribLocation(program_, "a_sdf");
    uniformTex_ = glGetUniformLocation(program_, "u_tex");
    glGenBuffers(1, &vbo_);

    copyProgram_ = Link(kCopyVertexShader, kCopyFragmentShader);
    if (copyProgram_) {
        copyAttribPos_ = glGetAttribLocation(copyProgram_, "a_pos");
        copyUniformTex_ = glGetUniformLocation(copyProgram_, "u_tex");
        // Two triangles covering clip space from -1 to 1, which the copy shader maps to texture
        // coordinates from 0 to 1.
        const float corners[12] = {-1.f, -1.f, 1.f, -1.f, 1.f, 1.f, -1.f, -1.f, 1.f, 1.f, -1.f, 1.f};
        glGenBuffers(1, &copyVbo_);
        glBindBuffer(GL_ARRAY_BUFFER, copyVbo_);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    } else if (options_.partialRepaint) {
        engine::LogLine("Renderer: the copy program does not build; every frame paints the whole view");
    }
    // Without the copy program a picture kept off screen could not reach the target, so EnsureKept
    // refuses from the start. Otherwise a new Init clears an earlier failure and lets the
    // framebuffer be tried again.
    keptFailed_ = !copyProgram_;
    keptWidth_ = keptHeight_ = 0;
    keptValid_ = false;

    // The fixed pieces first: a white block for plain rects and the particle dot.
    const float size = static_cast<float>(atlas_.Size());
    // Converts an atlas box into texture coordinates, pulled in by `inset` texels on every side.
    auto region = [size](const AtlasRegion& r, float inset) {
        return Region{(static_cast<float>(r.x) + inset) / size, (static_cast<float>(r.y) + inset) / size,
                      (static_cast<float>(r.x + r.w) - inset) / size, (static_cast<float>(r.y + r.h) - inset) / size};
    };
    AtlasRegion r;
    scratch_.Resize(4, 4);
    std::fill(scratch_.rgba.begin(), scratch_.rgba.end(), std::uint8_t{255});
    // In the 4 x 4 block an inset of 1.5 leaves the span from 1.5 to 2.5, which runs from one
    // texel centre to the next. Linear filtering therefore mixes white only with white and does
    // not reach the block's neighbours.
    if (atlas_.Add(scratch_, r)) white_ = region(r, 1.5f);
    RasterizeParticle(32, scratch_);
    if (atlas_.Add(scratch_, r)) particle_ = region(r, 0.f);
    RasterizeSprite("tutorial marker", 96, 96, scratch_);
    if (atlas_.Add(scratch_, r)) ring_ = region(r, 0.f);
    // The result is not needed here: DrawLabel returns early when LabelFont offers no font for a
    // label.
    regular_.Load(options_.fontPath, atlas_);
    bold_.Load(options_.boldFontPath, atlas_);

    glGenTextures(1, &atlasTexture_);
    glBindTexture(GL_TEXTURE_2D, atlasTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The texture at its full size, empty; only the rows packed so far go up (here, and later
    // the rows of sprites first seen), not the whole 16 MB. Nothing samples the rows below:
    // every image carries its own border.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, atlas_.Size(), atlas_.Size(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The copy in memory may start below the atlas's first row, so it is placed at the row it
    // starts with.
    if (const Pixels& packed = atlas_.Image(); packed.height > 0)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, atlas_.FirstHeldRow(), packed.width, packed.height, GL_RGBA,
                        GL_UNSIGNED_BYTE, packed.rgba.data());
    atlas_.MarkUploaded();
    atlas_.DropUploadedShelves();  // the fonts' and fixed pieces' full shelves live in the texture now

    // Both the new and the drawn lists get the room, since Draw swaps them on every painted frame.
    vertices_.reserve(24 * 1024);
    drawnVertices_.reserve(24 * 1024);
    batches_.reserve(64);
    drawnBatches_.reserve(64);
    world_.reserve(512);
    canvases_.reserve(8);
    plan_.reserve(1024);
    texts_.reserve(128);
    drawn_ = false;
    // Zero makes the first UploadVertices allocate the buffer, instead of sending only differences
    // from vertices this new buffer has never held.
    bufferVertices_ = 0;
    ready_ = true;
    return true;
}

// Needs the context that made the objects to be current. A call before Init, or a second one, does
// nothing, because ForgetGlObjects clears ready_.
void Renderer::Shutdown() {
    if (!ready_) return;
    for (auto& [key, raw] : rawTextures_) glDeleteTextures(1, &raw.id);
    for (auto& [key, video] : videoTextures_) glDeleteTextures(1, &video.id);
    glDeleteTextures(1, &atlasTexture_);
    glDeleteBuffers(1, &vbo_);
    glDeleteProgram(program_);
    if (copyProgram_) glDeleteProgram(copyProgram_);
    if (copyVbo_) glDeleteBuffers(1, &copyVbo_);
    if (keptFbo_) glDeleteFramebuffers(1, &keptFbo_);
    if (keptTexture_) glDeleteTextures(1, &keptTexture_);
    ForgetGlObjects();
}

// Makes no GL call, so it serves both after the deletes in Shutdown and when the context is
// already gone. The text layouts are dropped too, because they hold atlas coordinates that a new
// packing may change.
void Renderer::ForgetGlObjects() {
    rawTextures_.clear();
    videoTextures_.clear();
    program_ = vbo_ = atlasTexture_ = 0;
    copyProgram_ = copyVbo_ = keptFbo_ = keptTexture_ = 0;
    keptWidth_ = keptHeight_ = 0;
    keptValid_ = false;
    plan_.clear();
    texts_.clear();
    drawn_ = false;
    ready_ = false;
}

// Call it with the new context current. When Init fails the renderer stays not ready, and Draw
// returns at once until a later start succeeds.
bool Renderer::RebuildAfterContextLoss() {
    // The old names mean nothing to the new context (deleting them would only be refused), so
    // they are forgotten, not freed.
    ForgetGlObjects();
    // The atlas is packed again from the start: the rows already uploaded are no longer held.
    atlas_ = Atlas(options_.atlasSize);
    sprites_.clear();
    RendererOptions options = options_;
    if (!Init(std::move(options))) return false;
    forceDraw_ = true;
    return true;
}

void Renderer::UploadAtlas() {
    if (!atlas_.Dirty()) return;
    glBindTexture(GL_TEXTURE_2D, atlasTexture_);
    // Whole rows are sent even for a narrow change: GLES2 has no row length setting for unpacking,
    // and full rows lie in memory as one block.
    const int top = atlas_.DirtyTop(), rows = atlas_.DirtyBottom() - top;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, atlas_.Size(), rows, GL_RGBA, GL_UNSIGNED_BYTE, atlas_.Row(top));
    // From here on the dropped rows exist only in the texture, which is why a lost context means
    // rasterizing everything again.
    atlas_.MarkUploaded();
    atlas_.DropUploadedShelves();
}

// Rasterizes a sprite the first time it is asked for and remembers its atlas box under the
// sprite's address. When the atlas is full the white block's region is remembered instead, so the
// message appears once per cached sprite rather than on every frame.
const Renderer::Region& Renderer::SpriteRegion(const engine::Sprite* sprite) {
    if (auto it = sprites_.find(sprite); it != sprites_.end()) return it->second;
    // First sight of this sprite: draw its look into the atlas.
    const float ppu = options_.pixelsPerUnit;
    float w = std::max(sprite->size.x, 0.01f) * ppu, h = std::max(sprite->size.y, 0.01f) * ppu;
    const float cap = static_cast<float>(options_.maxSpritePixels);
    if (w > cap || h > cap) {
        // Shrinks both sides by the same factor so the proportions stay. With a cap of 256, a
        // sprite of 400 x 200 gets k = 0.64 and is drawn at 256 x 128.
        const float k = cap / std::max(w, h);
        w *= k;
        h *= k;
    }
    const bool known =
        RasterizeSprite(sprite->name, std::max(4, static_cast<int>(w)), std::max(4, static_cast<int>(h)), scratch_);
    // The insert succeeds once per name, so many sprites sharing an unknown name cause a single
    // log line.
    if (!known && unknownNames_.insert(sprite->name).second)
        engine::LogLine("Renderer: no art for the sprite '" + sprite->name + "'; drawing a placeholder");
    AtlasRegion r;
    Region region = white_;
    if (atlas_.Add(scratch_, r)) {
        const float size = static_cast<float>(atlas_.Size());
        region = {static_cast<float>(r.x) / size, static_cast<float>(r.y) / size, static_cast<float>(r.x + r.w) / size,
                  static_cast<float>(r.y + r.h) / size};
    } else {
        engine::LogLine("Renderer: the atlas is full; the sprite '" + sprite->name + "' is drawn as a plain block");
    }
    return sprites_.emplace(sprite, region).first->second;
}

unsigned Renderer::RawTextureFor(const std::shared_ptr<engine::Texture>& texture) {
    RawTexture& raw = rawTextures_[texture.get()];
    // The map is keyed by address, and a new texture can be created where an old one was freed.
    // Comparing the remembered owner as well catches that case even when the version numbers
    // happen to agree.
    const bool stale = raw.source.expired() || raw.source.lock() != texture;
    if (raw.id == 0) {
        glGenTextures(1, &raw.id);
        glBindTexture(GL_TEXTURE_2D, raw.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        raw.version = ~texture->version;  // forces the first upload
    }
    if (stale || raw.version != texture->version) {
        // New pixels under an unchanged texture name leave the vertices identical, so SameAsDrawn
        // and FindDamage have to be told separately.
        texturesChanged_ = true;
        changedTextures_.push_back(raw.id);
        raw.source = texture;
        raw.version = texture->version;
        const std::size_t n = static_cast<std::size_t>(texture->width) * static_cast<std::size_t>(texture->height) * 4u;
        // Resize fills with zeros and the loop below stops at the shorter of the two sizes, so
        // pixel data that ends early leaves the remaining texels transparent.
        scratch_.Resize(texture->width, texture->height);
        // Textures hold straight alpha; everything here blends premultiplied.
        for (std::size_t i = 0; i + 3 < n && i + 3 < texture->rgba.size(); i += 4) {
            const unsigned a = texture->rgba[i + 3];
            // Adding 127 before the division rounds to the nearest step: 200 at alpha 128 gives
            // (25600 + 127) / 255 = 100. The product is computed in unsigned, so it does not
            // overflow a byte.
            for (int c = 0; c < 3; ++c)
                scratch_.rgba[i + c] = static_cast<std::uint8_t>((texture->rgba[i + c] * a + 127) / 255);
            scratch_.rgba[i + 3] = static_cast<std::uint8_t>(a);
        }
        glBindTexture(GL_TEXTURE_2D, raw.id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     scratch_.rgba.data());
    }
    return raw.id;
}

// ------------------------------------------------------------------ emitting vertices

void Renderer::Push(unsigned texture, const Vertex* v, int n) {
    // What the primitive looks like and where: its vertices' bits and its texture, and its box
    // in framebuffer pixels with a pixel to spare on each side.
    std::uint64_t hash = 0xcbf29ce484222325ull ^ texture;
    float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
    for (int i = 0; i < n; ++i) {
        // Hashes the raw bits, four bytes at a time. Vertex must therefore stay a whole number of
        // 4-byte words without padding, or equal vertices could hash and compare as different.
        std::uint32_t words[sizeof(Vertex) / 4];
        std::memcpy(words, &v[i], sizeof words);
        for (std::uint32_t w : words) hash = (hash ^ w) * 0x100000001b3ull;
        x0 = std::min(x0, v[i].x);
        x1 = std::max(x1, v[i].x);
        y0 = std::min(y0, v[i].y);
        y1 = std::max(y1, v[i].y);
    }
    // Folds high bits into the low ones, since FindDamage chooses a bucket from the low bits
    // alone.
    hash ^= hash >> 29;
    const Viewport& vp = viewport_;
    // Maps -1 to 1 onto the view's pixels, rounding outward. With origin 0 and size 100, a
    // coordinate of 0 lands on 50 and becomes 49 as a lower edge or 51 as an upper one. The clamp
    // to 2 keeps far-off coordinates within int range; the last clamp keeps the box inside the
    // view.
    auto pixel = [](float ndc, int origin, int size, bool up) {
        const float p =
            static_cast<float>(origin) + (std::clamp(ndc, -2.f, 2.f) * 0.5f + 0.5f) * static_cast<float>(size);
        const int i = static_cast<int>(up ? std::ceil(p) : std::floor(p)) + (up ? 1 : -1);
        return std::clamp(i, origin, origin + size);
    };
    PixelRect box;
    box.x0 = pixel(x0, vp.x, vp.width, false);
    box.x1 = pixel(x1, vp.x, vp.width, true);
    box.y0 = pixel(y0, vp.y, vp.height, false);
    box.y1 = pixel(y1, vp.y, vp.height, true);
    // Recorded before the vertices are appended, so the current size is the index of the
    // primitive's first vertex.
    prims_.push_back({hash, static_cast<int>(vertices_.size()), n, texture, box});

    // Only the last batch can grow. Adding to an earlier batch of the same texture would save a
    // draw call but change which primitive covers which.
    if (batches_.empty() || batches_.back().texture != texture)
        batches_.push_back({texture, static_cast<int>(vertices_.size()), 0});
    vertices_.insert(vertices_.end(), v, v + n);
    batches_.back().count += n;
}

// Takes a rectangle in the object's own units through its transform, the press effect, the pose
// shift and finally the scale and offset of the current space, ending in clip space. An `sdf`
// above zero tells the shader that the quad is a glyph.
void Renderer::Quad(unsigned texture, const Affine& m, float x0, float y0, float x1, float y1, const Region& uv,
                    const engine::Color& c, float sdf) {
    const float a = c.a;
    if (a <= 0.f) return;
    // Colour is multiplied by alpha here because the blend expects premultiplied input. The tint
    // touches the colour only, so a pressed button darkens without turning see-through.
    const std::uint8_t r = Byte(c.r * a * tint_), g = Byte(c.g * a * tint_), b = Byte(c.b * a * tint_), al = Byte(a);
    if (Invisible(r, g, b, al)) return;
    auto corner = [&](float x, float y, float u, float v) {
        const engine::Vec2 p = Pressed(m.Apply({x, y}));
        return Vertex{
            (p.x + shift_.x) * scaleX_ + offsetX_, (p.y + shift_.y) * scaleY_ + offsetY_, u, v, r, g, b, al, sdf};
    };
    // Atlas rows run from the top while y runs up, so the upper corners take v0 and the lower ones
    // v1.
    const Vertex tl = corner(x0, y1, uv.u0, uv.v0), tr = corner(x1, y1, uv.u1, uv.v0);
    const Vertex bl = corner(x0, y0, uv.u0, uv.v1), br = corner(x1, y0, uv.u1, uv.v1);
    const Vertex quad[6] = {bl, br, tr, bl, tr, tl};
    Push(texture, quad, 6);
    ++stats_.quads;
}

// Follows the same path as Quad for a single triangle, as the radial fill needs. The pose shift is
// absent because it is set only while a world sprite is drawn, and those go through Quad.
void Renderer::Triangle(unsigned texture, const Affine& m, const float (*p)[2], const float (*uv)[2],
                        const engine::Color& c) {
    const float a = c.a;
    if (a <= 0.f) return;
    const std::uint8_t r = Byte(c.r * a * tint_), g = Byte(c.g * a * tint_), b = Byte(c.b * a * tint_), al = Byte(a);
    if (Invisible(r, g, b, al)) return;
    Vertex tri[3];
    for (int i = 0; i < 3; ++i) {
        const engine::Vec2 q = Pressed(m.Apply({p[i][0], p[i][1]}));
        tri[i] = Vertex{q.x * scaleX_ + offsetX_, q.y * scaleY_ + offsetY_, uv[i][0], uv[i][1], r, g, b, al, 0.f};
    }
    Push(texture, tri, 3);
}

// Compares the frame just built with the last one painted, not merely the last one built: a frame
// found equal is never swapped into the drawn lists. The cheap tests come first, and the lengths
// must agree before the bytes may be compared.
bool Renderer::SameAsDrawn() const {
    if (!drawn_ || texturesChanged_ || !SameViewport(viewport_, drawnViewport_)) return false;
    // The background's alpha is left out because the view is cleared with an alpha of 1
    // regardless.
    if (background_.r != drawnBackground_.r || background_.g != drawnBackground_.g ||
        background_.b != drawnBackground_.b)
        return false;
    if (vertices_.size() != drawnVertices_.size() || batches_.size() != drawnBatches_.size()) return false;
    return std::memcmp(batches_.data(), drawnBatches_.data(), batches_.size() * sizeof(Batch)) == 0 &&
           std::memcmp(vertices_.data(), drawnVertices_.data(), vertices_.size() * sizeof(Vertex)) == 0;
}

// Has to run before Draw swaps the lists, while drawnVertices_ still describes what the buffer
// holds. With no vertices the buffer is bound but left as it is.
void Renderer::UploadVertices() {
    const std::size_t n = vertices_.size();
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    if (n == 0) return;
    const auto bytes = [](std::size_t vertices) { return static_cast<GLsizeiptr>(vertices * sizeof(Vertex)); };
    if (n > bufferVertices_) {
        // Room to grow, so a few more quads next frame do not reallocate the buffer.
        bufferVertices_ = n + n / 2;
        // A frame of 1000 vertices gets room for 1500. The new storage has undefined contents, so
        // all vertices are sent rather than a changed span.
        glBufferData(GL_ARRAY_BUFFER, bytes(bufferVertices_), nullptr, GL_DYNAMIC_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes(n), vertices_.data());
        return;
    }
    // The buffer holds drawnVertices_: send the span from the first vertex that differs to
    // the last one (to the end when the count changed).
    const std::size_t common = std::min(n, drawnVertices_.size());
    auto same = [&](std::size_t i) { return std::memcmp(&vertices_[i], &drawnVertices_[i], sizeof(Vertex)) == 0; };
    std::size_t first = 0;
    while (first < common && same(first)) ++first;
    // With four vertices of which only number 2 changed, first is 2 and last becomes 3, so one
    // vertex is sent. If two are appended to four unchanged ones, first is 4 and last stays 6. If
    // the list only got shorter, first equals last and nothing is sent.
    std::size_t last = n;
    if (n == drawnVertices_.size())
        while (last > first && same(last - 1)) --last;
    if (last > first)
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(bytes(first)), bytes(last - first),
                        vertices_.data() + first);
}

// Paints from the drawn lists only, so it can also repeat the last frame for ReadViewport. The
// black clear of the whole framebuffer is needed only when the view leaves bars.
void Renderer::Paint() const {
    const Viewport& vp = drawnViewport_;
    glViewport(0, 0, vp.framebufferWidth, vp.framebufferHeight);
    glDisable(GL_SCISSOR_TEST);
    const bool bars = vp.x != 0 || vp.y != 0 || vp.width != vp.framebufferWidth || vp.height != vp.framebufferHeight;
    if (bars) {
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (vp.width <= 0 || vp.height <= 0) return;
    glViewport(vp.x, vp.y, vp.width, vp.height);
    // glClear ignores the viewport, so the scissor is what keeps the background colour off the
    // bars.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vp.x, vp.y, vp.width, vp.height);
    glClearColor(drawnBackground_.r, drawnBackground_.g, drawnBackground_.b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawBatches();
    glDisable(GL_SCISSOR_TEST);
}

void Renderer::DrawBatches() const {
    if (drawnBatches_.empty()) return;
    BeginDrawing();
    for (const Batch& b : drawnBatches_) {
        glBindTexture(GL_TEXTURE_2D, b.texture);
        glDrawArrays(GL_TRIANGLES, b.first, b.count);
    }
    EndDrawing();
}

// Sets all the state that drawing relies on, since the copy pass uses another program and switches
// blending off. The attribute pointers are offsets into the buffer bound at the time, so vbo_ must
// be bound before them.
void Renderer::BeginDrawing() const {
    glUseProgram(program_);
    glUniform1i(uniformTex_, 0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(static_cast<GLuint>(attribPos_));
    glVertexAttribPointer(static_cast<GLuint>(attribPos_), 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(static_cast<GLuint>(attribUv_));
    glVertexAttribPointer(static_cast<GLuint>(attribUv_), 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(static_cast<GLuint>(attribColor_));
    // GL_TRUE scales the bytes to 0 to 1, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(static_cast<GLuint>(attribColor_), 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, r)));
    glEnableVertexAttribArray(static_cast<GLuint>(attribSdf_));
    glVertexAttribPointer(static_cast<GLuint>(attribSdf_), 1, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, sdf)));
}

void Renderer::EndDrawing() const {
    // The copy program reads one attribute; leave no other array switched on for it.
    for (int a : {attribPos_, attribUv_, attribColor_, attribSdf_}) glDisableVertexAttribArray(static_cast<GLuint>(a));
}

// A primitive whose box misses the rectangle paints nothing inside it, so it may be left out;
// one between two that are drawn may also be drawn along (the scissor keeps it out), which
// saves a draw call, as long as it uses the same texture.
void Renderer::DrawInside(const PixelRect& r) const {
    // Up to ten untouched quads may be drawn along to save a call. If vertices 0 to 5 and 12 to 17
    // touch the rectangle and 6 to 11 do not, the gap is 12 - 6 = 6, so a single call draws all
    // 18.
    constexpr int kBridgeVertices = 60;
    int start = -1, end = -1;
    // A start of -1 means no run is open, and the initial value of bound matches no texture in
    // use, so the first flush binds its own.
    unsigned texture = 0, bound = ~0u;
    auto flush = [&] {
        if (start < 0) return;
        if (texture != bound) {
            glBindTexture(GL_TEXTURE_2D, texture);
            bound = texture;
        }
        glDrawArrays(GL_TRIANGLES, start, end - start);
        start = -1;
    };
    for (const Primitive& p : drawnPrims_) {
        // Boxes that only meet at an edge share no pixel and do not count, unlike in AddDamage,
        // where such boxes are joined.
        const bool touches = p.box.x0 < r.x1 && r.x0 < p.box.x1 && p.box.y0 < r.y1 && r.y0 < p.box.y1;
        if (!touches) {
            // A run may not stretch across a skipped primitive of another texture, because its
            // vertices would then be drawn with the wrong one. A skipped primitive of the same
            // texture leaves the run open.
            if (start >= 0 && p.texture != texture) flush();
            continue;
        }
        if (start >= 0 && p.texture == texture && p.first - end <= kBridgeVertices) {
            end = p.first + p.count;
            continue;
        }
        flush();
        start = p.first;
        end = p.first + p.count;
        texture = p.texture;
    }
    flush();
}

// ------------------------------------------------------------------ the kept picture

bool Renderer::EnsureKept() {
    // Makes the off-screen picture match the framebuffer's size and tells whether it can be used.
    // New storage holds nothing useful, so keptValid_ is cleared and the next paint covers the
    // whole view. If the driver refuses the framebuffer, keptFailed_ prevents another try on every
    // frame until the next Init.
    const Viewport& vp = viewport_;
    if (keptFailed_ || vp.framebufferWidth <= 0 || vp.framebufferHeight <= 0) return false;
    if (keptWidth_ == vp.framebufferWidth && keptHeight_ == vp.framebufferHeight) return true;
    if (!keptFbo_) glGenFramebuffers(1, &keptFbo_);
    if (!keptTexture_) glGenTextures(1, &keptTexture_);
    glBindTexture(GL_TEXTURE_2D, keptTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, vp.framebufferWidth, vp.framebufferHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, keptFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, keptTexture_, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The caller's framebuffer need not be number 0, so the one found bound in Draw is put back.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target_));
    keptValid_ = false;
    if (!complete) {
        engine::LogLine("Renderer: no framebuffer of " + std::to_string(vp.framebufferWidth) + " x " +
                        std::to_string(vp.framebufferHeight) +
                        " can keep the picture; every frame paints the whole view");
        glDeleteFramebuffers(1, &keptFbo_);
        glDeleteTextures(1, &keptTexture_);
        keptFbo_ = keptTexture_ = 0;
        keptFailed_ = true;
        return false;
    }
    keptWidth_ = vp.framebufferWidth;
    keptHeight_ = vp.framebufferHeight;
    return true;
}

// Keeps damage_ at no more than kMaxDamageRects rectangles that neither overlap nor touch. Every
// join enlarges u, which may then reach others, so the search starts over; each round removes one
// entry, so the loop ends.
void Renderer::AddDamage(const PixelRect& r) {
    // A primitive far outside the view has its box clamped to no width or no height and changes no
    // pixel.
    if (r.Area() == 0) return;
    auto overlaps = [](const PixelRect& a, const PixelRect& b) {
        return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
    };
    auto unite = [](const PixelRect& a, const PixelRect& b) {
        return PixelRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
    };
    PixelRect u = r;
    for (;;) {
        // Rectangles that touch become one, so no pixel is painted twice.
        auto it = std::find_if(damage_.begin(), damage_.end(), [&](const PixelRect& d) { return overlaps(d, u); });
        if (it != damage_.end()) {
            u = unite(*it, u);
            damage_.erase(it);
            continue;
        }
        if (damage_.size() < kMaxDamageRects) break;
        // Too many apart: join the one that grows least by it.
        std::size_t best = 0;
        long long bestGrowth = 0;
        for (std::size_t k = 0; k < damage_.size(); ++k) {
            // Counts the pixels the joined rectangle covers beyond the two parts. Two squares of
            // 10 x 10 with a gap of 10 between them join into 30 x 10, so the growth is 300 - 100
            // - 100 = 100.
            const long long growth = unite(damage_[k], u).Area() - damage_[k].Area() - u.Area();
            if (k == 0 || growth < bestGrowth) {
                best = k;
                bestGrowth = growth;
            }
        }
        u = unite(damage_[best], u);
        damage_.erase(damage_.begin() + static_cast<std::ptrdiff_t>(best));
    }
    damage_.push_back(u);
}

// A primitive drawn the same in both lists, at the same place in the order among the others
// drawn the same, paints the same pixels; so does every pixel no other primitive touches.
// The rest (new ones, gone ones, changed ones, ones whose texture got new pixels, and those
// that fell out of order) mark their boxes, in the old list and in the new.
bool Renderer::FindDamage() {
    // Compares prims_ with drawnPrims_, so it must run before Draw swaps them. It leaves the
    // rectangles to repaint in damage_.
    damage_.clear();
    const std::size_t n = drawnPrims_.size();
    std::size_t buckets = 16;
    while (buckets < 2 * n) buckets <<= 1;
    // The bucket count is a power of two of at least twice n, so a mask can replace a division.
    // For 100 primitives it is 256.
    const std::uint64_t mask = buckets - 1;
    hashHeads_.assign(buckets, -1);
    hashNext_.assign(n, -1);
    for (std::size_t j = n; j-- > 0;) {  // each bucket's chain in ascending order
        const std::size_t b = static_cast<std::size_t>(drawnPrims_[j].hash & mask);
        hashNext_[j] = hashHeads_[b];
        hashHeads_[b] = static_cast<int>(j);
    }
    matched_.assign(n, 0);
    // Matches must move forward through the old list, or primitives that changed places would pass
    // as unchanged. With A, B before and B, A now, B matches index 1; A at index 0 then lies
    // behind it, so A's box is marked from both lists.
    int last = -1;
    for (const Primitive& p : prims_) {
        int found = -1;
        if (std::find(changedTextures_.begin(), changedTextures_.end(), p.texture) == changedTextures_.end()) {
            // head is a reference, so entries that lie at or before the last match are dropped
            // from the chain for good. As last only grows, they could not match later either, and
            // long runs of equal primitives stay cheap to search.
            int& head = hashHeads_[static_cast<std::size_t>(p.hash & mask)];
            while (head != -1 && head <= last) head = hashNext_[static_cast<std::size_t>(head)];
            for (int j = head; j != -1; j = hashNext_[static_cast<std::size_t>(j)]) {
                const Primitive& q = drawnPrims_[static_cast<std::size_t>(j)];
                // The hash only filters; the byte comparison decides. Each side is read from its
                // own first vertex, because insertions earlier in the list move the positions
                // without changing the picture.
                if (q.hash == p.hash && q.count == p.count && q.texture == p.texture &&
                    std::memcmp(&drawnVertices_[static_cast<std::size_t>(q.first)],
                                &vertices_[static_cast<std::size_t>(p.first)],
                                sizeof(Vertex) * static_cast<std::size_t>(p.count)) == 0) {
                    found = j;
                    break;
                }
            }
        }
        if (found >= 0) {
            matched_[static_cast<std::size_t>(found)] = 1;
            last = found;
        } else {
            AddDamage(p.box);
        }
    }
    for (std::size_t j = 0; j < n; ++j)
        if (!matched_[j]) AddDamage(drawnPrims_[j].box);
    // The rectangles do not overlap, so their areas add up to the real number of pixels.
    long long area = 0;
    for (const PixelRect& d : damage_) area += d.Area();
    const long long view = static_cast<long long>(viewport_.width) * viewport_.height;
    // False tells Draw to paint the whole view instead of the pieces.
    return area * 10 <= view * kWholeViewShareTenths;
}

// Estimates the painting work for the statistics. Overlapping primitives are counted once each,
// since every layer is blended on its own, and a box stands for the exact shape.
long long Renderer::FillInside(const std::vector<Primitive>& prims, const PixelRect& r) const {
    long long filled = 0;
    for (const Primitive& p : prims) {
        const PixelRect i{std::max(p.box.x0, r.x0), std::max(p.box.y0, r.y0), std::min(p.box.x1, r.x1),
                          std::min(p.box.y1, r.y1)};
        filled += i.Area();
    }
    return filled;
}

// Brings the lasting picture up to date, in the kept framebuffer or straight in the target when
// targetKeepsPixels is set. An empty damage list paints nothing and the picture still counts as
// valid.
void Renderer::PaintKept(bool whole) {
    if (!options_.targetKeepsPixels) glBindFramebuffer(GL_FRAMEBUFFER, keptFbo_);
    const Viewport& vp = drawnViewport_;
    if (whole) {
        Paint();
    } else if (!damage_.empty()) {
        glViewport(vp.x, vp.y, vp.width, vp.height);
        glEnable(GL_SCISSOR_TEST);
        glClearColor(drawnBackground_.r, drawnBackground_.g, drawnBackground_.b, 1.f);
        BeginDrawing();
        // Each rectangle is cleared and everything touching it drawn again from the back. Blending
        // over the old pixels would add translucent parts a second time.
        for (const PixelRect& d : damage_) {
            glScissor(d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0);
            glClear(GL_COLOR_BUFFER_BIT);
            DrawInside(d);
        }
        EndDrawing();
        glDisable(GL_SCISSOR_TEST);
    }
    if (!options_.targetKeepsPixels) glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target_));
    keptValid_ = true;
}

// Writes the kept picture over the target with blending off, so its pixels replace rather than
// mix. The kept picture is as large as the framebuffer, so the bars come along with it.
void Renderer::CopyKeptToTarget() const {
    const Viewport& vp = drawnViewport_;
    glViewport(0, 0, vp.framebufferWidth, vp.framebufferHeight);
    glDisable(GL_SCISSOR_TEST);
    // Cleared first: a window's buffer just resized takes its new size on a clear with some
    // drivers (Mesa's), where a draw alone would still land in the old one; and a cleared
    // back buffer tells the driver that nothing it held is needed.
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glUseProgram(copyProgram_);
    glUniform1i(copyUniformTex_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, keptTexture_);
    glBindBuffer(GL_ARRAY_BUFFER, copyVbo_);
    glEnableVertexAttribArray(static_cast<GLuint>(copyAttribPos_));
    glVertexAttribPointer(static_cast<GLuint>(copyAttribPos_), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDisableVertexAttribArray(static_cast<GLuint>(copyAttribPos_));
}

// ------------------------------------------------------------------ what objects draw

Renderer::Look& Renderer::NextLook(const engine::Object& o) {
    // A new place gets room for the parts most objects have, and the objects that pass
    // through it later (when the tree changes shape) rarely need more.
    if (planCursor_ == plan_.size()) plan_.emplace_back().parts.reserve(kPartsPerLook);
    // Slots go by walk order: the nth object visited takes the nth slot. While the tree keeps its
    // shape every object meets its own look again; after a change the slots that now belong to
    // others are described anew.
    Look& look = plan_[planCursor_++];
    // The address alone is not enough, as a new object may sit where a destroyed one was. The life
    // pointer tells the two apart, and the component count notices one added or removed.
    if (look.object != &o || look.life.get() != o.Life().get() || look.components != o.Components().size())
        Describe(o, look);
    return look;
}

// Does the dynamic casts once and keeps the pointers, so that later frames read them without
// searching. Disabled components are recorded too; whether they are enabled is asked afresh in
// every walk.
void Renderer::Describe(const engine::Object& o, Look& look) {
    look.object = &o;
    look.life = o.Life();
    look.components = o.Components().size();
    look.canvas = nullptr;
    look.group = nullptr;
    look.control = nullptr;
    look.controlShowsPress = false;
    look.toggle = nullptr;
    look.animated = false;
    look.video = nullptr;
    look.sprite = false;
    look.parts.clear();
    // The first of each kind counts, as GetComponent finds it.
    for (const auto& owned : o.Components()) {
        const engine::Component* c = owned.get();
        if (!look.canvas) look.canvas = dynamic_cast<const engine::Canvas*>(c);
        if (!look.group) look.group = dynamic_cast<const engine::CanvasGroup*>(c);
        if (!look.control)
            if ((look.control = dynamic_cast<const engine::UiControl*>(c)))
                look.controlShowsPress =
                    dynamic_cast<const engine::Button*>(c) || dynamic_cast<const engine::Toggle*>(c);
        if (!look.animated) look.animated = dynamic_cast<const engine::Animator*>(c) != nullptr;
        if (!look.video) look.video = dynamic_cast<const engine::VideoPlayer*>(c);
        if (dynamic_cast<const engine::SpriteRenderer*>(c)) look.sprite = true;
        // Parts keep the order of the components, and DrawCanvasTree draws them in that order, so
        // a component listed later covers an earlier one.
        if (dynamic_cast<const engine::Image*>(c))
            look.parts.push_back({PartKind::Image, c});
        else if (dynamic_cast<const engine::RawImage*>(c))
            look.parts.push_back({PartKind::Raw, c});
        else if (dynamic_cast<const engine::TextLabel*>(c))
            look.parts.push_back({PartKind::Label, c});
        else if (dynamic_cast<const engine::ParticleEffect*>(c))
            look.parts.push_back({PartKind::Particles, c});
        else if (dynamic_cast<const engine::SpriteRenderer*>(c))
            look.parts.push_back({PartKind::Sprite, c});
        else if (const auto* toggle = dynamic_cast<const engine::Toggle*>(c)) {
            if (!look.toggle) look.toggle = toggle;
            look.parts.push_back({PartKind::ToggleRing, c});
        }
    }
}

// Reuses the layout in the slot for this place in the drawing order when nothing that shaped it
// has changed. Colour and transform are not compared because Quad applies them at drawing time, so
// a label that fades or moves keeps its layout.
const Renderer::TextLayout& Renderer::LayoutFor(const engine::TextLabel& label, const FontAtlas& font) {
    if (textCursor_ == texts_.size()) {
        TextLayout& added = texts_.emplace_back();
        added.text.reserve(kGlyphsPerText);
        added.glyphs.reserve(kGlyphsPerText);
    }
    TextLayout& t = texts_[textCursor_++];
    // The text comes last in the test, being the only comparison whose cost grows with the label.
    if (t.font == &font && t.fontSize == label.fontSize && t.align == label.align && t.size.x == label.size.x &&
        t.size.y == label.size.y && t.text == label.text)
        return t;
    t.font = &font;
    t.fontSize = label.fontSize;
    t.align = label.align;
    t.size = label.size;
    t.text = label.text;
    t.glyphs.clear();
    const LabelLines layout = LayoutLabel(font, label);
    t.scale = layout.scale;
    const float atlasSize = static_cast<float>(atlas_.Size());
    ForEachGlyph(font, label, layout, [&](const Glyph& g, float x0, float bottom, float x1, float top) {
        const Region uv{static_cast<float>(g.region.x) / atlasSize, static_cast<float>(g.region.y) / atlasSize,
                        static_cast<float>(g.region.x + g.region.w) / atlasSize,
                        static_cast<float>(g.region.y + g.region.h) / atlasSize};
        t.glyphs.push_back({x0, bottom, x1, top, uv});
    });
    return t;
}

// ------------------------------------------------------------------ the world

void Renderer::CollectWorld(const engine::Object& o, const Affine* parent, std::uint32_t& sequence) {
    // Returning here hides the children as well, since they are reached only through their parent.
    if (!o.ActiveSelf() || o.PendingDestroy()) return;
    const Look& look = NextLook(o);
    Affine m;
    o.ComposeAffine(parent ? parent->m : nullptr, m.m);
    // An enabled canvas ends the world walk for this branch. Its root is queued with its
    // transform, and DrawCanvasTree visits the same object again later, taking a second slot in
    // plan_.
    if (look.canvas && look.canvas->Enabled()) {
        canvases_.push_back({look.canvas->sortingOrder, &o, m});
        return;
    }
    for (const Part& part : look.parts) {
        if (!part.component->Enabled()) continue;
        if (part.kind == PartKind::Sprite) {
            const auto* sr = static_cast<const engine::SpriteRenderer*>(part.component);
            const engine::VideoPlayer* video = look.video && look.video->Enabled() ? look.video : nullptr;
            // The sequence number records the walk order and settles ties between equal layers and
            // orders, which std::sort alone would not keep. A renderer without a sprite gets an
            // item only once its video has a frame to show.
            if (sr->sprite || (video && video->CurrentFrame()))
                world_.push_back({sr->sortingLayer, sr->sortingOrder, sequence++, sr, false, look.animated, m, video});
        } else if (part.kind == PartKind::Particles) {
            if (static_cast<const engine::ParticleEffect*>(part.component)->IsPlaying())
                world_.push_back({kParticleLayer, 0, sequence++, part.component, true, false, m});
        }
    }
    // A video with no sprite renderer beside it fills the view. Its item has a null component,
    // which is how Draw recognises it.
    if (look.video && !look.sprite && look.video->Enabled() && look.video->CurrentFrame())
        world_.push_back({kParticleLayer + 1, 0, sequence++, nullptr, false, false, m, look.video});
    // (look may move as the plan grows below; it is not used past here)
    for (const engine::Object* child : o.Children()) CollectWorld(*child, &m, sequence);
}

// Serves the world and sprites placed on a canvas alike; the space in use decides what a unit
// means.
void Renderer::DrawWorldSprite(const engine::SpriteRenderer& sr, const Affine& m, bool animated,
                               const engine::VideoPlayer* video) {
    const std::shared_ptr<const engine::Texture> picture = video ? video->CurrentFrame() : nullptr;
    if (!sr.sprite && !picture) return;
    // The renderer's own size counts only when both sides are positive. With (3, 0) the sprite's
    // size is taken, and without a sprite 1 x 1.
    engine::Vec2 size = (sr.size.x > 0.f && sr.size.y > 0.f) ? sr.size
                        : sr.sprite                          ? sr.sprite->size
                                                             : engine::Vec2{1.f, 1.f};
    float scale = 1.f;
    // The pose's offset goes into shift_, which Quad adds to every corner. Both ways out of this
    // method clear it, or the next thing drawn would be moved too.
    if (animated && AnimatedPose(sr.GetObject(), shift_, scale)) size = size * scale;
    if (picture && picture->width > 0 && picture->height > 0) {
        // A playing video shows its picture on the mesh instead of the poster, decoded at the
        // size it takes on the screen.
        const engine::Vec2 lossy = sr.GetObject().LossyScale();
        // Asks for the size in screen pixels: 2 units at a scale of 1.5 and 100 pixels per unit
        // make 300. The absolute value allows for mirrored objects, whose scale is negative.
        video->SetDrawSize(static_cast<int>(std::lround(std::fabs(size.x * lossy.x) * pixelsPerUnit_)),
                           static_cast<int>(std::lround(std::fabs(size.y * lossy.y) * pixelsPerUnit_)));
        Quad(VideoTextureFor(*video, *picture), m, -size.x * 0.5f, -size.y * 0.5f, size.x * 0.5f, size.y * 0.5f,
             {0.f, 0.f, 1.f, 1.f}, sr.color);
        shift_ = {};
        return;
    }
    const Region& uv = SpriteRegion(sr.sprite);
    Quad(atlasTexture_, m, -size.x * 0.5f, -size.y * 0.5f, size.x * 0.5f, size.y * 0.5f, uv, sr.color);
    shift_ = {};
}

void Renderer::DrawFullViewVideo(const engine::VideoPlayer& player) {
    const std::shared_ptr<const engine::Texture> picture = player.CurrentFrame();
    if (!picture || picture->width <= 0 || picture->height <= 0) return;
    const Viewport& vp = viewport_;
    SpaceMapping clip;  // corners straight in clip space
    // Clip space is 2 units wide, so one unit is half the view's width in pixels.
    clip.pixelsPerUnit = static_cast<float>(vp.width) * 0.5f;
    UseSpace(clip);
    const Affine identity{{1.f, 0.f, 0.f, 1.f, 0.f, 0.f}};
    // A black quad goes first because a picture of another aspect leaves strips uncovered, where
    // the scene would show through.
    Quad(atlasTexture_, identity, -1.f, -1.f, 1.f, 1.f, white_, engine::Color{0.f, 0.f, 0.f, 1.f});
    const float videoAspect = static_cast<float>(picture->width) / static_cast<float>(picture->height);
    const float viewAspect = static_cast<float>(vp.width) / static_cast<float>(std::max(vp.height, 1));
    // Fits the whole picture without cropping. A video of aspect 2 in a square view fills the
    // width (hw = 1) and half the height (hh = 0.5).
    const float hw = videoAspect > viewAspect ? 1.f : videoAspect / viewAspect;
    const float hh = videoAspect > viewAspect ? viewAspect / videoAspect : 1.f;
    player.SetDrawSize(static_cast<int>(std::lround(hw * vp.width)), static_cast<int>(std::lround(hh * vp.height)));
    Quad(VideoTextureFor(player, *picture), identity, -hw, -hh, hw, hh, {0.f, 0.f, 1.f, 1.f}, engine::Color::White());
    // Draw sets the world's space once before going through its items, so it has to be restored
    // for the items after this one.
    UseSpace(WorldSpace(*engine_, vp));
}

// Keeps one texture per player and uploads only when the picture's version moves on. Asking for it
// also marks it as used, which protects it from DropUnusedVideoTextures at the end of the walk.
unsigned Renderer::VideoTextureFor(const engine::VideoPlayer& player, const engine::Texture& picture) {
    VideoTexture& t = videoTextures_[&player];
    t.used = true;
    if (t.id == 0) {
        glGenTextures(1, &t.id);
        glBindTexture(GL_TEXTURE_2D, t.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        t.version = ~picture.version;
    }
    if (t.version == picture.version) return t.id;
    const std::size_t n = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4u;
    // A picture with too few bytes is not uploaded. The version is left as it was, so the next
    // call tries again.
    if (picture.rgba.size() < n) return t.id;
    // Video pictures are opaque, so straight and premultiplied alpha agree: no conversion.
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // At an unchanged size the pixels are replaced within the existing storage; only a new size
    // allocates.
    if (t.width == picture.width && t.height == picture.height)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                        picture.rgba.data());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     picture.rgba.data());
    t.width = picture.width;
    t.height = picture.height;
    t.version = picture.version;
    texturesChanged_ = true;
    changedTextures_.push_back(t.id);  // a new picture: the area it covers is repainted
    return t.id;
}

// Frees the textures of players that drew nothing this frame and clears the mark on the rest for
// the next one. It must therefore run once per Draw, after all the walks.
void Renderer::DropUnusedVideoTextures() {
    for (auto it = videoTextures_.begin(); it != videoTextures_.end();) {
        if (!it->second.used) {
            glDeleteTextures(1, &it->second.id);
            it = videoTextures_.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

// The lesson's hand is posed by its animation state (see view_space.h).
bool Renderer::AnimatedPose(const engine::Object& o, engine::Vec2& shift, float& scale) const {
    // engine_ is set only while Draw walks the scenes, hence the test.
    return engine_ && platform::gl::AnimatedPose(*engine_, o, shift, scale);
}

// Works out every particle from the elapsed time alone. Nothing is stored between frames, and the
// same moment gives the same picture.
void Renderer::DrawParticles(const engine::ParticleEffect& fx, bool canvas, const Affine& m) {
    const float duration = std::max(fx.duration, 0.01f);
    const float t = std::clamp(fx.Elapsed() / duration, 0.f, 1.f);
    if (t >= 1.f) return;
    const float unit = canvas ? kCanvasUnitsPerWorldUnit : 1.f;
    // A negative burst becomes zero particles.
    const int n = std::clamp(fx.burst, 0, kMaxParticles);
    // The distance travelled falls behind a steady speed as t grows. At speed 2, half a second
    // into a burst of one second, it is 2 * 0.5 * (1 - 0.225) = 0.775 units.
    const float travel = fx.speed * fx.Elapsed() * (1.f - 0.45f * t) * unit;
    // Half the side of a particle, which shrinks towards 40 percent of its first size at the end,
    // while the alpha below fades to nothing.
    const float half = fx.particleSize * (1.f - 0.6f * t) * 0.5f * unit;
    const engine::Color c = fx.color.WithAlpha(fx.color.a * (1.f - t));
    for (int i = 0; i < n; ++i) {
        // Each particle covers between 45 and 100 percent of the distance, so the burst fills out
        // instead of forming a thin ring.
        const float reach = travel * (0.45f + 0.55f * Hash01(i, fx.kind));
        float dx = 0.f, dy = 0.f;
        if (fx.kind == 3 || fx.kind == 4) {  // the rockets fly along their line
            // Even particles fly one way and odd ones the other, along x for kind 4 and along y
            // for kind 3, with a small fixed offset across the line.
            const float along = (i % 2 == 0 ? 1.f : -1.f) * reach;
            const float across = (Hash01(i, 17) - 0.5f) * 0.4f * unit;
            dx = fx.kind == 4 ? along : across;
            dy = fx.kind == 4 ? across : along;
        } else {
            // A constant turn from one particle to the next spreads them around the circle, and
            // adding the kind rotates the whole pattern.
            const float angle = static_cast<float>(i) * 2.3999632f + static_cast<float>(fx.kind);
            dx = std::cos(angle) * reach;
            dy = std::sin(angle) * reach;
        }
        Quad(atlasTexture_, m, dx - half, dy - half, dx + half, dy + half, particle_, c);
    }
}

// ------------------------------------------------------------------ the canvas

void Renderer::DrawCanvasTree(const engine::Object& o, float alpha, const Affine& m) {
    // Draws the object first and then its children in order, so children cover their parent and
    // later siblings cover earlier ones.
    if (!o.ActiveSelf() || o.PendingDestroy()) return;
    const Look& look = NextLook(o);
    // Groups multiply on the way down: a group at 0.5 inside another at 0.5 draws at 0.25.
    if (look.group && look.group->Enabled()) alpha *= look.group->alpha;
    if (alpha <= 0.f) return;  // nothing below can show
    bool pressedHere = false;
    // Requiring a tint of 1 lets only the outermost pressed control act, so a control nested in it
    // is not darkened and shrunk twice.
    if (tint_ == 1.f && look.control && look.controlShowsPress && look.control->Enabled() &&
        look.control->IsPressed()) {
        pressedHere = true;
        tint_ = kPressedTint;
        pressScale_ = kPressedScale;
        // The centre is taken after the transform, in the same space as the corners that Quad
        // passes to Pressed.
        pressCentre_ = m.Apply({0.f, 0.f});
    }
    const engine::Toggle* toggleHere = look.toggle;
    // A toggle with offDim below 1 shows its state by dimming its images while it is off. With 1
    // or more it gets the ring while it is on, so the two looks do not combine.
    const bool dimmed = toggleHere && toggleHere->Enabled() && !toggleHere->IsOn() && toggleHere->offDim < 1.f;
    for (const Part& part : look.parts) {
        const engine::Component* c = part.component;
        if (!c->Enabled()) continue;
        switch (part.kind) {
            case PartKind::Image: {
                // The tint may already carry a press, so it is multiplied and then put back. Only
                // images dim; the toggle's labels keep their colour.
                const float keep = tint_;
                if (dimmed) tint_ *= std::max(toggleHere->offDim, 0.f);
                DrawImage(*static_cast<const engine::Image*>(c), alpha, m);
                tint_ = keep;
                break;
            }
            case PartKind::Raw: DrawRawImage(*static_cast<const engine::RawImage*>(c), alpha, m); break;
            case PartKind::Label: DrawLabel(*static_cast<const engine::TextLabel*>(c), alpha, m); break;
            case PartKind::Particles:
                if (const auto* fx = static_cast<const engine::ParticleEffect*>(c); fx->IsPlaying())
                    DrawParticles(*fx, true, m);
                break;
            case PartKind::Sprite: {
                // A video on a canvas (a full-screen ad's player) draws in the canvas's order:
                // above what comes before it in the tree, under the controls after it.
                const auto* sr = static_cast<const engine::SpriteRenderer*>(c);
                const engine::VideoPlayer* video = look.video && look.video->Enabled() ? look.video : nullptr;
                if (sr->sprite || (video && video->CurrentFrame())) DrawWorldSprite(*sr, m, look.animated, video);
                break;
            }
            case PartKind::ToggleRing:
                // A toggle's own look is the image beside it; being on adds a gold ring around it.
                if (const auto* toggle = static_cast<const engine::Toggle*>(c);
                    toggle->IsOn() && toggle->offDim >= 1.f) {
                    // The ring reaches 6 units beyond the toggle on every side.
                    const float hw = toggle->size.x * 0.5f + 6.f, hh = toggle->size.y * 0.5f + 6.f;
                    Quad(atlasTexture_, m, -hw, -hh, hw, hh, ring_, engine::Color{1.f, 0.8f, 0.25f, alpha});
                }
                break;
        }
    }
    // (look may move as the plan grows below; it is not used past here)
    for (const engine::Object* child : o.Children()) {
        // Tested here as well, to avoid composing a transform for a child that would return at
        // once.
        if (!child->ActiveSelf() || child->PendingDestroy()) continue;
        Affine cm;
        child->ComposeAffine(m.m, cm.m);
        DrawCanvasTree(*child, alpha, cm);
    }
    if (pressedHere) {
        // Plain 1 is the right value to restore, because pressedHere is set only when the tint was
        // 1 on entry.
        tint_ = 1.f;
        pressScale_ = 1.f;
    }
}

// Nine pieces cut at the middle of the square look: each corner quarter fills a square of
// `corner` units (at most half the shorter side); between them the look's middle texels
// stretch along the edges.
void Renderer::DrawSliced(const Affine& m, float hw, float hh, float corner, const Region& uv, const engine::Color& c) {
    // In a box of 100 x 30 a corner of 20 is cut to 15, half the height, so opposite corners meet
    // without overlapping.
    const float k = std::min({corner, hw, hh});
    const float um = (uv.u0 + uv.u1) * 0.5f, vm = (uv.v0 + uv.v1) * 0.5f;
    const float xs[4] = {-hw, -hw + k, hw - k, hw};
    // The middle column and row use the same coordinate at both ends, so they repeat the look's
    // centre line however wide they get.
    const float us[4] = {uv.u0, um, um, uv.u1};
    const float ys[4] = {-hh, -hh + k, hh - k, hh};
    const float vs[4] = {uv.v1, vm, vm, uv.v0};  // the look's rows run from the top
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // Pieces without width or height are left out. In the 100 x 30 case the whole middle
            // row has no height, and six quads remain.
            if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
            Quad(atlasTexture_, m, xs[i], ys[j], xs[i + 1], ys[j + 1], {us[i], vs[j + 1], us[i + 1], vs[j]}, c);
        }
}

void Renderer::DrawImage(const engine::Image& image, float alpha, const Affine& m) {
    // A sprite made from a picture of its own (a downloaded icon) draws from those pixels; the
    // game's art is drawn into the atlas by name.
    if (const engine::Sprite* sprite = image.sprite; sprite && sprite->texture && !sprite->sliced) {
        const engine::Texture& tex = *sprite->texture;
        // Pixels that do not fill the stated size are not used; the sprite is then drawn from the
        // atlas like one without a picture.
        if (tex.width > 0 && tex.height > 0 &&
            tex.rgba.size() >= static_cast<std::size_t>(tex.width) * static_cast<std::size_t>(tex.height) * 4u) {
            const float tw = static_cast<float>(tex.width), th = static_cast<float>(tex.height);
            // A width or height of zero or less stands for the full size of the picture; a
            // positive one cuts out a part of it starting at x, y.
            const int w = sprite->w > 0 ? sprite->w : tex.width, h = sprite->h > 0 ? sprite->h : tex.height;
            const Region uv{static_cast<float>(sprite->x) / tw, static_cast<float>(sprite->y) / th,
                            static_cast<float>(sprite->x + w) / tw, static_cast<float>(sprite->y + h) / th};
            const float hw = image.size.x * 0.5f, hh = image.size.y * 0.5f;
            Quad(RawTextureFor(sprite->texture), m, -hw, -hh, hw, hh, uv, image.color.WithAlpha(image.color.a * alpha));
            return;
        }
    }
    const Region uv = image.sprite ? SpriteRegion(image.sprite) : white_;
    const engine::Color c = image.color.WithAlpha(image.color.a * alpha);
    const float hw = image.size.x * 0.5f, hh = image.size.y * 0.5f;
    const float f = image.FillAmount();
    if (image.fill == engine::FillMethod::None || f >= 1.f) {
        // The corner is half the look's own width in canvas units, so the corners keep their size
        // while the image is stretched.
        if (image.sprite && image.sprite->sliced)
            DrawSliced(m, hw, hh, image.sprite->size.x * 0.5f * kCanvasUnitsPerWorldUnit, uv, c);
        else
            Quad(atlasTexture_, m, -hw, -hh, hw, hh, uv, c);
        return;
    }
    if (f <= 0.f) return;
    switch (image.fill) {
        // The rectangle and the texture range are cut by the same fraction, so the picture is
        // uncovered rather than squeezed: 0.25 shows its left quarter.
        case engine::FillMethod::Horizontal:  // from the left
            Quad(atlasTexture_, m, -hw, -hh, -hw + 2.f * hw * f, hh, {uv.u0, uv.v0, uv.u0 + (uv.u1 - uv.u0) * f, uv.v1},
                 c);
            break;
        case engine::FillMethod::Vertical:  // from the bottom
            // v1 is the bottom row of the look, so the visible range grows upward from there.
            Quad(atlasTexture_, m, -hw, -hh, hw, -hh + 2.f * hh * f, {uv.u0, uv.v1 - (uv.v1 - uv.v0) * f, uv.u1, uv.v1},
                 c);
            break;
        default: {
            // Clockwise from twelve o'clock, like a clock hand. The sweep is cut at the rect's
            // corners so every triangle's far edge lies on one side of the rect.
            constexpr float kTwoPi = 6.2831853f;
            // The angle from twelve o'clock to the upper right corner. In a square it is 45
            // degrees, which puts the marks at 45, 135, 225 and 315.
            const float corner = std::atan2(hw, hh);
            const float marks[] = {corner, kTwoPi * 0.5f - corner, kTwoPi * 0.5f + corner, kTwoPi - corner};
            const float end = f * kTwoPi;
            auto edgePoint = [&](float angle, float* p, float* t) {
                const float dx = std::sin(angle), dy = std::cos(angle);
                // Stretches the direction until it meets the nearer pair of sides. The huge value
                // replaces a division by almost zero when the hand is exactly upright or level.
                const float k = std::min(std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e9f,
                                         std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e9f);
                p[0] = dx * k;
                p[1] = dy * k;
                t[0] = uv.u0 + (p[0] + hw) / (2.f * hw) * (uv.u1 - uv.u0);
                t[1] = uv.v1 - (p[1] + hh) / (2.f * hh) * (uv.v1 - uv.v0);
            };
            float from = 0.f;
            // In a square filled to one half the end is 180 degrees, which gives triangles from 0
            // to 45, 45 to 135 and 135 to 180. The fifth round covers what lies beyond the last
            // mark, up to the full turn.
            for (int i = 0; i <= 4 && from < end; ++i) {
                const float to = i < 4 ? std::min(marks[i], end) : end;
                if (to <= from) continue;
                float p[3][2] = {{0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}};
                float t[3][2] = {{(uv.u0 + uv.u1) * 0.5f, (uv.v0 + uv.v1) * 0.5f}, {0.f, 0.f}, {0.f, 0.f}};
                edgePoint(from, p[1], t[1]);
                edgePoint(to, p[2], t[2]);
                Triangle(atlasTexture_, m, p, t, c);
                from = to;
            }
            break;
        }
    }
}

void Renderer::DrawRawImage(const engine::RawImage& image, float alpha, const Affine& m) {
    const engine::Texture* tex = image.texture.get();
    // A missing texture, or one whose pixels do not fill its stated size, draws nothing and
    // uploads nothing.
    if (!tex || tex->width <= 0 || tex->height <= 0 ||
        tex->rgba.size() < static_cast<std::size_t>(tex->width) * static_cast<std::size_t>(tex->height) * 4u)
        return;
    const unsigned id = RawTextureFor(image.texture);
    const float hw = image.size.x * 0.5f, hh = image.size.y * 0.5f;
    Quad(id, m, -hw, -hh, hw, hh, {0.f, 0.f, 1.f, 1.f}, image.color.WithAlpha(image.color.a * alpha));
}

void Renderer::DrawLabel(const engine::TextLabel& label, float alpha, const Affine& m) {
    // The font depends on the label's size, and no font at all means the label is skipped.
    const FontAtlas* font = LabelFont(regular_, bold_, label.fontSize);
    if (!font || label.text.empty()) return;
    const engine::Color c = label.color.WithAlpha(label.color.a * alpha);
    if (c.a <= 0.f) return;
    const TextLayout& layout = LayoutFor(label, *font);
    const engine::Vec2 scale = label.GetObject().LossyScale();
    // Screen pixels taken up by one baked texel, using the larger of the two scales. The lower
    // bound keeps the division below away from zero for a label scaled to nothing.
    const float texelPixels =
        std::max(layout.scale * pixelsPerUnit_ * std::max(std::fabs(scale.x), std::fabs(scale.y)), 0.05f);
    // Half the width of the glyph's soft edge, in distance field units. One texel is 30 / 255,
    // about 0.118, so text drawn at one pixel per texel gets 0.088 and text twice as large 0.044,
    // which keeps the edge equally soft on screen. The lower limit also keeps the value above
    // zero, where the shader would take the quad for a plain image.
    const float smoothing = std::clamp(0.75f * (FontAtlas::kPerTexel / 255.f) / texelPixels, 0.004f, 0.5f);
    for (const GlyphQuad& g : layout.glyphs) Quad(atlasTexture_, m, g.x0, g.y0, g.x1, g.y1, g.uv, c, smoothing);
}

// ------------------------------------------------------------------ the frame

void Renderer::Draw(engine::Engine& e) {
    if (!ready_) {
        lastDrawChanged_ = false;
        return;
    }
    stats_ = {};
    engine_ = &e;
    // Cleared before the walks, because RawTextureFor and VideoTextureFor set these marks while
    // the primitives are being emitted.
    texturesChanged_ = false;
    planCursor_ = 0;
    textCursor_ = 0;
    vertices_.clear();
    batches_.clear();
    prims_.clear();
    changedTextures_.clear();
    world_.clear();
    canvases_.clear();
    const Viewport& vp = viewport_;
    engine::Camera* camera = e.MainCamera();
    background_ = camera ? camera->backgroundColor : engine::Color{0.1f, 0.1f, 0.12f, 1.f};
    if (vp.width > 0 && vp.height > 0) {
        // The world through the main camera.
        std::uint32_t sequence = 0;
        // The sequence number runs on from one scene to the next, so at equal layer and order the
        // persistent scene draws over the active one.
        for (engine::Scene* scene : {e.ActiveScene(), &e.PersistentScene()}) {
            if (!scene) continue;
            // Only roots start a walk; CollectWorld reaches the rest through their parents.
            for (const auto& o : scene->Objects())
                if (!o->Parent()) CollectWorld(*o, nullptr, sequence);
        }
        std::sort(world_.begin(), world_.end(), [](const WorldItem& a, const WorldItem& b) {
            if (a.layer != b.layer) return a.layer < b.layer;
            if (a.order != b.order) return a.order < b.order;
            return a.sequence < b.sequence;
        });
        // Then the canvases, lowest order first, each in hierarchy order. World sprites on the
        // sorting layers from kOverUiSortingLayer up (the promotion videos, the lesson's hand
        // pointing at a button) go between the game's own canvas and the canvases above it.
        std::sort(canvases_.begin(), canvases_.end(),
                  [](const CanvasRoot& a, const CanvasRoot& b) { return a.order < b.order; });
        auto drawWorld = [&](bool overUi) {
            UseSpace(WorldSpace(e, vp));
            for (const WorldItem& item : world_) {
                // Particles belong to the first pass although their layer is high, so they stay
                // beneath the canvases.
                if ((!item.particle && item.layer >= kOverUiSortingLayer) != overUi) continue;
                if (item.particle)
                    DrawParticles(static_cast<const engine::ParticleEffect&>(*item.component), false, item.world);
                else if (!item.component)
                    DrawFullViewVideo(*item.video);
                else
                    DrawWorldSprite(static_cast<const engine::SpriteRenderer&>(*item.component), item.world,
                                    item.animated, item.video);
            }
        };
        auto drawCanvases = [&](bool above) {
            UseSpace(CanvasSpace(e, vp));
            for (const CanvasRoot& canvas : canvases_)
                if ((canvas.order > 0) == above) DrawCanvasTree(*canvas.root, 1.f, canvas.world);
        };
        drawWorld(false);
        drawCanvases(false);
        drawWorld(true);
        drawCanvases(true);
    }
    engine_ = nullptr;
    stats_.drawCalls = static_cast<int>(batches_.size());
    if (!videoTextures_.empty()) DropUnusedVideoTextures();
    // Makes SameAsDrawn fail, so that the new rows are uploaded in this frame.
    if (atlas_.Dirty()) texturesChanged_ = true;  // sprites or glyphs first seen this frame

    if (!forceDraw_ && SameAsDrawn()) {
        lastDrawChanged_ = false;  // the framebuffer already shows this frame: no GL work
        return;
    }
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // Remembered because EnsureKept and PaintKept bind the off-screen framebuffer and have to
    // return to this one.
    target_ = bound;
    // Read before UploadAtlas, which clears the mark.
    const bool atlasChanged = atlas_.Dirty();
    UploadAtlas();
    UploadVertices();
    const bool direct = options_.targetKeepsPixels;
    // A target that keeps its pixels can be repaired in place, so no off-screen picture is made
    // for it.
    const bool kept =
        options_.partialRepaint && vp.framebufferWidth > 0 && vp.framebufferHeight > 0 && (direct || EnsureKept());
    // The whole view is painted again for a new view or background, a new context or an
    // exposed window, glyphs or sprites first seen, and when most of it changed.
    const bool whole = !kept || !keptValid_ || forceDraw_ || !drawn_ || atlasChanged ||
                       !SameViewport(vp, drawnViewport_) || background_.r != drawnBackground_.r ||
                       background_.g != drawnBackground_.g || background_.b != drawnBackground_.b || !FindDamage();
    // UploadVertices and FindDamage have finished with the old lists by now. Swapping instead of
    // copying keeps the capacity of both, and the paint methods below read only the drawn side.
    drawnVertices_.swap(vertices_);
    drawnBatches_.swap(batches_);
    drawnPrims_.swap(prims_);
    drawnViewport_ = vp;
    drawnBackground_ = background_;
    drawn_ = true;
    forceDraw_ = false;
    const long long framebuffer = static_cast<long long>(vp.framebufferWidth) * vp.framebufferHeight;
    if (whole) {
        const PixelRect view{vp.x, vp.y, vp.x + vp.width, vp.y + vp.height};
        const bool bars = view.Area() != framebuffer;
        // With bars Paint clears twice, first the framebuffer and then the view, and both are
        // counted.
        stats_.filledPixels = (bars ? framebuffer : 0) + view.Area() + FillInside(drawnPrims_, view);
        // -1 marks a frame painted whole, as opposed to 0, which means no rectangle needed
        // painting.
        stats_.repaintedRects = -1;
    } else {
        for (const PixelRect& d : damage_) stats_.filledPixels += d.Area() + FillInside(drawnPrims_, d);
        stats_.repaintedRects = static_cast<int>(damage_.size());
    }
    if (kept) {
        PaintKept(whole);
        if (!direct) {
            CopyKeptToTarget();
            stats_.filledPixels += 2 * framebuffer;  // the clear and the copy
        }
    } else {
        // This frame goes straight to the target, so a kept picture from earlier no longer shows
        // the current state.
        keptValid_ = false;
        Paint();
    }
    filledTotal_ += static_cast<double>(stats_.filledPixels);
    lastDrawChanged_ = true;
}

// Reads from the framebuffer bound at the time of the call, so it should still be the one Draw
// painted into.
void Renderer::ReadViewport(Pixels& out) const {
    const Viewport& vp = viewport_;
    out.Resize(std::max(vp.width, 0), std::max(vp.height, 0));
    if (vp.width <= 0 || vp.height <= 0) return;
    // When the last Draw found nothing new it left the framebuffer alone, and what is in there may
    // no longer be the picture. The frame is then painted again from the drawn lists or copied
    // from the kept picture; a target that keeps its pixels needs neither.
    if (ready_ && drawn_ && !lastDrawChanged_) {
        if (!keptValid_)
            Paint();
        else if (!options_.targetKeepsPixels)
            CopyKeptToTarget();
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    Pixels flipped;
    flipped.Resize(vp.width, vp.height);
    glReadPixels(vp.x, vp.y, vp.width, vp.height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.rgba.data());
    const std::size_t row = static_cast<std::size_t>(vp.width) * 4u;
    for (int y = 0; y < vp.height; ++y) {
        // GL returns the bottom row first, so the rows are turned over: in a view 3 pixels high,
        // output row 0 comes from row 2.
        std::copy_n(flipped.rgba.data() + static_cast<std::size_t>(vp.height - 1 - y) * row, row,
                    out.rgba.data() + static_cast<std::size_t>(y) * row);
        // Alpha is set to opaque whatever the framebuffer stored, because the picture read back is
        // the finished view with nothing behind it.
        for (std::size_t x = 0; x < row; x += 4) out.rgba[static_cast<std::size_t>(y) * row + x + 3] = 255;
    }
}

}  // namespace platform::gl
