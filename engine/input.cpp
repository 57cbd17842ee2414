/*
 * Queued keys reach WasKeyPressed only after BeginFrame swaps them in, replacing the previous
 * frame's set.
 */
#include "engine/input.h"

#include <algorithm>

namespace engine {

bool InputQueue::WasKeyPressed(int key) const {
    return std::find(keysThisFrame_.begin(), keysThisFrame_.end(), key) != keysThisFrame_.end();
}

void InputQueue::BeginFrame() {
    keysThisFrame_.swap(keysDown_);
    keysDown_.clear();
}

}  // namespace engine
