/*
 * Show takes a hidden flash or makes one and starts it at age zero; Update ages the lit ones, and
 * Place turns age into size and opacity. The object's active flag alone marks a flash as in use,
 * so hiding it returns it to the pool.
 */
#include "board/clear_flash.h"

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "engine/object.h"

ClearFlash::Flash& ClearFlash::Free() {
    for (Flash& f : members_)
        if (!f.object->ActiveSelf()) return f;
    engine::Object& o = GetEngine().CreateObject("flash " + std::to_string(members_.size()), &GetObject());
    auto& sr = o.AddComponent<engine::SpriteRenderer>();
    sr.sprite = sprite;
    sr.sortingLayer = sortingLayer;
    o.SetActive(false);
    // Growing the list may move its entries, so a reference from Free holds only until a later
    // call adds one.
    members_.push_back({&o, &sr, {}, {}, 0.f});
    return members_.back();
}

void ClearFlash::Show(engine::Vec2 centre, engine::Vec2 size, engine::Color color) {
    Flash& f = Free();
    f.size = size;
    f.color = color;
    f.age = 0.f;
    f.object->SetPosition({centre.x, centre.y, 0.f});
    Place(f);
    f.object->SetActive(true);
    GetEngine().RequestFrame();
}

void ClearFlash::Place(Flash& f) const {
    const float t = seconds > 0.f ? std::clamp(f.age / seconds, 0.f, 1.f) : 1.f;
    const float k = 1.f + grow * t;
    f.renderer->size = {f.size.x * k, f.size.y * k};
    // Opacity falls with the square of the time left: at t = 0.5 a quarter remains, while a grow
    // of 0.12 gives 1.06 times the size.
    f.renderer->color = f.color.WithAlpha(f.color.a * (1.f - t) * (1.f - t));
}

void ClearFlash::Update() {
    const float dt = GetEngine().Time().deltaTime;
    bool lit = false;
    for (Flash& f : members_) {
        if (!f.object->ActiveSelf()) continue;
        f.age += dt;
        if (f.age >= seconds) {
            f.object->SetActive(false);
            continue;
        }
        Place(f);
        lit = true;
    }
    if (lit) GetEngine().RequestFrame();  // the fade runs on the screen
}

void ClearFlash::OnDisable() {
    // Cuts fades short, leaving every pooled flash free for the next Show.
    for (Flash& f : members_) f.object->SetActive(false);
}

std::size_t ClearFlash::Showing() const {
    return static_cast<std::size_t>(
        std::count_if(members_.begin(), members_.end(), [](const Flash& f) { return f.object->ActiveSelf(); }));
}
