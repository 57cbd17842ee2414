#pragma once
// The merge resolver: after a drop it finds the connected group of the placed value, collects
// it ring by ring into the placed cell, awards points and meter charge, upgrades (or, at the
// top value, explodes) the placed dice and repeats while the new value merges again. A dropped
// rocket clears its column or row instead. When the board has settled it hands the dealing of
// the next piece to the score display (which may show an interstitial first).
#include <cstdint>
#include <memory>
#include <vector>

#include "board/dice_layer.h"
#include "engine/assets.h"
#include "engine/component.h"
#include "engine/object.h"
#include "engine/prefab.h"
#include "engine/routine.h"

class AdPacing;
class Cell;
class FlyDice;
class HoleCaption;
class ScorePopups;
class Table;

class MergeResolver final : public engine::Component {
public:
    // --- scene data and references
    Table* table = nullptr;                              // the board whose drops it resolves
    const engine::AudioClip* matchClip = nullptr;        // a merge starts
    const engine::AudioClip* collectDiceClip = nullptr;  // a ring of a group is collected
    const engine::AudioClip* rocketClip = nullptr;       // a rocket fires
    engine::Prefab<FlyDice> flyDicePrefab;
    engine::Object* diceHole = nullptr;  // flying dice head for 0.5 units above it
    FlyDice* lastFlyDice = nullptr;
    float flashDelay = 0.25f;            // after the merge flash
    float ringDelay = 0.125f;            // after each ring; after a rocket fires
    float stepDelay = 0.08f;             // between flying dice; between cells a rocket clears
    ScorePopups* scorePopups = nullptr;  // the "+N" of each merge (none: no labels)
    HoleCaption* holeCaption = nullptr;  // the hole's one-time caption (none: no caption)
    AdPacing* adPacing = nullptr;        // asked before each deal (none: no interstitials)
    int mergeTickMilliseconds = 15;      // the short buzz of each merge, where the phone has a motor

    // Resolves a drop of plain dice: the 1 or 2 cells just filled.
    void Resolve(const std::vector<Cell*>& cells);
    // Fires the rocket that has just been dropped on `cell`.
    void Resolve(Cell* cell);
    // A free flying dice from the pool (grown by one clone when every member is busy).
    FlyDice* GetFlyDice();
    // Sends a flying dice from `from` into the dice hole with `sprite`; returns it.
    FlyDice* FlyToHole(engine::Vec2 from, const engine::Sprite* sprite);
    // The point flying dice head for.
    engine::Vec2 HoleTarget() const;
    // Drops the drop being resolved, if any (the run is being abandoned for a new one): its
    // routines stop, and a deal it has already handed over (waiting for an interstitial) is
    // not made when it comes back.
    void StopResolving();

    const std::vector<FlyDice*>& pool() const { return pool_; }

    // What the resolver has done so far (for tools and tests that watch the game from outside).
    struct Tally {
        std::uint64_t merges = 0;      // groups of three or more collected
        std::uint64_t chains = 0;      // merges set off by an upgraded dice
        std::uint64_t explosions = 0;  // groups of 7s that exploded
        std::uint64_t rockets = 0;     // rockets fired
    };
    const Tally& tally() const { return tally_; }
    // A drop is being resolved: from the drop until the board has settled and the next deal
    // is handed over (or the run has ended).
    bool Resolving() const { return resolving_; }

    // Flying dice made when the scene starts: enough for the whole board flying off at once
    // (a cleared board, a chain of explosions), so play never clones one.
    static constexpr std::size_t kWarmFlyDice = 32;

protected:
    void Start() override;

private:
    engine::Routine ResolveMerge(Cell* cell0, Cell* cell1);
    engine::Routine FireRocket(Cell* cell);
    // Hands the dealing of the next piece to the score display.
    void HandOverDeal(bool tutorialPiece);

    // The points, the "+N" and the buzz of one merge.
    void Award(Cell& cell0, int n, int v);

    // A hand-over's list, kept for reuse once nobody else holds it (see HandOverDeal).
    struct DealList;
    std::vector<std::shared_ptr<DealList>> deals_;
    // Kept from merge to merge so that resolving a drop allocates nothing once warm.
    std::vector<DiceLayer> group_;
    std::vector<Cell*> line_;

    std::vector<FlyDice*> pool_;
    Tally tally_;
    std::uint64_t resolutions_ = 0;  // bumped by StopResolving: older hand-overs deal nothing
    bool chaining_ = false;          // the running check was started by an upgrade
    bool resolving_ = false;
    // The board has settled: nothing resolves any more and the run can be kept.
    void Settled();
};
