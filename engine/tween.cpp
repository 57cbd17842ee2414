/*
 * Moves values from a start to an end over time. Add stores a tween with a reader and a writer for
 * its value and returns a handle, which looks the tween up by id on each call, so calls on an
 * ended tween do nothing. Advance reads the start value once the delay is over, writes blended
 * values and passes finished tweens to Complete. Kill and Complete only flag a tween dead; Advance
 * removes the flagged ones after its walk.
 */
#include "engine/tween.h"

#include <algorithm>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/object.h"

namespace engine {
namespace {
// Frames land a hair before or after a duration through float sums of frame times; a tween
// counts as finished within this much of its end.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (auto* t = manager_ ? manager_->Find(id_) : nullptr) {
        t->ease = ease;
        // Advance prefers a curve whenever one is set, so an older curve would hide the new ease.
        t->curve.reset();
    }
    return *this;
}

TweenHandle& TweenHandle::SetCurve(Curve curve) {
    if (auto* t = manager_ ? manager_->Find(id_) : nullptr) t->curve = std::make_shared<const Curve>(std::move(curve));
    return *this;
}

// The delay counts from the tween's creation, not from this call; negative values become 0.
TweenHandle& TweenHandle::SetDelay(float seconds) {
    if (auto* t = manager_ ? manager_->Find(id_) : nullptr) t->delay = std::max(0.f, seconds);
    return *this;
}

TweenHandle& TweenHandle::SetUnscaled(bool unscaled) {
    if (auto* t = manager_ ? manager_->Find(id_) : nullptr) t->unscaled = unscaled;
    return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> callback) {
    if (auto* t = manager_ ? manager_->Find(id_) : nullptr) t->onComplete = std::move(callback);
    return *this;
}

void TweenHandle::Kill(bool complete) {
    TweenManager::Tween* t = manager_ ? manager_->Find(id_) : nullptr;
    if (!t) return;
    // With the target gone there is nothing left to write to, so even a completing kill just drops
    // the tween, and its completion does not run.
    if (complete && t->life->alive) {
        manager_->Complete(*t);
    } else {
        t->dead = true;
    }
}

bool TweenHandle::IsActive() const { return manager_ && manager_->Find(id_) != nullptr; }

TweenHandle TweenManager::Add(const Tracked& target, Reader read, Writer write, TweenValue to, int dims, float duration,
                              bool angles) {
    Tween t;
    t.id = nextId_++;
    t.life = target.Life();
    t.read = std::move(read);
    t.write = std::move(write);
    t.to = to;
    // The count bounds the loop over the four floats of a TweenValue.
    t.dims = std::clamp(dims, 1, 4);
    t.angles = angles;
    t.duration = std::max(0.f, duration);
    // The engine's clock of this frame: a tween made in Update (before the tween step) counts
    // from now, not from the previous frame's step.
    t.createdGame = Engine::HasCurrent() ? GameClockNow() : gameClock_;
    // Both clocks are recorded because SetUnscaled may pick the other one later. Without a current
    // engine, the values last given to Advance stand in.
    t.createdReal = Engine::HasCurrent() ? RealClockNow() : realClock_;
    t.createdFrame = Engine::HasCurrent() ? FrameCountNow() : frame_;
    tweens_.push_back(std::move(t));
    return TweenHandle(this, tweens_.back().id);
}

// The pointer is good only until the list next changes: Add may reallocate it and Advance erases
// from it.
TweenManager::Tween* TweenManager::Find(std::uint64_t id) {
    if (id == 0) return nullptr;
    // Ids only grow, so the list is sorted by id.
    auto it =
        std::lower_bound(tweens_.begin(), tweens_.end(), id, [](const Tween& t, std::uint64_t v) { return t.id < v; });
    // The search gives the first id not below the one asked for: with 3 and 7 left, asking for 5
    // lands on 7, hence the equality test.
    if (it == tweens_.end() || it->id != id || it->dead) return nullptr;
    return &*it;
}

void TweenManager::Complete(Tween& t) {
    if (!t.started) {
        t.from = t.read();
        t.started = true;
    }
    // Angles too end on the value asked for (the way there was the short one).
    t.write(t.to);
    // Flagged before the callback runs, so a Kill(true) from inside it finds no tween and cannot
    // complete it twice.
    t.dead = true;
    if (t.onComplete) {
        auto done = std::move(t.onComplete);  // t may move if the callback adds tweens
        done();
    }
}

