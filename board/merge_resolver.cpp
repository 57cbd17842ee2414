#include "board/merge_resolver.h"

#include <algorithm>
#include <cstdlib>

#include "board/board_rules.h"
#include "board/cell.h"
#include "board/clear_flash.h"
#include "board/dice_layer.h"
#include "board/dice_tray.h"
#include "board/effect_pool.h"
#include "board/fly_dice.h"
#include "board/hole_caption.h"
#include "board/run_keeper.h"
#include "board/score_popups.h"
#include "board/table.h"
#include "engine/callback_list.h"
#include "engine/handle.h"
#include "engine/log.h"
#include "progression/booster_manager.h"
#include "progression/dice_values.h"
#include "progression/high_score_ui.h"
#include "progression/tutorial.h"
#include "services/ad_pacing.h"
#include "shell/sound_manager.h"

using engine::Vec2;

namespace {
constexpr float kAboveHole = 0.5f;  // flying dice stop this far above the hole, then drop in
// The flash along a rocket's line, in its trail's colour.
constexpr engine::Color kColumnFlash{0.5f, 0.8f, 1.f, 0.75f};
constexpr engine::Color kRowFlash{0.5f, 1.f, 0.7f, 0.75f};

void Play(const Table* table, const engine::AudioClip* clip) {
    if (SoundManager* sound = table ? table->sound : nullptr) sound->PlaySfx(clip, 0.f);
}

void PlayEffect(EffectPool* pool, Vec2 at) {
    if (pool) pool->PlayAt(at);
}
}  // namespace

void MergeResolver::Resolve(const std::vector<Cell*>& cells) {
    // The cells arrive in the tray's (and the board's) reusable list: read them now.
    if (cells.empty() || !cells[0]) {
        engine::LogLine("DiceCollector: a drop with no cells; nothing to resolve");
        return;
    }
    chaining_ = false;
    resolving_ = true;
    if (cells.size() == 1) {
        StartRoutine(ResolveMerge(cells[0], nullptr));
        return;
    }
    Cell* a = cells[0];
    Cell* b = cells[1];
    if (a->diceID() == b->diceID()) {
        engine::LogLine("DiceCollector: a pair of two equal dice; nothing to resolve");
        resolving_ = false;
        return;
    }
    // The lower value goes first so that its upgrade can join the higher one.
    if (b->diceID() < a->diceID()) std::swap(a, b);
    StartRoutine(ResolveMerge(a, b));
}

void MergeResolver::Resolve(Cell* cell) {
    if (!cell) {
        engine::LogLine("DiceCollector: a rocket with no cell; nothing to fire");
        return;
    }
    resolving_ = true;
    StartRoutine(FireRocket(cell));
}

void MergeResolver::StopResolving() {
    StopAllRoutines();
    chaining_ = false;
    resolving_ = false;  // abandoned, not settled: nothing of it is kept
    ++resolutions_;
}

void MergeResolver::Settled() {
    resolving_ = false;
    if (table && table->runKeeper) table->runKeeper->RequestSave();
}

void MergeResolver::Start() {
    // A merge group or a rocket's line is at most the whole board: the kept lists never grow
    // in play.
    if (table) {
        const std::size_t cells = std::max(
            table->cells().size(), static_cast<std::size_t>(std::max(0, table->tableWidth * table->tableHeight)));
        group_.reserve(cells);
        line_.reserve(cells);
    }
    if (!flyDicePrefab) return;
    std::size_t want = kWarmFlyDice;
    if (table) want = std::max(want, table->cells().size());
    pool_.reserve(want);
    while (pool_.size() < want) {
        FlyDice& f = flyDicePrefab.Instantiate(&GetObject());
        f.GetObject().SetActive(false);
        pool_.push_back(&f);
    }
}

FlyDice* MergeResolver::GetFlyDice() {
    for (FlyDice* f : pool_)
        if (f->Free()) return f;
    if (!flyDicePrefab) {
        engine::LogLine("DiceCollector: no flying dice template; no dice flies");
        return nullptr;
    }
    FlyDice& f = flyDicePrefab.Instantiate(&GetObject());
    // A clone starts hidden, i.e. free, until SetData shows it.
    f.GetObject().SetActive(false);
    pool_.push_back(&f);
    return &f;
}

