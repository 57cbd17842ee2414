/*
 * Runs an element's way in and way out as two coroutines that share its group alpha, its transform
 * and its list of animations. Enabling the component starts an appear; Close stops the running
 * routines, refuses input and starts the closing one. Each routine hands the transform to tweens
 * and steps the alpha itself, frame by frame. The rest position in originPos, taken on waking or
 * set by ChangePos, is what the move tweens are measured from in both directions.
 */
#include "shell/ui_appear.h"

#include <algorithm>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"

namespace {
constexpr engine::Vec3 kRestScale{1.f, 1.f, 1.f};
constexpr engine::Vec3 kRestRotation{0.f, 0.f, 0.f};

engine::Vec3 Add(engine::Vec3 a, engine::Vec3 b) { return a + b; }
}  // namespace

void UIAppear::Awake() {
    // Has to be read before an appear shifts the object by a start value, or the shifted place
    // would be taken for the rest position.
    originPos = GetObject().LocalPosition();
    TakeGroup();
}

engine::CanvasGroup& UIAppear::TakeGroup() {
    // The element needs a group alpha to fade; take its own, or give it one.
    if (!canvasGroup) {
        canvasGroup = GetObject().GetComponent<engine::CanvasGroup>();
        if (!canvasGroup) canvasGroup = &GetObject().AddComponent<engine::CanvasGroup>();
    }
    return *canvasGroup;
}

void UIAppear::OnEnable() { Appear(nullptr, 0.f); }

void UIAppear::OnDisable() {
    StopAllRoutines();
    // Tweens run outside the routines, so stopping the routines does not end them.
    for (AppearAnim& anim : anims) anim.Stop();
}

void UIAppear::SetAnims(std::vector<AppearAnim> newAnims) { anims = std::move(newAnims); }

// Changes only the stored rest position, not the object: move tweens created later head for it.
// The z part becomes 0.
void UIAppear::ChangePos(engine::Vec2 localPos) { originPos = engine::Vec3{localPos.x, localPos.y, 0.f}; }

void UIAppear::Appear(std::function<void()> appearedCallback, float appearedCallbackDelay) {
    // Activation runs OnEnable, which starts an appear of its own; this one runs beside it
    // so that the caller's callback still comes.
    if (!GetObject().ActiveInHierarchy()) GetObject().SetActive(true);
    if (!GetObject().ActiveInHierarchy()) {
        // A hidden parent keeps the element off screen: nothing can animate.
        engine::LogLine("UIAppear: \"" + GetObject().Name() + "\" cannot appear under an inactive parent");
        return;
    }
    StartRoutine(AppearRoutine(std::move(appearedCallback), appearedCallbackDelay));
}

void UIAppear::Close(std::function<void()> onClosedCallback, bool disable, float delay) {
    if (!GetObject().ActiveInHierarchy()) return;
    // A close cuts a running appear short; the appear's tweens run on to their end.
    StopAllRoutines();
    // On its way out the element takes no more presses: a second tap on a closing button
    // must not act again. Its next appear gives them back.
    SetTakesInput(false);
    StartRoutine(CloseRoutine(std::move(onClosedCallback), disable, delay));
}

void UIAppear::_Close(bool disable) { Close(nullptr, disable, 0.f); }

float UIAppear::RealDelta() const { return GetEngine().Time().unscaledDeltaTime; }

void UIAppear::SetAlpha(float a) {
    if (canvasGroup) canvasGroup->alpha = a;
}

void UIAppear::SetTakesInput(bool takes) {
    if (canvasGroup) canvasGroup->interactable = takes;
}

// An element without a group counts as fully opaque.
float UIAppear::Alpha() const { return canvasGroup ? canvasGroup->alpha : 1.f; }

