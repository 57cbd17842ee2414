#include "board/board_rules.h"

#include <algorithm>

namespace board_rules {

namespace {

// The order in which a cell lists its neighbours, as quarter turns: below, left, above, right.
constexpr int kWalkOrder[4] = {1, 2, 3, 0};

bool Fits(std::span<const int> board, int width, int height) {
    return width > 0 && height > 0 &&
           board.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

bool Listed(const std::vector<GroupMember>& members, int index) {
    return std::any_of(members.begin(), members.end(), [index](const GroupMember& m) { return m.index == index; });
}

// Appends the new equal neighbours of out[at], each found from out[at].
void AddNeighbours(std::span<const int> board, int width, int height, std::size_t at, std::vector<GroupMember>& out) {
    const int index = out[at].index, layer = out[at].layer;
    const int value = board[static_cast<std::size_t>(index)];
    for (int q : kWalkOrder) {
        const int nb = NeighbourIndex(index, q, width, height);
        if (nb < 0 || board[static_cast<std::size_t>(nb)] != value || Listed(out, nb)) continue;
        out.push_back({nb, layer + 1, static_cast<int>(at)});
    }
}

}  // namespace

int NeighbourIndex(int index, int quarterTurns, int width, int height) {
    if (width <= 0 || height <= 0 || index < 0 || index >= width * height) return -1;
    const int x = index % width, y = index / width;
    static constexpr int kDx[4] = {1, 0, -1, 0};
    static constexpr int kDy[4] = {0, -1, 0, 1};
    const int nx = x + kDx[quarterTurns & 3], ny = y + kDy[quarterTurns & 3];
    if (nx < 0 || ny < 0 || nx >= width || ny >= height) return -1;
    return nx + ny * width;
}

void ExtendGroup(std::span<const int> board, int width, int height, std::size_t member, std::vector<GroupMember>& out) {
    if (!Fits(board, width, height) || member >= out.size() || out[member].index < 0 ||
        out[member].index >= width * height)
        return;
    // The walk goes depth first without a stack of its own: a member's new neighbours lie side
    // by side in `out`, so after a member with nothing new the walk goes on with the member
    // listed next if both were found from the same one, and otherwise climbs back by `from`.
    std::size_t at = member;
    for (;;) {
        const std::size_t firstNew = out.size();
        AddNeighbours(board, width, height, at, out);
        if (out.size() > firstNew) {
            at = firstNew;
            continue;
        }
        while (at != member && !(at + 1 < out.size() && out[at + 1].from == out[at].from))
            at = static_cast<std::size_t>(out[at].from);
        if (at == member) return;
        ++at;
    }
}

int CollectGroup(std::span<const int> board, int start, int width, int height, std::vector<GroupMember>& out) {
    out.clear();
    if (!Fits(board, width, height) || start < 0 || start >= width * height) return 0;
    out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    out.push_back({start, 0, -1});
    ExtendGroup(board, width, height, 0, out);
    return static_cast<int>(out.size());
}

int GroupSize(std::span<const int> board, int start, int width, int height, std::vector<GroupMember>& scratch) {
    return CollectGroup(board, start, width, height, scratch);
}

}  // namespace board_rules
