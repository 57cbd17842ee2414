// The board's rules on plain values: neighbours at the edges, the group search's order and
// rings, group sizes on small boards, and what a merge pays.
#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "board/board_rules.h"

namespace {

using board_rules::CollectGroup;
using board_rules::ExtendGroup;
using board_rules::GroupMember;
using board_rules::GroupSize;
using board_rules::NeighbourIndex;

using Ordered = std::vector<std::pair<int, int>>;  // cell index, ring, in the order listed

Ordered Listed(const std::vector<GroupMember>& members) {
    Ordered out;
    for (const GroupMember& m : members) out.emplace_back(m.index, m.layer);
    return out;
}

// The walk written as the rule reads, recursively, on the values: a cell appends its new equal
// neighbours (below, left, above, right) at its ring + 1, then walks on from each in turn.
void ReferenceStep(const std::vector<int>& board, int width, int height, int index, int layer, Ordered& result) {
    const int x = index % width, y = index / width;
    const std::pair<int, int> order[4] = {{x, y - 1}, {x - 1, y}, {x, y + 1}, {x + 1, y}};
    std::vector<int> found;
    for (auto [nx, ny] : order) {
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        const int n = nx + ny * width;
        if (board[static_cast<std::size_t>(n)] != board[static_cast<std::size_t>(index)]) continue;
        bool listed = false;
        for (const auto& r : result) listed = listed || r.first == n;
        if (listed) continue;
        result.emplace_back(n, layer + 1);
        found.push_back(n);
    }
    for (int n : found) ReferenceStep(board, width, height, n, layer + 1, result);
}

TEST(BoardRulesTest, NeighboursStopAtTheEdges) {
    // A 3 x 2 board: 0 1 2 on the bottom row, 3 4 5 above.
    struct Case {
        int index, quarterTurns, expected;
    } cases[] = {
        {0, 0, 1},   {0, 1, -1}, {0, 2, -1}, {0, 3, 3},  // bottom-left corner
        {2, 0, -1},  {2, 2, 1},  {2, 3, 5},              // the right edge does not wrap to the next row
        {3, 2, -1},  {3, 1, 0},  {5, 3, -1}, {4, 1, 1},  // the top row
        {4, 4, 5},   {1, -1, 4},                         // turns count modulo four
        {-1, 0, -1}, {6, 0, -1},                         // off the board to begin with
    };
    for (const Case& c : cases)
        EXPECT_EQ(NeighbourIndex(c.index, c.quarterTurns, 3, 2), c.expected)
            << "cell " << c.index << " turns " << c.quarterTurns;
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
    std::vector<GroupMember> scratch;
    for (const Case& c : cases) EXPECT_EQ(GroupSize(c.board, c.start, 3, 3, scratch), c.expected) << c.what;
}

TEST(BoardRulesTest, GroupSizeOfABadStartOrShortBoardIsZero) {
    std::vector<GroupMember> scratch;
    const std::vector<int> board{1, 1, 1, 1};
    EXPECT_EQ(GroupSize(board, -1, 2, 2, scratch), 0);
    EXPECT_EQ(GroupSize(board, 4, 2, 2, scratch), 0);
    EXPECT_EQ(GroupSize(board, 0, 3, 2, scratch), 0);  // fewer values than cells
    EXPECT_EQ(GroupSize(board, 0, 0, 2, scratch), 0);
    EXPECT_EQ(GroupSize(board, 0, 2, 2, scratch), 4);
}

TEST(BoardRulesTest, CollectGroupListsTheGroupInWalkOrderWithItsRings) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<int> board;  // bottom row first
        int start;
        Ordered expected;
    } cases[] = {
        {"a single cell", 3, 3, {1, 2, 1, 2, 1, 2, 1, 2, 1}, 4, {{4, 0}}},
        {"a one-cell board", 1, 1, {3}, 0, {{0, 0}}},
        // Down the column, then along the bottom row: each step one ring further.
        {"an L", 4, 4, {5, 5, 5, 0, 5, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, 8, {{8, 0}, {4, 1}, {0, 2}, {1, 3}, {2, 4}}},
        // The walk goes up the left side first and all the way round: cell 2, two steps from
        // the start along the bottom, is reached last, at ring 6; cell 1 keeps ring 1.
        {"a ring around a hole",
         3,
         3,
         {2, 2, 2, 2, 5, 2, 2, 2, 2},
         0,
         {{0, 0}, {3, 1}, {1, 1}, {6, 2}, {7, 3}, {8, 4}, {5, 5}, {2, 6}}},
        // The same value elsewhere on the board does not join when no side touches.
        {"the first of two groups", 4, 4, {4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 0, 0, 4, 0}, 0, {{0, 0}, {1, 1}}},
        {"the second of two groups",
         4,
         4,
         {4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 0, 0, 4, 0},
         14,
         {{14, 0}, {10, 1}, {11, 2}}},
        // All four neighbours of the centre first, then the corners from the first of them
        // that reaches each.
        {"a full board from the centre",
         3,
         3,
         {6, 6, 6, 6, 6, 6, 6, 6, 6},
         4,
         {{4, 0}, {1, 1}, {3, 1}, {7, 1}, {5, 1}, {0, 2}, {2, 2}, {6, 2}, {8, 2}}},
        // From a corner the walk winds up, across and down before cell 1's turn comes.
        {"a full board from a corner",
         3,
         3,
         {6, 6, 6, 6, 6, 6, 6, 6, 6},
         0,
         {{0, 0}, {3, 1}, {1, 1}, {6, 2}, {4, 2}, {7, 3}, {8, 4}, {5, 5}, {2, 6}}},
        {"empty cells form groups too", 3, 2, {0, 0, 1, 1, 0, 1}, 1, {{1, 0}, {0, 1}, {4, 1}}},
        {"a row does not wrap into the next", 3, 3, {1, 2, 1, 1, 2, 2, 2, 2, 2}, 2, {{2, 0}}},
        // 12 to 13 is one step, yet 14 is first reached the long way round through 7, 8 and 9.
        {"depth first on the game's board",
         5,
         5,
         {0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 0, 0, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         12,
         {{12, 0}, {7, 1}, {13, 1}, {8, 2}, {9, 3}, {14, 4}}},
    };
    std::vector<GroupMember> out{{99, 9, 9}};  // what a search leaves from before is dropped
    for (const Case& c : cases) {
        EXPECT_EQ(CollectGroup(c.board, c.start, c.width, c.height, out), static_cast<int>(c.expected.size()))
            << c.what;
        EXPECT_EQ(Listed(out), c.expected) << c.what;
    }
}

TEST(BoardRulesTest, CollectGroupWalksAsTheRecursiveRuleOnAnyBoard) {
    // Boards of few values make long, winding groups, where an order fault shows in the rings.
    std::mt19937 draw(20261224u);
    std::vector<GroupMember> out;
    for (int trial = 0; trial < 300; ++trial) {
        const int width = 1 + static_cast<int>(draw() % 7), height = 1 + static_cast<int>(draw() % 7);
        const int values = 1 + static_cast<int>(draw() % 3);
        std::vector<int> board(static_cast<std::size_t>(width * height));
        for (int& v : board) v = static_cast<int>(draw() % static_cast<unsigned>(values));
        for (int start = 0; start < width * height; ++start) {
            Ordered expected{{start, 0}};
            ReferenceStep(board, width, height, start, 0, expected);
            CollectGroup(board, start, width, height, out);
            ASSERT_EQ(Listed(out), expected)
                << width << " x " << height << " board, trial " << trial << ", start " << start;
            for (std::size_t i = 1; i < out.size(); ++i) {
                // Each member was found from an earlier one, one ring further in, beside it.
                const GroupMember& m = out[i];
                ASSERT_GE(m.from, 0);
                ASSERT_LT(static_cast<std::size_t>(m.from), i);
                const GroupMember& parent = out[static_cast<std::size_t>(m.from)];
                EXPECT_EQ(parent.layer + 1, m.layer);
                bool beside = false;
                for (int q = 0; q < 4; ++q)
                    beside = beside || NeighbourIndex(parent.index, q, width, height) == m.index;
                EXPECT_TRUE(beside) << "member " << m.index << " found from " << parent.index;
            }
        }
    }
}

TEST(BoardRulesTest, ExtendGroupWalksOnFromAMemberAndSkipsWhatIsListed) {
    const std::vector<int> row{1, 1, 1, 1, 2};  // 5 x 1
    // Cell 0 is listed already (at any ring): the walk from 2 does not take it again.
    std::vector<GroupMember> out{{2, 0, -1}, {0, 7, -1}};
    ExtendGroup(row, 5, 1, 0, out);
    EXPECT_EQ(Listed(out), (Ordered{{2, 0}, {0, 7}, {1, 1}, {3, 1}}));
    // Walking on from a later member starts from its ring.
    out = {{3, 4, -1}};
    ExtendGroup(row, 5, 1, 0, out);
    EXPECT_EQ(Listed(out), (Ordered{{3, 4}, {2, 5}, {1, 6}, {0, 7}}));
    // A member or a board out of range leaves the list as it was.
    for (auto [member, index, width] : {std::tuple<std::size_t, int, int>{1, 2, 5}, {0, 5, 5}, {0, -1, 5}, {0, 2, 6}}) {
        out = {{index, 0, -1}};
        ExtendGroup(row, width, 1, member, out);
        EXPECT_EQ(Listed(out), (Ordered{{index, 0}})) << "member " << member << " at " << index << ", width " << width;
    }
}

TEST(BoardRulesTest, CollectGroupOfABadStartOrShortBoardIsEmpty) {
    const std::vector<int> board{1, 1, 1, 1};
    struct Case {
        int start, width, height;
    } cases[] = {{-1, 2, 2}, {4, 2, 2}, {0, 3, 2}, {0, 0, 2}, {0, 2, -1}};
    std::vector<GroupMember> out;
    for (const Case& c : cases) {
        out = {{0, 0, -1}};
        EXPECT_EQ(CollectGroup(board, c.start, c.width, c.height, out), 0)
            << c.start << " on " << c.width << " x " << c.height;
        EXPECT_TRUE(out.empty());
    }
}

TEST(BoardRulesTest, AMergePaysMoreForBiggerGroupsAndHigherValues) {
    struct Case {
        int groupSize, value, charge, score;
    } cases[] = {
        {3, 1, 3, 5},
        {3, 7, 3, 53},
        {4, 2, 6, 32},
        {5, 6, 9, 360},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board_rules::MergeCharge(c.groupSize), c.charge) << c.groupSize;
        EXPECT_EQ(board_rules::MergeScore(c.groupSize, c.value), c.score) << c.groupSize << " of " << c.value;
    }
}

}  // namespace
