#pragma once
// Pointer and key input. The platform queues raw events in screen pixels (origin top left,
// y down); the frame loop hands them to screen-space UI controls first and to 2D hit areas
// through the main camera second.
#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace engine {

enum class PointerPhase { Down, Move, Up };

struct PointerEvent {
    Vec2 screen;  // pixels
    Vec2 world;   // through the main camera
    Vec2 canvas;  // UI reference units, origin at the screen centre, y up
};

enum class Key : int { Escape = 256, F11 = 300, U = 'U', B = 'B', Space = ' ' };

struct RawPointer {
    PointerPhase phase;
    Vec2 screen;
};

class InputQueue {
public:
    void Pointer(PointerPhase phase, Vec2 screen) {
        pointer_.push_back({phase, screen});
        lastPointer_ = screen;
    }
    void KeyDown(int key) { keysDown_.push_back(key); }

    // Read by the frame loop; cleared at the start of every frame's input step.
    std::vector<RawPointer>& Pending() { return pointer_; }
    bool WasKeyPressed(int key) const;  // during this frame
    void BeginFrame();                  // moves queued keys to this frame's set

    // Where the pointer was last reported, in screen pixels (the origin before any event).
    Vec2 PointerPosition() const { return lastPointer_; }

    // Pixels a press must travel before the UI treats it as a drag. Phones differ in density,
    // so start-up code scales it to the screen's dpi (AdaptingEventSystemDragThreshold).
    int pixelDragThreshold = 10;

private:
    std::vector<RawPointer> pointer_;
    std::vector<int> keysDown_;
    std::vector<int> keysThisFrame_;
    Vec2 lastPointer_{};
};

}  // namespace engine
