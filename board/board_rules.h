#pragma once
// The board's rules on plain values: a board is a row-major list of dice values (0 empty),
// `width` cells to a row, row 0 at the bottom. No objects, no engine: the components and the
// simulator's bot both reason with these.
#include <cstddef>
#include <span>
#include <vector>

namespace board_rules {

// Cell of the neighbour in a direction, -1 off the board. Quarter turns of a pair: 0 puts
// its second dice to the right, then down, left and up (each tap turns clockwise).
int NeighbourIndex(int index, int quarterTurns, int width, int height);

// One cell of a group: where it is, its ring (0 for the cell the search began at, larger
// further out) and the list position of the member it was found from (-1 for the first).
struct GroupMember {
    int index = -1;
    int layer = 0;
    int from = -1;
};

// The group of equal values connected to `start` orthogonally, into `out` (cleared first, so
// a list kept from search to search stops allocating): `start` first at layer 0, then the
// others in the order the walk finds them. Returns the group's size; 0, with `out` empty, for
// a start off the board or a board holding fewer values than width x height.
int CollectGroup(std::span<const int> board, int start, int width, int height, std::vector<GroupMember>& out);

// One step of that walk and every step it leads to: appends the new equal neighbours of
// out[member] (below, left, above, right) at its layer + 1, then walks on from each of them
// in turn before the next. Cells already in `out` count as found. The order fixes every ring,
// so a ring is not always the shortest distance: a cell first reached the long way round
// keeps the larger ring. Does nothing for a member or a board that is out of range.
void ExtendGroup(std::span<const int> board, int width, int height, std::size_t member, std::vector<GroupMember>& out);

// Size of the group of equal values connected to `start` (`start` included); `scratch` is the
// caller's list for the search.
int GroupSize(std::span<const int> board, int start, int width, int height, std::vector<GroupMember>& scratch);

// What a merge of `groupSize` dice of `value` pays: meter points and score.
constexpr int MergeCharge(int groupSize) { return 3 * groupSize - 6; }
constexpr int MergeScore(int groupSize, int value) { return (groupSize - 2) * (groupSize - 2) * (value * value + 4); }

}  // namespace board_rules
