#pragma once
// A growing pool of one kind of particle effect: a pooled effect is free while it is not
// playing; a clone of the template is added only when every member is busy. The pool starts
// with `warmCount` members, made with the scene, so that play seldom has to add one.
#include <vector>

#include "engine/component.h"
#include "engine/media.h"
#include "engine/prefab.h"

class EffectPool final : public engine::Component {
public:
    engine::Prefab<engine::ParticleEffect> psPrefab;
    int warmCount = 4;

    // A free effect, which the caller positions and plays.
    engine::ParticleEffect* GetParticleSystem();
    // Takes a free effect, puts it at `position` and plays it.
    void PlayAt(engine::Vec2 position);

    const std::vector<engine::ParticleEffect*>& pool() const { return pool_; }

protected:
    void Start() override;

private:
    engine::ParticleEffect* Add();

    std::vector<engine::ParticleEffect*> pool_;
};
