#pragma once
// Brings one interface element on screen and takes it off again: a fade of its group alpha
// and any number of scale, move and rotate animations between a start pose and its rest pose.
// Waits and fades count real time and the tweens run on unscaled time, so an element still
// animates while the game clock is held.
#include <functional>
#include <vector>

#include "engine/callback_list.h"
#include "engine/component.h"
#include "engine/easing.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "engine/ui.h"

enum class EAppearType : int { scale = 0, move = 1, rotate = 2 };

// One animation of an element.
struct AppearAnim {
    EAppearType appearType = EAppearType::scale;
    engine::Ease ease = engine::Ease::Unset;       // unset: appearAC is used
    engine::Ease closeEase = engine::Ease::Unset;  // unset: the tween default
    engine::Curve appearAC = engine::Curve::Linear01();
    engine::Vec3 startValue{};
    engine::TweenHandle tweener;

    void Stop() { tweener.Kill(false); }
};

class UIAppear final : public engine::Component {
public:
    float appearDelay = 0.f;
    float duration = 0.125f;
    float closeDuration = 0.f;
    bool fading = false;
    std::vector<AppearAnim> anims;
    engine::CanvasGroup* canvasGroup = nullptr;  // own group (added if missing) when left empty
    engine::CallbackList onStartEvt;
    engine::CallbackList onFinishEvt;
    engine::Vec3 originPos{};

    // Shows the element and animates it in; appearedCallback (may be empty) runs
    // appearedCallbackDelay seconds after the appear phase is over.
    void Appear(std::function<void()> appearedCallback, float appearedCallbackDelay);
    // Animates out after delay seconds, hides the element when disable, then runs the
    // callback. Ignored (callback included) while the element is inactive.
    void Close(std::function<void()> onClosedCallback, bool disable, float delay);
    void _Close(bool disable);
    void SetAnims(std::vector<AppearAnim> newAnims);
    // Gives the element its group alpha now (its own, or a new one) rather than on its first
    // appearance: a panel built hidden gets it with the scene, not in a frame of play.
    engine::CanvasGroup& TakeGroup();
    void ChangePos(engine::Vec2 localPos);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Routine AppearRoutine(std::function<void()> appearedCallback, float appearedCallbackDelay);
    engine::Routine CloseRoutine(std::function<void()> onClosedCallback, bool disable, float delay);
    void SetAlpha(float a);
    void SetTakesInput(bool takes);
    float Alpha() const;
    float RealDelta() const;
};
