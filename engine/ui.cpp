/*
 * Combines group alpha and input blocking up the object tree, holds anchored containers at the
 * safe edges and turns clicks into callbacks. Both walks end at the nearest canvas. An anchor
 * records its laid-out position in Start, and each LateUpdate shifts from that, so shifts never
 * accumulate.
 */
#include "engine/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/object.h"

namespace engine {

float EffectiveAlpha(const Object& object) {
    float a = 1.f;
    for (const Object* o = &object; o; o = o->Parent()) {
        if (const auto* g = o->GetComponent<CanvasGroup>(); g && g->Enabled()) a *= g->alpha;
        // Tested after the group, so a group on the canvas object itself still counts.
        if (o->GetComponent<Canvas>()) break;
    }
    return a;
}

bool AcceptsInput(const Object& object) {
    for (const Object* o = &object; o; o = o->Parent()) {
        if (const auto* g = o->GetComponent<CanvasGroup>(); g && g->Enabled())
            if (!g->blocksRaycasts || !g->interactable) return false;
        if (o->GetComponent<Canvas>()) break;
    }
    return true;
}

void CanvasAnchor::Start() {
    design_ = GetObject().LocalPosition();
    Apply();
}

void CanvasAnchor::LateUpdate() { Apply(); }

void CanvasAnchor::Apply() {
    const Engine& e = GetEngine();
    constexpr float kHalf = kCanvasReferenceHeight * 0.5f;
    // With a half height of 960, a safe top of 1100 gives 140, while 900 gives 0.
    const float shift =
        edge == Edge::Top ? std::max(0.f, e.SafeCanvasTop() - kHalf) : std::min(0.f, e.SafeCanvasBottom() + kHalf);
    // Comparing y as well restores the place if something else moved the object vertically.
    if (shift == shift_ && GetObject().LocalPosition().y == design_.y + shift) return;
    shift_ = shift;
    GetObject().SetLocalPosition({design_.x, design_.y + shift, design_.z});
}

bool UiControl::Hit(Vec2 canvasPoint) const {
    const Object& o = GetObject();
    const Vec2 local = o.InverseTransformPoint(canvasPoint);
    return std::fabs(local.x) <= size.x * 0.5f && std::fabs(local.y) <= size.y * 0.5f;
}

namespace {
float ClampFill(float amount) {
    // NaN fails both comparisons below and would otherwise be returned unchanged.
    if (std::isnan(amount)) return 0.f;
    return amount < 0.f ? 0.f : (amount > 1.f ? 1.f : amount);
}
}  // namespace

void Image::SetFillAmount(float amount) { fillAmount = ClampFill(amount); }

float Image::FillAmount() const { return ClampFill(fillAmount); }

void UiControl::GiveClickFeedback() {
    if (clickFeedback) GetEngine().GiveUiClickFeedback();
}

void Button::OnUiClick() {
    if (!interactable) return;
    GiveClickFeedback();
    onClick.Invoke();
}

void Toggle::SetIsOn(bool on) {
    if (isOn_ == on) return;
    // Stored before the listeners run, so one that calls IsOn() sees the new state.
    isOn_ = on;
    onValueChanged.Invoke(on);
}

void Toggle::OnUiClick() {
    if (!interactable) return;
    GiveClickFeedback();
    SetIsOn(!isOn_);
}

}  // namespace engine
