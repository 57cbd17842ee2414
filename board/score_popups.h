#pragma once
// The points of each merge, shown where they were made: a "+N" rises from the merged cell and
// fades out. The labels are pooled (object pool pattern): a label is free while hidden, a new
// one is made only when every label is on screen, and the pool never shrinks, so once it has
// grown to the busiest moment a merge allocates nothing. The labels move in Update on the game
// clock, so they stand still while a full-screen advertisement holds it.
#include <array>
#include <cstddef>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ui.h"

class ScorePopups final : public engine::Component {
public:
    // --- scene data
    float riseSeconds = 0.8f;  // the whole life of a label
    float rise = 140.f;        // canvas units it climbs over that time
    float fontSize = 84.f;
    float startAbove = 30.f;  // canvas units above the cell's centre where a label starts
    engine::Color color = engine::Color::White();
    // Dark copies all round the text outline it, so the white points read on the cream cells
    // as well as on any dice colour: the text's edge always meets the outline.
    engine::Color shadowColor{0.08f, 0.08f, 0.12f, 0.9f};
    float outline = 6.f;  // canvas units the copies stand off the text
    static constexpr std::size_t kOutlineCopies = 8;
    // Where each dark copy stands, in canvas units from the text.
    std::array<engine::Vec2, kOutlineCopies> OutlineOffsets() const;

    // Shows "+points" rising from `world` (a point of the board). Nothing for points below 1.
    void Show(engine::Vec2 world, int points);

    // The labels made so far, shown or not (for tests that look at them).
    std::size_t PoolSize() const { return members_.size(); }
    const engine::TextLabel* Member(std::size_t i) const { return members_[i].label; }
    const engine::TextLabel* Outline(std::size_t i, std::size_t copy) const { return members_[i].outline[copy]; }
    // The labels on screen now.
    std::size_t Showing() const;

protected:
    void Awake() override;
    void Update() override;
    void OnDisable() override;

private:
    struct Popup {
        engine::Object* object = nullptr;
        engine::TextLabel* label = nullptr;
        std::array<engine::TextLabel*, kOutlineCopies> outline{};
        engine::Vec3 from{};
        float age = 0.f;
    };
    Popup& Free();  // the first hidden label, or a new one
    Popup& Make();
    void Place(Popup& m) const;

    std::vector<Popup> members_;
};