void TweenManager::Advance(double gameClock, double realClock, std::uint64_t frame) {
    gameClock_ = gameClock;
    realClock_ = realClock;
    frame_ = frame;
    // Completions may add tweens (which reallocates the list): walk by index, and only the
    // tweens that existed when this step began.
    const std::size_t count = tweens_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Tween& t = tweens_[i];
        if (t.dead) continue;
        // Checked before any read or write, since the transform tweens reach their target through
        // a raw pointer.
        if (!t.life->alive) {
            t.dead = true;
            continue;
        }
        if (t.createdFrame >= frame) continue;
        const double now = t.unscaled ? realClock : gameClock;
        const double created = t.unscaled ? t.createdReal : t.createdGame;
        const double elapsed = now - created - t.delay;
        if (elapsed < -kTimeEpsilon) continue;
        if (!t.started) {
            // Reading only now lets changes made to the target during the delay count as the
            // start.
            t.from = t.read();
            t.started = true;
        }
        // A zero duration always ends here, so the division below never sees it.
        if (elapsed + kTimeEpsilon >= t.duration) {
            Complete(tweens_[i]);
            continue;
        }
        // Created at 10 with a delay of 0.5 and a duration of 2, a tween at clock 11 has elapsed
        // 0.5 and progress 0.25.
        const float progress = static_cast<float>(elapsed / t.duration);
        const float k = t.curve ? t.curve->Evaluate(progress) : Evaluate(t.ease, progress);
        TweenValue v = t.from;
        // For angles from 350 to 10 the short way is +20, so halfway writes 360 rather than 180.
        for (int d = 0; d < t.dims; ++d)
            v.v[d] = t.angles ? t.from.v[d] + DeltaAngle(t.from.v[d], t.to.v[d]) * k : Lerp(t.from.v[d], t.to.v[d], k);
        t.write(v);
    }
    // remove_if keeps the order of the survivors, which the binary search in Find depends on.
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const Tween& t) { return t.dead; }), tweens_.end());
}

double TweenManager::NextChange(double gameClock, double realClock, bool gameClockHeld) const {
    double wake = kNoWake;
    for (const Tween& t : tweens_) {
        if (t.dead || !t.life->alive) continue;
        if (!t.unscaled && gameClockHeld) continue;
        const double now = t.unscaled ? realClock : gameClock;
        const double start = (t.unscaled ? t.createdReal : t.createdGame) + t.delay;
        // A delay of 2 counted from 9.5 starts at 11.5, so at clock 10 the wait is 1.5.
        if (t.started || now + kTimeEpsilon >= start) return 0.0;
        wake = std::min(wake, start - now);
    }
    return wake;
}

// A tween whose target has died still counts until Advance flags it.
std::size_t TweenManager::ActiveCount() const {
    return static_cast<std::size_t>(
        std::count_if(tweens_.begin(), tweens_.end(), [](const Tween& t) { return !t.dead; }));
}

namespace {
TweenValue FromVec3(Vec3 v) { return TweenValue{{v.x, v.y, v.z, 0}}; }
Vec3 ToVec3(const TweenValue& v) { return {v.v[0], v.v[1], v.v[2]}; }
}  // namespace

TweenHandle TweenLocalPosition(Object& o, Vec3 to, float duration) {
    Object* p = &o;
    return Tweens().Add(
        o, [p] { return FromVec3(p->LocalPosition()); }, [p](const TweenValue& v) { p->SetLocalPosition(ToVec3(v)); },
        FromVec3(to), 3, duration);
}

TweenHandle TweenPosition(Object& o, Vec3 to, float duration) {
    Object* p = &o;
    return Tweens().Add(
        o, [p] { return FromVec3(p->Position()); }, [p](const TweenValue& v) { p->SetPosition(ToVec3(v)); },
        FromVec3(to), 3, duration);
}

TweenHandle TweenScale(Object& o, Vec3 to, float duration) {
    Object* p = &o;
    return Tweens().Add(
        o, [p] { return FromVec3(p->LocalScale()); }, [p](const TweenValue& v) { p->SetLocalScale(ToVec3(v)); },
        FromVec3(to), 3, duration);
}

TweenHandle TweenLocalRotation(Object& o, Vec3 euler, float duration) {
    Object* p = &o;
    return Tweens().Add(
        o, [p] { return FromVec3(p->LocalEuler()); }, [p](const TweenValue& v) { p->SetLocalEuler(ToVec3(v)); },
        FromVec3(euler), 3, duration, /*angles=*/true);
}

// Only the owner's life is watched, so whatever get and set refer to must last as long as the
// owner.
TweenHandle TweenFloat(const Tracked& owner, std::function<float()> get, std::function<void(float)> set, float to,
                       float duration) {
    return Tweens().Add(
        owner,
        [get = std::move(get)] {
            return TweenValue{{get(), 0, 0, 0}};
        },
        [set = std::move(set)](const TweenValue& v) { set(v.v[0]); }, TweenValue{{to, 0, 0, 0}}, 1, duration);
}

TweenManager& Tweens() { return Engine::Current().Tweens(); }

}  // namespace engine
