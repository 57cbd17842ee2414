#pragma once
// One cell of a merge group with its ring number (0 for the placed cell, larger further out),
// and the membership test the group search uses.
#include <vector>

class Cell;

struct DiceLayer {
    Cell* cell = nullptr;
    int layer = 0;
};

struct DomDiceExtension {
    // True when some entry's cell is targetCell (by identity).
    static bool Contains(const std::vector<DiceLayer>& diceLayers, const Cell* targetCell);
};
