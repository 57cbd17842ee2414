#pragma once
// The points of each merge, shown where they were made: a "+N" rises from the merged cell and
// fades out. The labels are pooled (object pool pattern): a label is free while hidden, a new
// one is made only when every label is on screen, and the pool never shrinks, so once it has
// grown to the busiest moment a merge allocates nothing. The labels move in Update on the game
// clock, so they stand still while a full-screen advertisement holds it.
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
    // A dark copy just below and to the right keeps the points readable on any dice colour.
    engine::Color shadowColor{0.08f, 0.08f, 0.12f, 0.8f};
    engine::Vec2 shadowOffset{5.f, -6.f};

    // Shows "+points" rising from `world` (a point of the board). Nothing for points below 1.
    void Show(engine::Vec2 world, int points);

    // The labels made so far, shown or not (for tests that look at them).
    std::size_t PoolSize() const { return members_.size(); }
    const engine::TextLabel* Member(std::size_t i) const { return members_[i].label; }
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
        engine::TextLabel* shadow = nullptr;
        engine::Vec3 from{};
        float age = 0.f;
    };
    Popup& Free();  // the first hidden label, or a new one
    Popup& Make();
    void Place(Popup& m) const;

    std::vector<Popup> members_;
};
