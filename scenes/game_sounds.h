#pragma once
// The game's sound clips, made in code. Headless they carry a name and a length; the desktop
// and web builds synthesise their samples.
#include <vector>

#include "engine/assets.h"

namespace scenes {

struct GameSounds {
    const engine::AudioClip* drag = nullptr;
    const engine::AudioClip* click = nullptr;
    const engine::AudioClip* match = nullptr;
    const engine::AudioClip* collect = nullptr;
    const engine::AudioClip* rocket = nullptr;
    const engine::AudioClip* explosion = nullptr;
    const engine::AudioClip* diamond = nullptr;
    const engine::AudioClip* endGame = nullptr;
    const engine::AudioClip* finish = nullptr;
    const engine::AudioClip* newHighScore = nullptr;
    const engine::AudioClip* openBoosterPanel = nullptr;
    std::vector<const engine::AudioClip*> music;
};

const GameSounds& Sounds();

}  // namespace scenes
