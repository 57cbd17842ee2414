#include "board/board_rules.h"

namespace board_rules {

int NeighbourIndex(int index, int quarterTurns, int width, int height) {
    if (width <= 0 || height <= 0 || index < 0 || index >= width * height) return -1;
    const int x = index % width, y = index / width;
    static constexpr int kDx[4] = {1, 0, -1, 0};
    static constexpr int kDy[4] = {0, -1, 0, 1};
    const int nx = x + kDx[quarterTurns & 3], ny = y + kDy[quarterTurns & 3];
    if (nx < 0 || ny < 0 || nx >= width || ny >= height) return -1;
    return nx + ny * width;
}

int GroupSize(std::span<const int> board, int start, int width, int height, std::vector<int>& seen) {
    if (width <= 0 || height <= 0 || board.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) ||
        start < 0 || start >= width * height)
        return 0;
    const int value = board[static_cast<std::size_t>(start)];
    // `seen` holds the group found so far, in the order found; the walk reads it as its queue.
    seen.clear();
    seen.push_back(start);
    for (std::size_t next = 0; next < seen.size(); ++next) {
        for (int q = 0; q < 4; ++q) {
            const int nb = NeighbourIndex(seen[next], q, width, height);
            if (nb < 0 || board[static_cast<std::size_t>(nb)] != value) continue;
            bool known = false;
            for (int s : seen) known = known || s == nb;
            if (!known) seen.push_back(nb);
        }
    }
    return static_cast<int>(seen.size());
}

}  // namespace board_rules