Vec2 MergeResolver::HoleTarget() const {
    const Vec2 hole = diceHole ? diceHole->Position().xy() : Vec2{0.f, 0.f};
    return {hole.x, hole.y + kAboveHole};
}

FlyDice* MergeResolver::FlyToHole(Vec2 from, const engine::Sprite* sprite) {
    lastFlyDice = GetFlyDice();
    if (lastFlyDice) lastFlyDice->SetData(from, HoleTarget(), sprite, 0.f);
    if (holeCaption) holeCaption->DiceFlew();
    return lastFlyDice;
}

// The list a hand-over gives the score display: it may hold it across an interstitial, past
// the end of this collector and its scene. It carries what the deal needs, and its one
// listener reads them from the list itself, so a list nobody else holds any more is simply
// filled anew for the next hand-over: no allocation per drop once warm.
struct MergeResolver::DealList final : engine::CallbackList {
    engine::Ref<DiceTray> tray;
    engine::Ref<MergeResolver> collector;
    std::uint64_t serial = 0;
    bool tutorialPiece = false;

    DealList() {
        AddListener([list = this] { list->Deal(); });
    }
    void Deal() const {
        if (MergeResolver* me = collector.get(); me && me->resolutions_ != serial) {
            engine::LogLine("DiceCollector: the run this deal was for has been abandoned; the piece is not dealt");
            return;
        }
        DiceTray* target = tray.get();
        if (!target) {
            engine::LogLine("DiceCollector: the tray is gone; the next piece is not dealt");
            return;
        }
        target->DealPiece(tutorialPiece);
    }
};

void MergeResolver::HandOverDeal(bool tutorialPiece) {
    Settled();
    DiceTray* holder = table ? table->diceTray : nullptr;
    if (!holder) {
        engine::LogLine("DiceCollector: no tray to deal the next piece");
        return;
    }
    // An interstitial may hold the deal back while the game scene is replaced: the tray is
    // then gone, and the piece is simply not dealt.
    std::shared_ptr<DealList> deal;
    for (const std::shared_ptr<DealList>& kept : deals_) {
        if (kept.use_count() == 1) {
            deal = kept;
            break;
        }
    }
    if (!deal) deal = deals_.emplace_back(std::make_shared<DealList>());
    deal->tray = holder;
    deal->collector = this;
    deal->serial = resolutions_;
    deal->tutorialPiece = tutorialPiece;
    if (adPacing)
        adPacing->BeforeDeal(deal);
    else
        deal->Invoke();
}

engine::Routine MergeResolver::ResolveMerge(Cell* cell0, Cell* cell1) {
    if (!table) {
        engine::LogLine("DiceCollector: no board; the drop is not resolved");
        resolving_ = false;
        co_return;
    }
    // Only one check runs at a time (the next one starts as this one ends), so the group
    // lives in the collector's kept list.
    std::vector<DiceLayer>& group = group_;
    cell0->CollectGroup(group);
    const int n = static_cast<int>(group.size());
    if (n < 3) {
        if (cell1 && cell1->diceID() >= 1) {
            chaining_ = false;
            StartRoutine(ResolveMerge(cell1, nullptr));
            co_return;
        }
        if (table->CheckEndgame()) {
            resolving_ = false;  // the run has ended; the full board is kept with its offer
            co_return;
        }
        const bool tutorialPiece = table->tutorial && !table->tutorial->finishedDragTutorial();
        HandOverDeal(tutorialPiece);
        co_return;
    }

    ++tally_.merges;
    table->CountMerge();
    if (chaining_) ++tally_.chains;
    Play(table, matchClip);
    PlayEffect(table->matchPool, cell0->WorldPos());
    co_await engine::WaitSeconds(flashDelay);

    // Outer rings first; the placed cell is the only one of ring 0 and stays.
    // A stable insertion sort: std::stable_sort takes a buffer from the heap.
    for (std::size_t i = 1; i < group.size(); ++i) {
        const DiceLayer moving = group[i];
        std::size_t j = i;
        for (; j > 0 && group[j - 1].layer < moving.layer; --j) group[j] = group[j - 1];
        group[j] = moving;
    }
    int current = group.front().layer;
    std::size_t ringStart = 0;
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (group[i].layer == current) continue;
        for (std::size_t j = ringStart; j < i; ++j) group[j].cell->CollectDice();
        Play(table, collectDiceClip);
        current = group[i].layer;
        ringStart = i;
        co_await engine::WaitSeconds(ringDelay);
    }

    const int v = cell0->diceID();
    Award(*cell0, n, v);

    if (v < kTopPlainValue) {
        for (int i = 0; i < n; ++i) {
            FlyToHole(cell0->WorldPos(), cell0->diceSR ? cell0->diceSR->sprite : nullptr);
            co_await engine::WaitSeconds(stepDelay);
        }
    }

    if (cell0->diceID() == 0) {
        if (cell1 && cell1->diceID() >= 1) {
            chaining_ = false;
            StartRoutine(ResolveMerge(cell1, nullptr));
        } else {
            HandOverDeal(false);
        }
        co_return;
    }
    cell0->UpgradeDice();
    if (cell0->diceID() != 0) {
        // The chain: the new value may complete another group at once.
        chaining_ = true;
        StartRoutine(ResolveMerge(cell0, cell1));
        co_return;
    }
    ++tally_.explosions;
    // The top value exploded, emptying the other cell of a pair with it.
    HandOverDeal(false);
}

