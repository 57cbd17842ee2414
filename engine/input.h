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
    bool HasPending() const { return !pointer_.empty() || !keysDown_.empty(); }  // for the next frame

    // Where the pointer was last reported, in screen pixels (the origin before any event).
    Vec2 PointerPosition() const { return lastPointer_; }

    // Screen pixels a press on a UI control must travel before it counts as a drag rather
    // than a tap (see UiControl). Phones differ in density, so start-up code scales it to the
    // screen's dpi (AdaptingEventSystemDragThreshold). World hit areas are not held to it:
    // they get every frame of a held press and decide for themselves (the tray picks its
    // piece up after 0.2 world units, well under a finger's threshold on a phone).
    int pixelDragThreshold = 10;
    // True once a press has travelled `pixelDragThreshold` from `pressAt` (reaching it counts).
    bool PastDragThreshold(Vec2 pressAt, Vec2 now) const {
        const float dx = now.x - pressAt.x, dy = now.y - pressAt.y;
        const float t = static_cast<float>(pixelDragThreshold);
        return dx * dx + dy * dy >= t * t;
    }

private:
    std::vector<RawPointer> pointer_;
    std::vector<int> keysDown_;
    std::vector<int> keysThisFrame_;
    Vec2 lastPointer_{};
};

}  // namespace engine
