#include "scenes/game_sounds.h"

#include <string>

namespace scenes {
namespace {
const engine::AudioClip* Clip(const char* name, float length) {
    engine::AudioClip c;
    c.name = name;
    c.length = length;
    return engine::GlobalAssets().AddClip(std::move(c));
}
}  // namespace

const GameSounds& Sounds() {
    static const GameSounds sounds = [] {
        GameSounds s;
        // Registered in the order a first run needs them: the sound output renders the
        // registered clips ahead in this order (buttons and the first drag, the first merges,
        // the boosters and the top dice, the end of the run, then the long music tracks).
        s.click = Clip("click", 0.08f);
        s.drag = Clip("drag", 0.12f);
        s.match = Clip("match", 0.35f);
        s.collect = Clip("collect", 0.15f);
        s.openBoosterPanel = Clip("open booster panel", 0.5f);
        s.rocket = Clip("rocket", 0.6f);
        s.diamond = Clip("diamond", 0.9f);
        s.explosion = Clip("explosion", 0.8f);
        s.endGame = Clip("end game", 1.2f);
        s.finish = Clip("finish", 1.0f);
        s.newHighScore = Clip("new high score", 1.6f);
        s.music = {Clip("music calm", 48.f), Clip("music bright", 52.f), Clip("music dusk", 56.f)};
        return s;
    }();
    return sounds;
}

}  // namespace scenes
