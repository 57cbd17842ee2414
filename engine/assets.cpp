/*
 * Keeps sprites and clips in the order they were added, each in its own heap allocation, so the
 * raw pointers handed out survive growth of the vectors and end only with Clear or the store
 * itself. Lookups are linear scans in which the first match wins.
 */
#include "engine/assets.h"

namespace engine {

const Sprite* Assets::AddSprite(Sprite sprite) {
    sprites_.push_back(std::make_unique<Sprite>(std::move(sprite)));
    return sprites_.back().get();
}

const AudioClip* Assets::AddClip(AudioClip clip) {
    clips_.push_back(std::make_unique<AudioClip>(std::move(clip)));
    return clips_.back().get();
}

const Sprite* Assets::FindSprite(std::string_view name) const {
    for (const auto& s : sprites_)
        if (s->name == name) return s.get();
    return nullptr;
}

// Matches only untextured, unsliced sprites of exactly this size, so a textured sprite added under
// the same name is passed over and a bare one is added beside it.
const Sprite* Assets::NamedSprite(std::string_view name, Vec2 size) {
    for (const auto& s : sprites_)
        if (s->name == name && !s->texture && !s->sliced && s->size.x == size.x && s->size.y == size.y) return s.get();
    Sprite s;
    s.name = std::string(name);
    s.size = size;
    return AddSprite(std::move(s));
}

const Sprite* Assets::SlicedSprite(std::string_view name, float side) {
    for (const auto& s : sprites_)
        if (s->name == name && s->sliced && s->size.x == side) return s.get();
    Sprite s;
    s.name = std::string(name);
    s.size = {side, side};
    s.sliced = true;
    return AddSprite(std::move(s));
}

const AudioClip* Assets::FindClip(std::string_view name) const {
    for (const auto& c : clips_)
        if (c->name == name) return c.get();
    return nullptr;
}

void Assets::Clear() {
    sprites_.clear();
    clips_.clear();
}

Assets& GlobalAssets() {
    static Assets assets;
    return assets;
}

}  // namespace engine
