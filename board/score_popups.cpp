#include "board/score_popups.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/ui_build.h"

namespace {
// Enough for a long chain with the last merges' labels still fading; more are made on demand.
constexpr std::size_t kInitialLabels = 6;
// "+" and the ten digits of the largest score, with room to spare: the text never outgrows it.
constexpr std::size_t kTextCapacity = 16;
// The label is fully opaque for the first part of its life, then fades to nothing.
constexpr float kFadeFrom = 0.5f;

float EaseOutQuad(float t) { return 1.f - (1.f - t) * (1.f - t); }
}  // namespace

void ScorePopups::Awake() {
    members_.reserve(kInitialLabels * 2);
    for (std::size_t i = 0; i < kInitialLabels; ++i) Make();
}

ScorePopups::Popup& ScorePopups::Free() {
    for (Popup& m : members_)
        if (!m.object->ActiveSelf()) return m;
    return Make();
}

std::array<engine::Vec2, ScorePopups::kOutlineCopies> ScorePopups::OutlineOffsets() const {
    const float d = outline, k = outline * 0.7071f;  // the diagonals as far out as the sides
    return {{{d, 0.f}, {-d, 0.f}, {0.f, d}, {0.f, -d}, {k, k}, {-k, k}, {k, -k}, {-k, -k}}};
}

ScorePopups::Popup& ScorePopups::Make() {
    engine::Engine& e = GetEngine();
    engine::Object& o = engine::AddChild(e, "points " + std::to_string(members_.size()), GetObject());
    const engine::Vec2 box{fontSize * 6.f, fontSize * 1.5f};
    Popup m;
    m.object = &o;
    // The outline first: children draw in order.
    const auto offsets = OutlineOffsets();
    for (std::size_t i = 0; i < kOutlineCopies; ++i) {
        m.outline[i] = &engine::AddLabel(engine::AddChild(e, "outline", o, {offsets[i].x, offsets[i].y, 0.f}), "",
                                         fontSize, box, shadowColor);
        m.outline[i]->text.reserve(kTextCapacity);
    }
    m.label = &engine::AddLabel(engine::AddChild(e, "text", o), "", fontSize, box, color);
    m.label->text.reserve(kTextCapacity);
    o.SetActive(false);  // hidden is free
    members_.push_back(m);
    return members_.back();
}

void ScorePopups::Show(engine::Vec2 world, int points) {
    if (points < 1) return;
    engine::Engine& e = GetEngine();
    Popup& m = Free();
    // Written into the label's own buffer: no string is made per merge.
    char digits[kTextCapacity];
    digits[0] = '+';
    const auto written = std::to_chars(digits + 1, digits + sizeof digits, points);
    m.label->text.assign(digits, written.ptr);
    for (engine::TextLabel* copy : m.outline) copy->text.assign(digits, written.ptr);
    const engine::Vec2 canvas = e.ScreenToCanvas(e.WorldToScreen(world));
    m.from = {canvas.x, canvas.y + startAbove, 0.f};
    m.age = 0.f;
    Place(m);
    m.object->SetActive(true);
}

void ScorePopups::Place(Popup& m) const {
    const float t = riseSeconds > 0.f ? std::clamp(m.age / riseSeconds, 0.f, 1.f) : 1.f;
    m.object->SetLocalPosition({m.from.x, m.from.y + rise * EaseOutQuad(t), 0.f});
    const float fade = t <= kFadeFrom ? 1.f : 1.f - (t - kFadeFrom) / (1.f - kFadeFrom);
    m.label->color = color.WithAlpha(color.a * std::clamp(fade, 0.f, 1.f));
    const engine::Color dark = shadowColor.WithAlpha(shadowColor.a * std::clamp(fade, 0.f, 1.f));
    for (engine::TextLabel* copy : m.outline) copy->color = dark;
}

void ScorePopups::Update() {
    const float dt = GetEngine().Time().deltaTime;
    for (Popup& m : members_) {
        if (!m.object->ActiveSelf()) continue;
        m.age += dt;
        if (m.age >= riseSeconds) {
            m.object->SetActive(false);
            continue;
        }
        Place(m);
    }
}

void ScorePopups::OnDisable() {
    // Labels half-way up when the scene goes away (or the layer is hidden) are done with.
    for (Popup& m : members_) m.object->SetActive(false);
}

std::size_t ScorePopups::Showing() const {
    return static_cast<std::size_t>(
        std::count_if(members_.begin(), members_.end(), [](const Popup& m) { return m.object->ActiveSelf(); }));
}
