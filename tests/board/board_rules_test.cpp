// The board's rules on plain values: neighbours at the edges, group sizes on small boards,
// and what a merge pays.
#include <gtest/gtest.h>

#include <vector>

#include "board/board_rules.h"

namespace {

using board_rules::GroupSize;
using board_rules::NeighbourIndex;

TEST(BoardRulesTest, NeighboursStopAtTheEdges) {
    // A 3 x 2 board: 0 1 2 on the bottom row, 3 4 5 above.
    struct Case {
        int index, quarterTurns, expected;
    } cases[] = {
        {0, 0, 1},  {0, 1, -1}, {0, 2, -1}, {0, 3, 3},   // bottom-left corner
        {2, 0, -1}, {2, 2, 1},  {2, 3, 5},              // the right edge does not wrap to the next row
        {3, 2, -1}, {3, 1, 0},  {5, 3, -1}, {4, 1, 1},  // the top row
        {4, 4, 5},  {1, -1, 4},                          // turns count modulo four
        {-1, 0, -1}, {6, 0, -1},                        // off the board to begin with
    };
    for (const Case& c : cases)
        EXPECT_EQ(NeighbourIndex(c.index, c.quarterTurns, 3, 2), c.expected) << "cell " << c.index << " turns " << c.quarterTurns;
}

TEST(BoardRulesTest, GroupSizeCountsEqualValuesJoinedSideBySide) {
    struct Case {
        const char* what;
        std::vector<int> board;  // 3 x 3, bottom row first
        int start, expected;
    } cases[] = {
        {"alone", {1, 2, 1, 2, 1, 2, 1, 2, 1}, 4, 1},
        {"diagonals do not join", {1, 0, 1, 0, 1, 0, 1, 0, 1}, 0, 1},
        {"an L of three", {3, 3, 0, 3, 0, 0, 0, 0, 0}, 1, 3},
        {"a ring around a hole", {2, 2, 2, 2, 5, 2, 2, 2, 2}, 0, 8},
        {"empty cells form groups too", {0, 0, 0, 0, 4, 0, 0, 0, 0}, 8, 8},
        {"a row does not wrap into the next", {1, 2, 1, 1, 2, 2, 2, 2, 2}, 2, 1},
        {"a whole board", {6, 6, 6, 6, 6, 6, 6, 6, 6}, 4, 9},
    };
    std::vector<int> scratch;
    for (const Case& c : cases) EXPECT_EQ(GroupSize(c.board, c.start, 3, 3, scratch), c.expected) << c.what;
}

TEST(BoardRulesTest, GroupSizeOfABadStartOrShortBoardIsZero) {
    std::vector<int> scratch;
    const std::vector<int> board{1, 1, 1, 1};
    EXPECT_EQ(GroupSize(board, -1, 2, 2, scratch), 0);
    EXPECT_EQ(GroupSize(board, 4, 2, 2, scratch), 0);
    EXPECT_EQ(GroupSize(board, 0, 3, 2, scratch), 0);  // fewer values than cells
    EXPECT_EQ(GroupSize(board, 0, 0, 2, scratch), 0);
    EXPECT_EQ(GroupSize(board, 0, 2, 2, scratch), 4);
}

TEST(BoardRulesTest, AMergePaysMoreForBiggerGroupsAndHigherValues) {
    struct Case {
        int groupSize, value, charge, score;
    } cases[] = {
        {3, 1, 3, 5}, {3, 7, 3, 53}, {4, 2, 6, 32}, {5, 6, 9, 360},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board_rules::MergeCharge(c.groupSize), c.charge) << c.groupSize;
        EXPECT_EQ(board_rules::MergeScore(c.groupSize, c.value), c.score) << c.groupSize << " of " << c.value;
    }
}

}  // namespace
