#pragma once
// The game scene as a returning player sees it (both lessons played), with helpers that play
// it the way a finger does: press on the tray, drag, release, tap, and step the clock.
#include <algorithm>
#include <functional>
#include <vector>

#include "board/dice_tray.h"
#include "board/effect_pool.h"
#include "board/fly_dice.h"
#include "board/merge_resolver.h"
#include "engine/media.h"
#include "game_scene_fixture.h"
#include "progression/booster_manager.h"
#include "progression/high_score_ui.h"
#include "progression/tutorial.h"
#include "scenes/game_sounds.h"
#include "shell/sound_manager.h"

class PlayTest : public GameSceneTest {
protected:
    static constexpr float kFrame = engine::headless::Harness::kFrame;

    void BeforeLoad() override {
        h.Prefs().SetInt("PlayedDragTutorial", 1);
        h.Prefs().SetInt("PlayedBoosterTutorial", 1);
    }

    void SetUp() override {
        GameSceneTest::SetUp();
        if (HasFatalFailure()) return;
        tray = table->diceTray;
        collector = table->mergeResolver;
        ASSERT_NE(tray, nullptr);
        ASSERT_NE(collector, nullptr);
        ASSERT_NE(table->highScoreUI, nullptr);
        ASSERT_NE(table->boosterManager, nullptr);
        ASSERT_NE(table->tutorial, nullptr);
        // Let the run start settle (the first deal slides in over 0.25 s).
        h.StepSeconds(0.5f);
        // The lessons are read from the store at the start of every run.
        table->tutorial->CheckTutorial();
        ASSERT_TRUE(table->tutorial->finishedDragTutorial());
        ASSERT_TRUE(table->tutorial->finishedBoosterTutorial());
        ClearBoard();
    }

    void ClearBoard() {
        for (Cell* c : table->cells()) c->SetDice(0);
    }

    // Puts the next piece on the tray the way the booster panel does, and lets it slide in.
    void DealSingle(int diceId) {
        tray->CustomGenerate(diceId);
        h.StepSeconds(0.3f);
    }

    // Deals until the tray offers exactly the pair (a, b), a on the first renderer: the deal
    // is opened to both values and made to always give a pair for the duration.
    void DealPair(int a, int b) {
        const int high = std::max({a, b, table->highestDice()});
        table->SetHighestDice(high);
        table->currentTotalPopularities = table->SumOfWeights(high);
        const std::vector<int> percents = tray->doubleDicePercents;
        tray->doubleDicePercents.assign(7, 101);
        for (int i = 0; i < 1000 && tray->diceIDs != std::vector<int>{a, b}; ++i) tray->DealPiece(false);
        tray->doubleDicePercents = percents;
        ASSERT_EQ(tray->diceIDs, (std::vector<int>{a, b}));
        h.StepSeconds(0.3f);
    }

    engine::Vec2 TrayRest() const { return tray->GetObject().Parent()->Position().xy(); }
    engine::Vec2 TrayPos() const { return tray->GetObject().Position().xy(); }
    engine::Vec2 DicePos(int i) const {
        return tray->diceSRs[static_cast<std::size_t>(i)]->GetObject().Position().xy();
    }

    // The pointer point that puts the first dice of the piece over `target`: the dragged piece
    // floats 2 units above the finger.
    engine::Vec2 PointerFor(engine::Vec2 target) const {
        const engine::Vec2 firstOffset = DicePos(0) - TrayPos();
        return target - firstOffset - engine::Vec2{0.f, 2.f};
    }
    // Presses the piece, drags it until its first dice is over `target`, and lets go.
    void DropFirstDiceOn(engine::Vec2 target, int frames = 8) {
        const engine::Vec2 pointer = PointerFor(target);
        h.Drag(TrayRest(), pointer, frames);
    }
    void DropOnCell(int index) { DropFirstDiceOn(at(index)); }

    // Steps in small steps until pred holds; answers the game time it first held, measured
    // from `since` (or a large value when it never did within maxSeconds).
    double TimeUntil(const std::function<bool()>& pred, double since, float maxSeconds = 3.f, float step = 0.001f) {
        const double limit = h.Time().time + maxSeconds;
        while (!pred()) {
            if (h.Time().time > limit) return 1e9;
            h.Step(1, step);
        }
        return h.Time().time - since;
    }

    int FlyingDice() const {
        int n = 0;
        for (const FlyDice* f : collector->pool()) n += f->Free() ? 0 : 1;
        return n;
    }
    bool Playing(const engine::AudioClip* clip) const {
        const SoundManager* sound = SoundManager::instance();
        if (!sound) return false;
        for (const auto& s : sound->asPool)
            if (s && s->clip == clip && s->IsPlaying()) return true;
        return false;
    }
    static bool EffectPlaying(const EffectPool* pool) {
        for (const engine::ParticleEffect* ps : pool->pool())
            if (ps->IsPlaying()) return true;
        return false;
    }
    std::vector<int> Board() {
        std::vector<int> ids;
        for (const Cell* c : table->cells()) ids.push_back(c->diceID());
        return ids;
    }
    int Score() const { return table->highScoreUI->score(); }
    int BoosterPoints() const { return table->boosterManager->currentBoosterPoint; }
    int ChangeDicePoints() const { return table->boosterManager->currentChangeDicePoint; }

    DiceTray* tray = nullptr;
    MergeResolver* collector = nullptr;
};