engine::Routine UIAppear::AppearRoutine(std::function<void()> appearedCallback, float appearedCallbackDelay) {
    engine::Object& o = GetObject();
    // Alpha and start pose are set ahead of the delay, so the element does not show at rest while
    // it waits.
    float a = 0.f;
    SetAlpha(a);
    SetTakesInput(true);
    for (const AppearAnim& anim : anims) {
        // For scale and rotate startValue is the pose itself, for move it is an offset: with (0,
        // 100, 0) an element at (20, 30, 0) goes to (20, 130, 0).
        switch (anim.appearType) {
            case EAppearType::scale: o.SetLocalScale(anim.startValue); break;
            case EAppearType::rotate: o.SetLocalEuler(anim.startValue); break;
            case EAppearType::move: o.SetLocalPosition(Add(o.LocalPosition(), anim.startValue)); break;
        }
    }

    for (float t = appearDelay; t > 0.f;) {
        t -= RealDelta();
        co_await engine::NextFrame();
    }

    onStartEvt.Invoke();
    for (AppearAnim& anim : anims) {
        engine::TweenHandle h;
        // Scale and rotation are put back to their start, so a change made during the delay or by
        // onStartEvt does not alter where the tween begins. A move starts from wherever the
        // element is now.
        switch (anim.appearType) {
            case EAppearType::scale:
                o.SetLocalScale(anim.startValue);
                h = engine::TweenScale(o, kRestScale, duration);
                break;
            case EAppearType::rotate:
                o.SetLocalEuler(anim.startValue);
                h = engine::TweenLocalRotation(o, kRestRotation, duration);
                break;
            case EAppearType::move: h = engine::TweenLocalPosition(o, originPos, duration); break;
        }
        h.SetUnscaled(true);
        // The curve is used only when no ease is set and the curve has content; when both are
        // missing, SetEase receives Unset.
        if (anim.ease != engine::Ease::Unset || anim.appearAC.Empty())
            h.SetEase(anim.ease);
        else
            h.SetCurve(anim.appearAC);
        anim.tweener = h;
    }

    float t = duration;
    // Without fading the element is opaque at once, yet the loop below still runs for the whole
    // duration, which is what times onFinishEvt.
    if (!fading) a = 1.f;
    SetAlpha(a);
    // The division is reached only with a positive duration. At the default 0.125 the alpha gains
    // 16 per second and is full after 0.0625 seconds.
    while (t > 0.f) {
        // Twice the rate: a fading element is opaque halfway through the phase.
        a = std::min(1.f, a + (2.f / duration) * RealDelta());
        SetAlpha(a);
        t -= RealDelta();
        co_await engine::NextFrame();
    }
    // With a duration of zero the loop is skipped, and this line alone makes a fading element
    // opaque.
    SetAlpha(1.f);
    onFinishEvt.Invoke();

    for (float w = appearedCallbackDelay; w > 0.f;) {
        w -= RealDelta();
        co_await engine::NextFrame();
    }
    if (appearedCallback) appearedCallback();
}

engine::Routine UIAppear::CloseRoutine(std::function<void()> onClosedCallback, bool disable, float delay) {
    engine::Object& o = GetObject();
    for (float w = delay; w > 0.f;) {
        w -= RealDelta();
        co_await engine::NextFrame();
    }

    for (AppearAnim& anim : anims) {
        engine::TweenHandle h;
        switch (anim.appearType) {
            case EAppearType::scale: h = engine::TweenScale(o, anim.startValue, closeDuration); break;
            case EAppearType::rotate: h = engine::TweenLocalRotation(o, anim.startValue, closeDuration); break;
            case EAppearType::move:
                // Measured from originPos and not from the current position, so a close that cuts
                // an appear short still ends in the same place.
                h = engine::TweenLocalPosition(o, Add(originPos, anim.startValue), closeDuration);
                break;
        }
        h.SetUnscaled(true).SetEase(anim.closeEase);
        anim.tweener = h;
    }

    float t = fading ? closeDuration : 0.f;
    // Starting from the current alpha avoids a jump to opaque when a fade-in is interrupted. From
    // 0.5 it reaches zero halfway through closeDuration, and the loop waits out the rest.
    float a = Alpha();
    while (t > 0.f) {
        a = std::max(0.f, a - (1.f / closeDuration) * RealDelta());
        SetAlpha(a);
        t -= RealDelta();
        co_await engine::NextFrame();
    }
    SetAlpha(0.f);
    // Turning the object off runs OnDisable, which stops all routines, this one included. Keep any
    // co_await out of the space between here and the callback, or the callback would be lost.
    if (disable) o.SetActive(false);
    if (onClosedCallback) onClosedCallback();
}
