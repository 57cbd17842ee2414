#pragma once
// The board's rules on plain values: a board is a row-major list of dice values (0 empty),
// `width` cells to a row, row 0 at the bottom. No objects, no engine: the components and the
// simulator's bot both reason with these.
#include <span>
#include <vector>

namespace board_rules {

// Cell of the neighbour in a direction, -1 off the board. Quarter turns of a pair: 0 puts
// its second dice to the right, then down, left and up (each tap turns clockwise).
int NeighbourIndex(int index, int quarterTurns, int width, int height);

// Size of the group of equal values connected to `start` orthogonally (`start` included).
// `seen` is the caller's scratch list, so a search repeated on one board allocates once.
int GroupSize(std::span<const int> board, int start, int width, int height, std::vector<int>& seen);

// What a merge of `groupSize` dice of `value` pays: meter points and score.
constexpr int MergeCharge(int groupSize) { return 3 * groupSize - 6; }
constexpr int MergeScore(int groupSize, int value) { return (groupSize - 2) * (groupSize - 2) * (value * value + 4); }

}  // namespace board_rules
