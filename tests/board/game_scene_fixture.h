#pragma once
// The app started on the headless harness up to the game scene's first frame: the board
// exists and the first piece is dealt.
#include <gtest/gtest.h>

#include "board/cell.h"
#include "board/table.h"
#include "platform/headless/harness.h"
#include "scenes/game_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"

class GameSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        scenes::RegisterScenes(h.GetEngine());
        BeforeLoad();
        // As the app starts: the first scene brings the service layer and loads the game.
        h.GetEngine().LoadScene(scenes::kBoot);
        AfterBootLoad();
        bool hooked = false;
        for (int frame = 0; frame < 10; ++frame) {
            h.Step();
            if (h.GetEngine().ActiveSceneIndex() != scenes::kGame) continue;
            table = scenes::GameTable(h.GetEngine());
            if (!table) continue;
            if (!table->cells().empty()) break;
            if (!hooked) {
                hooked = true;
                BeforeFirstFrame();
            }
        }
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->cells().size(), 25u);
    }
    // Runs before the scene loads: a derived fixture sets up the store a returning player has.
    virtual void BeforeLoad() {}
    // Runs once the first scene's objects exist, before their first frame (the service layer
    // is there, not started).
    virtual void AfterBootLoad() {}
    // Runs once the game scene exists, before its first frame deals the first piece.
    virtual void BeforeFirstFrame() {}
    Cell& cell(int index) { return *table->cells()[static_cast<std::size_t>(index)]; }
    engine::Vec2 at(int index) { return cell(index).WorldPos(); }
    // Fills cells without animation so tests start from a settled board.
    void Fill(std::initializer_list<std::pair<int, int>> indexAndId) {
        for (auto [index, id] : indexAndId) cell(index).SetDice(id, at(index));
    }

    engine::headless::Harness h;
    Table* table = nullptr;
};