void MergeResolver::Award(Cell& cell0, int n, int v) {
    const int charge = board_rules::MergeCharge(n);
    if (table && table->boosterManager) table->boosterManager->AddPoint(charge, charge);
    const int gained = table && table->highScoreUI ? table->highScoreUI->AddScore(board_rules::MergeScore(n, v)) : 0;
    if (scorePopups) scorePopups->Show(cell0.WorldPos(), gained);
    // The sound manager leaves the motor alone when the player has switched vibration off.
    if (SoundManager* sound = table ? table->sound : nullptr) sound->Vibrate(mergeTickMilliseconds);
}

engine::Routine MergeResolver::FireRocket(Cell* cell) {
    DiceTray* holder = table ? table->diceTray : nullptr;
    const int id = cell->diceID();
    if (!table || !IsRocket(id)) {
        cell->SetDice(0);
        Settled();
        if (holder) holder->DealPiece(false);
        co_return;
    }
    ++tally_.rockets;
    const bool horizontal = id == kRowRocket;
    PlayEffect(horizontal ? table->rowRocketPool : table->columnRocketPool, cell->WorldPos());
    Play(table, rocketClip);
    co_await engine::WaitSeconds(ringDelay);

    const CellPos origin = cell->pos();
    // The row or column in index order, then nearest first; equal distances keep index order
    // (a stable insertion sort into the kept list: no heap buffer).
    const auto distance = [horizontal, origin](const Cell* c) {
        return horizontal ? std::abs(c->pos().x - origin.x) : std::abs(c->pos().y - origin.y);
    };
    std::vector<Cell*>& line = line_;
    line.clear();
    for (Cell* c : table->cells()) {
        if (!(horizontal ? c->pos().y == origin.y : c->pos().x == origin.x)) continue;
        std::size_t j = line.size();
        line.push_back(c);
        for (; j > 0 && distance(line[j - 1]) > distance(c); --j) line[j] = line[j - 1];
        line[j] = c;
    }
    if (table->clearFlash && !line.empty()) {
        // Over the whole row or column the rocket clears.
        Vec2 lo = line.front()->WorldPos(), hi = lo;
        for (const Cell* c : line) {
            const Vec2 p = c->WorldPos();
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
        const float pitch = table->Pitch();
        table->clearFlash->Show({(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f},
                                {hi.x - lo.x + pitch, hi.y - lo.y + pitch}, horizontal ? kRowFlash : kColumnFlash);
    }
    // The list is read across waits; another rocket cannot start before this one ends.
    for (std::size_t k = 0; k < line.size(); ++k) {
        Cell* c = line[k];
        if (c->diceID() < 1) continue;
        FlyToHole(c->WorldPos(), c->diceSR ? c->diceSR->sprite : nullptr);
        c->SetDice(0);
        co_await engine::WaitSeconds(stepDelay);
    }
    cell->SetDice(0);
    Settled();
    if (holder) holder->DealPiece(false);
}
