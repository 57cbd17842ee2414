/*
 * Registers the game's sprites by name and size in the global asset store, and hands out one
 * shared table of pointers to them, built on the first call to Art.
 */
#include "scenes/game_art.h"

#include <string>

namespace scenes {
namespace {
engine::Sprite Named(std::string name, engine::Vec2 size) {
    engine::Sprite s;
    s.name = std::move(name);
    s.size = size;
    return s;
}
}  // namespace

const GameArt& Art() {
    static const GameArt art = [] {
        engine::Assets& assets = engine::GlobalAssets();
        GameArt a;
        a.cellBackground = assets.AddSprite(Named("cell", {1.8f, 1.8f}));
        for (int id = 1; id <= 7; ++id)
            a.dice.push_back(assets.AddSprite(Named("dice " + std::to_string(id), {1.6f, 1.6f})));
        // Push order fixes the ids: 1 to 7 fill indices 0 to 6, so the vertical rocket is id 8 at
        // index 7.
        a.dice.push_back(assets.AddSprite(Named("rocket vertical", {1.6f, 1.6f})));
        a.dice.push_back(assets.AddSprite(Named("rocket horizontal", {1.6f, 1.6f})));
        a.flyDice = assets.AddSprite(Named("fly dice", {1.6f, 1.6f}));
        a.hole = assets.AddSprite(Named("dice hole", {1.2f, 1.2f}));
        return a;
    }();
    return art;
}

}  // namespace scenes
