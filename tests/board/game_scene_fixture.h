#pragma once
// A loaded game scene on the headless harness, one frame in, so the board exists.
#include <gtest/gtest.h>

#include "board/cell.h"
#include "board/table.h"
#include "platform/headless/harness.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"

class GameSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        scenes::RegisterScenes(h.GetEngine());
        h.GetEngine().LoadScene(scenes::kGame);
        h.Step();
        table = Table::instance();
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->cells().size(), 25u);
    }
    Cell& cell(int index) { return *table->cells()[static_cast<std::size_t>(index)]; }
    engine::Vec2 at(int index) { return cell(index).WorldPos(); }
    // Fills cells without animation so tests start from a settled board.
    void Fill(std::initializer_list<std::pair<int, int>> indexAndId) {
        for (auto [index, id] : indexAndId) cell(index).SetDice(id, at(index));
    }

    engine::headless::Harness h;
    Table* table = nullptr;
};
