#pragma once
// The headless harness: an engine with in-memory preferences, a seeded generator and a log
// capture, stepped frame by frame and driven by pointer events at world points. Tests and
// the simulator build scenes with it exactly as the game does.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine::headless {

struct HarnessOptions {
    std::uint64_t seed = 1;
    int screenWidth = 1080;
    int screenHeight = 1920;
    float dpi = 420.f;
    bool echoLog = false;              // also print log lines on stderr
    std::size_t logHistory = 0;        // lines the log capture keeps (0: every line, as tests need)
    std::unique_ptr<PrefStore> prefs;  // default: in memory
};

// Told around every frame the harness steps (a benchmark counts what each frame allocates).
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    virtual void FrameBegins(Engine& engine) = 0;
    virtual void FrameEnded(Engine& engine) = 0;
};

class Harness {
public:
    static constexpr float kFrame = 1.f / 60.f;

    explicit Harness(HarnessOptions options = {});
    ~Harness();

    Engine& GetEngine() { return *engine_; }
    LogCapture& Log() { return log_; }
    PrefStore& Prefs() { return engine_->Prefs(); }
    const Clock& Time() const { return engine_->Time(); }

    void Step(int frames = 1, float delta = kFrame);
    // Steps whole frames worth at least `seconds` of real time (of game time too, unless the
    // game clock is held meanwhile).
    void StepSeconds(float seconds, float delta = kFrame);

    // Pointer events, queued for the next frame, at world points through the main camera.
    void Press(Vec2 world);
    void MoveTo(Vec2 world);
    void Release();
    void Release(Vec2 world);
    // Press, move in `frames` even steps (one frame each), release, one frame more.
    void Drag(Vec2 from, Vec2 to, int frames = 10);
    // A press and release on the same spot, one frame apart.
    void Tap(Vec2 world);
    // The same on a point of the UI canvas (reference units, origin at the centre).
    void ClickCanvas(Vec2 canvas);

    void SetFrameObserver(FrameObserver* observer) { observer_ = observer; }

    template <class T>
    T* Find() const {
        return engine_->FindFirstActiveObjectOfType<T>();
    }

private:
    LogCapture log_;  // declared first: it sees the engine's last lines too
    std::unique_ptr<Engine> engine_;
    Vec2 lastScreen_{};
    FrameObserver* observer_ = nullptr;
};

}  // namespace engine::headless
