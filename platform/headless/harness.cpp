/*
 * Drives an engine by hand: pointer calls turn world or canvas points into screen pixels and queue
 * them, and nothing reacts until a later step runs a frame. Composite gestures therefore step
 * between press and release, so each lands in its own frame.
 */
#include "platform/headless/harness.h"

#include <cmath>

#include "engine/random.h"

namespace engine::headless {

Harness::Harness(HarnessOptions options) : log_(LogCaptureOptions{options.logHistory, {}}) {
    SetLogToStderr(options.echoLog);
    Rand().Seed(options.seed);
    engine_ = std::make_unique<Engine>(std::move(options.prefs));
    engine_->screen = Screen{options.screenWidth, options.screenHeight, options.dpi};
}

Harness::~Harness() {
    // The engine goes first, so lines it logs while shutting down still follow the echo option.
    engine_.reset();
    SetLogToStderr(true);
}

void Harness::Step(int frames, float delta) {
    for (int i = 0; i < frames; ++i) {
        if (observer_) observer_->FrameBegins(*engine_);
        engine_->Frame(delta);
        if (observer_) observer_->FrameEnded(*engine_);
    }
}

void Harness::StepSeconds(float seconds, float delta) {
    // The small slack absorbs float error: a quotient of 30.000002 gives 30 frames, not 31.
    const int frames = static_cast<int>(std::ceil(seconds / delta - 1e-4f));
    Step(frames, delta);
}

void Harness::Press(Vec2 world) {
    lastScreen_ = engine_->WorldToScreen(world);
    engine_->Input().Pointer(PointerPhase::Down, lastScreen_);
}

void Harness::MoveTo(Vec2 world) {
    lastScreen_ = engine_->WorldToScreen(world);
    engine_->Input().Pointer(PointerPhase::Move, lastScreen_);
}

// Reuses the last screen pixel, so a camera that moved since the press does not shift the release.
void Harness::Release() { engine_->Input().Pointer(PointerPhase::Up, lastScreen_); }

void Harness::Release(Vec2 world) {
    lastScreen_ = engine_->WorldToScreen(world);
    engine_->Input().Pointer(PointerPhase::Up, lastScreen_);
}

void Harness::Drag(Vec2 from, Vec2 to, int frames) {
    Press(from);
    Step();
    // At least one move, which also keeps the division below from dividing by zero.
    frames = frames < 1 ? 1 : frames;
    for (int i = 1; i <= frames; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(frames);
        MoveTo(from + (to - from) * t);
        Step();
    }
    Release();
    Step();
}

void Harness::Tap(Vec2 world) {
    Press(world);
    Step();
    Release();
    Step();
}

void Harness::ClickCanvas(Vec2 canvas) {
    const Vec2 s = engine_->CanvasToScreen(canvas);
    engine_->Input().Pointer(PointerPhase::Down, s);
    Step();
    engine_->Input().Pointer(PointerPhase::Up, s);
    Step();
}

}  // namespace engine::headless
