/*
 * Hands out idle particle effects from a pool that Start fills up front and later requests enlarge
 * with a clone when every member is playing.
 */
#include "board/effect_pool.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/object.h"

void EffectPool::Start() {
    if (!psPrefab) return;
    pool_.reserve(static_cast<std::size_t>(std::max(0, warmCount)));
    while (static_cast<int>(pool_.size()) < warmCount) Add();
}

engine::ParticleEffect* EffectPool::Add() {
    engine::ParticleEffect& ps = psPrefab.Instantiate(&GetObject());
    pool_.push_back(&ps);
    return &ps;
}

engine::ParticleEffect* EffectPool::GetParticleSystem() {
    // Nothing marks an effect as taken, so two requests with no Play between them can return the
    // same one.
    for (engine::ParticleEffect* ps : pool_)
        if (!ps->IsPlaying()) return ps;
    if (!psPrefab) {
        engine::LogLine("EffectPool " + GetObject().Name() + ": no effect template; nothing to play");
        return nullptr;
    }
    return Add();
}

void EffectPool::PlayAt(engine::Vec2 position) {
    engine::ParticleEffect* ps = GetParticleSystem();
    if (!ps) return;
    ps->GetObject().SetPosition({position.x, position.y, 0.f});
    ps->Play();
}
