/*
 * Scans a merge group linearly for one cell; an empty group yields false.
 */
#include "board/dice_layer.h"

bool DomDiceExtension::Contains(const std::vector<DiceLayer>& diceLayers, const Cell* targetCell) {
    for (const DiceLayer& d : diceLayers)
        if (d.cell == targetCell) return true;
    return false;
}
