#pragma once
// Assets the scenes refer to: sprites, audio clips and textures. They are made in code
// (generated art and sound) and owned by the process-wide asset store, so a reference to one
// stays valid across scene loads.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

// RGBA8 pixels; raw images show these directly.
struct Texture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    std::uint64_t version = 0;  // bumped when the pixels change, so renderers re-upload
};

struct Sprite {
    std::string name;
    Vec2 size{1.f, 1.f};               // world units at scale 1
    std::shared_ptr<Texture> texture;  // may be empty headless
    // Where the sprite lies inside its texture, in texels.
    int x = 0, y = 0, w = 0, h = 0;
    // Drawn in nine pieces: its look is square, and each corner quarter keeps the size it has
    // at the sprite's own size (shrunk only to fit half the widget's shorter side), while the
    // edges and the middle stretch. Rounded panels and buttons keep their corners at any size.
    bool sliced = false;
};

struct AudioClip {
    std::string name;
    float length = 0.f;  // seconds
    int sampleRate = 22050;
    std::vector<std::int16_t> samples;  // mono; may be empty headless
};

class Assets {
public:
    const Sprite* AddSprite(Sprite sprite);
    const AudioClip* AddClip(AudioClip clip);
    const Sprite* FindSprite(std::string_view name) const;
    // The sprite of that name and size, added on first use: a look drawn by name (a picture)
    // may be wanted at several aspects, each rasterised as it is shown.
    const Sprite* NamedSprite(std::string_view name, Vec2 size);
    // The sliced sprite of that name whose square look is `side` world units across (a corner
    // piece is half of that): panels, rows, buttons, rounded shapes of any size.
    const Sprite* SlicedSprite(std::string_view name, float side);
    const AudioClip* FindClip(std::string_view name) const;
    const std::vector<std::unique_ptr<Sprite>>& Sprites() const { return sprites_; }
    const std::vector<std::unique_ptr<AudioClip>>& Clips() const { return clips_; }
    void Clear();

private:
    std::vector<std::unique_ptr<Sprite>> sprites_;
    std::vector<std::unique_ptr<AudioClip>> clips_;
};

Assets& GlobalAssets();

}  // namespace engine
