#include "board/effect_pool.h"

#include "engine/log.h"
#include "engine/object.h"

engine::ParticleEffect* EffectPool::GetParticleSystem() {
    for (engine::ParticleEffect* ps : pool_)
        if (!ps->IsPlaying()) return ps;
    if (!psPrefab) {
        engine::LogLine("EffectPool " + GetObject().Name() + ": no effect template; nothing to play");
        return nullptr;
    }
    engine::ParticleEffect& ps = psPrefab.Instantiate(&GetObject());
    pool_.push_back(&ps);
    return &ps;
}

void EffectPool::PlayAt(engine::Vec2 position) {
    engine::ParticleEffect* ps = GetParticleSystem();
    if (!ps) return;
    ps->GetObject().SetPosition({position.x, position.y, 0.f});
    ps->Play();
}
