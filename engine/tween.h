#pragma once
// Tweens: animate a value of a live target from its value when the tween starts (after its
// delay) to an end value, over a duration, with an easing curve. A tween dies with its target,
// reaches its end value exactly on the first frame at or past its duration and then runs its
// completion; Kill() stops it without completing. Tweens are advanced by the frame loop,
// never in the frame in which they were created.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/easing.h"
#include "engine/handle.h"
#include "engine/math.h"

namespace engine {

class Object;
class TweenManager;

struct TweenValue {
    float v[4] = {0, 0, 0, 0};
};

class TweenHandle {
public:
    TweenHandle() = default;
    TweenHandle(TweenManager* manager, std::uint64_t id) : manager_(manager), id_(id) {}

    TweenHandle& SetEase(Ease ease);
    TweenHandle& SetCurve(Curve curve);  // replaces the ease
    TweenHandle& SetDelay(float seconds);
    TweenHandle& SetUnscaled(bool unscaled = true);
    TweenHandle& OnComplete(std::function<void()> callback);

    // Stops the tween; with complete, it first jumps to its end value and runs its completion.
    void Kill(bool complete = false);
    bool IsActive() const;
    std::uint64_t Id() const { return id_; }

private:
    TweenManager* manager_ = nullptr;
    std::uint64_t id_ = 0;
};

class TweenManager {
public:
    using Reader = std::function<TweenValue()>;
    using Writer = std::function<void(const TweenValue&)>;

    // Room for the tweens a busy frame runs at once (a panel opening over a merge), so
    // starting one in play does not grow the list.
    TweenManager() { tweens_.reserve(128); }

    // dims: how many of the four floats are animated. angles: the floats are angles in
    // degrees and the tween takes the shorter way round for each.
    TweenHandle Add(const Tracked& target, Reader read, Writer write, TweenValue to, int dims, float duration,
                    bool angles = false);

    // One step of the frame loop.
    void Advance(double gameClock, double realClock, std::uint64_t frame);
    void KillAll() { tweens_.clear(); }
    // Real seconds until a tween next changes a value: 0 while one runs (or starts next
    // frame), the rest of the earliest delay, kNoWake with none. Tweens on the game clock
    // stand still while it is held.
    double NextChange(double gameClock, double realClock, bool gameClockHeld) const;
    std::size_t ActiveCount() const;

private:
    friend class TweenHandle;
    struct Tween {
        std::uint64_t id = 0;
        std::shared_ptr<LifeToken> life;
        Reader read;
        Writer write;
        TweenValue from, to;
        int dims = 1;
        bool angles = false;
        float duration = 0.f;
        float delay = 0.f;
        Ease ease = kDefaultEase;
        std::shared_ptr<const Curve> curve;
        bool unscaled = false;
        double createdGame = 0.0, createdReal = 0.0;
        std::uint64_t createdFrame = 0;
        bool started = false;
        bool dead = false;
        std::function<void()> onComplete;
    };
    Tween* Find(std::uint64_t id);
    void Complete(Tween& t);
    std::vector<Tween> tweens_;
    std::uint64_t nextId_ = 1;
    double gameClock_ = 0.0, realClock_ = 0.0;
    std::uint64_t frame_ = 0;
};

// Common tweens of object transforms.
TweenHandle TweenLocalPosition(Object& o, Vec3 to, float duration);
TweenHandle TweenPosition(Object& o, Vec3 to, float duration);  // world
TweenHandle TweenScale(Object& o, Vec3 to, float duration);
TweenHandle TweenLocalRotation(Object& o, Vec3 euler, float duration);  // shortest way

// Colour and alpha of anything with a public `Color color` member.
template <class T>
TweenHandle TweenColor(T& target, Color to, float duration);
template <class T>
TweenHandle TweenAlpha(T& target, float to, float duration);
// A float reached through a getter and setter, kept alive by owner.
TweenHandle TweenFloat(const Tracked& owner, std::function<float()> get, std::function<void(float)> set, float to,
                       float duration);

TweenManager& Tweens();  // the running engine's tweens

template <class T>
TweenHandle TweenColor(T& target, Color to, float duration) {
    T* t = &target;
    return Tweens().Add(
        target,
        [t] {
            return TweenValue{{t->color.r, t->color.g, t->color.b, t->color.a}};
        },
        [t](const TweenValue& v) {
            t->color = Color{v.v[0], v.v[1], v.v[2], v.v[3]};
        },
        TweenValue{{to.r, to.g, to.b, to.a}}, 4, duration);
}

template <class T>
TweenHandle TweenAlpha(T& target, float to, float duration) {
    T* t = &target;
    return Tweens().Add(
        target,
        [t] {
            return TweenValue{{t->color.a, 0, 0, 0}};
        },
        [t](const TweenValue& v) { t->color.a = v.v[0]; }, TweenValue{{to, 0, 0, 0}}, 1, duration);
}

}  // namespace engine
