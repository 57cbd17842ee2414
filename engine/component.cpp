/*
 * Forwards a component's calls to the engine that owns its object, passing the component along as
 * owner so that its routines and timers can be found and stopped with it.
 */
#include "engine/component.h"

#include "engine/engine.h"
#include "engine/object.h"

namespace engine {

Engine& Component::GetEngine() const { return object_->OwnerEngine(); }

bool Component::IsActiveAndEnabled() const { return enabled_ && !destroyed_ && object_->ActiveInHierarchy(); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // The flag alone changes while the object is inactive or Awake has not run; the engine reads
    // it when it later considers OnEnable.
    if (!object_->ActiveInHierarchy() || !awoken_) return;
    if (enabled)
        GetEngine().EnableHooks(*this);
    else
        GetEngine().DisableHooks(*this);
}

RoutineId Component::StartRoutine(Routine routine) { return GetEngine().AddRoutine(*this, std::move(routine)); }
void Component::StopRoutine(RoutineId id) { GetEngine().StopRoutine(id); }
void Component::StopAllRoutines() { GetEngine().StopRoutines(*this); }

void Component::Invoke(std::function<void()> fn, float delaySeconds, bool realTime) {
    GetEngine().AddTimer(*this, std::move(fn), delaySeconds, realTime);
}
void Component::CancelInvokes() { GetEngine().CancelTimers(*this); }

}  // namespace engine
