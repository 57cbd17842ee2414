#pragma once
// The base of every behaviour (the component and update-method patterns). The engine calls,
// in this order over a component's life: Awake when it is created (or when its object first
// becomes active), OnEnable each time it becomes active and enabled, Start once before its
// first Update, Update and LateUpdate every frame while active and enabled, OnDisable when it
// stops being active and enabled, OnDestroy when its object is destroyed.
#include <functional>
#include <vector>

#include "engine/handle.h"
#include "engine/routine.h"

namespace engine {

// A wait that never ends: nothing is due.
inline constexpr double kNoWake = 1e30;

class Object;
class Engine;
class Canvas;
class UiControl;
struct PointerEvent;

class Component : public Tracked {
public:
    Component() = default;
    ~Component() override = default;

    Object& GetObject() const { return *object_; }
    Engine& GetEngine() const;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;

    // Routines run on the frame loop; stopping them (or destroying the component, or
    // deactivating its object) destroys their frames.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    // Runs fn after delay seconds of game time (real time with realTime), unless cancelled.
    void Invoke(std::function<void()> fn, float delaySeconds, bool realTime = false);
    void CancelInvokes();

    // What the press search looks for on every object, answered without a dynamic_cast (a
    // press walks every object of both scenes).
    virtual const Canvas* AsCanvas() const { return nullptr; }
    virtual UiControl* AsUiControl() { return nullptr; }

    // Pointer events for a 2D hit area on this component's object.
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerDrag(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}

    // Advances playback of the media facades (audio, particles, video) each frame.
    virtual void MediaTick(float /*gameDelta*/, float /*realDelta*/) { ticks_ = false; }
    // Real seconds until this component's playback next needs a frame: 0 while it moves on
    // the screen, a wait until its next change, kNoWake while it stands still. Playback on the
    // game clock stands still while the clock is held.
    virtual double MediaWake(bool /*gameClockHeld*/) const { return kNoWake; }

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() { updates_ = false; }
    virtual void LateUpdate() { lateUpdates_ = false; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class Engine;
    friend class Object;
    Object* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not yet
    bool destroyed_ = false;      // destroyed at the end of this frame's destroy step
    // The empty defaults above clear these on their first call, and the frame loop stops
    // calling them (drops the component from its lists): most components have no per-frame
    // work of their own.
    bool ticks_ = true;
    bool updates_ = true;
    bool lateUpdates_ = true;
};

}  // namespace engine
