#pragma once
// The engine: owns the scenes and their objects, the clocks, the routines, delayed calls,
// tweens, input routing and the preference store, and runs the frame loop (game loop pattern).
//
// One frame, in order:
//  1. advance the clocks (and the media facades' playback)
//  2. activate a background-loaded scene whose activation is allowed
//  3. first-frame calls (Start) of new components
//  4. input events: UI controls first, then 2D hit areas; drag calls for a held press
//  5. per-frame calls (Update)
//  6. resume routines whose wait is over, then due delayed calls
//  7. advance tweens and run their completions
//  8. late-frame calls (LateUpdate)
//  9. deferred destroys, a requested scene load, preference writes
// 10. draw (through the optional frame sink; nothing when headless)
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/routine.h"
#include "engine/tween.h"

namespace engine {

class Camera;
class HitArea2D;
class Engine;

struct Clock {
    double time = 0.0;          // game seconds since start; stands still while the clock is held
    double unscaledTime = 0.0;  // real seconds since start
    float deltaTime = 0.f;      // 0 while the game clock is held
    float unscaledDeltaTime = 0.f;
    std::uint64_t frameCount = 0;
};

struct Screen {
    int width = 1080;
    int height = 1920;
    float dpi = 420.f;
    // Pixels at the top and bottom of the view that the system draws over (a notch, a status
    // bar, a gesture bar): the background runs under them, controls keep out.
    float safeTop = 0.f;
    float safeBottom = 0.f;
};

// The UI is laid out in this reference frame. It is scaled so that the whole frame fits the
// screen: by the width on screens taller than 9:16 (the extra height is margin above and below),
// by the height on wider ones (the extra width is margin at the sides).
constexpr float kCanvasReferenceWidth = 1080.f;
constexpr float kCanvasReferenceHeight = 1920.f;

// The portrait shapes the layout fills, as width / height: from 3:4 (a tablet) to 9:21 (the
// tallest phones). The front ends letterbox a screen outside them to the nearer end.
constexpr float kWidestViewAspect = 3.f / 4.f;
constexpr float kTallestViewAspect = 9.f / 21.f;

// The camera's half-height for a screen: 10.8 world units across on a screen of 9:16 or taller
// (9.6 at 9:16, 11.7 at 9:19.5), and the 9:16 height of 19.2 units on a wider one, so the board
// and everything around it stays in view; one world unit is always 100 canvas units.
float ViewHalfHeight(int screenWidth, int screenHeight);

class Scene {
public:
    Scene(int buildIndex, std::string name) : buildIndex_(buildIndex), name_(std::move(name)) {}
    int BuildIndex() const { return buildIndex_; }
    const std::string& Name() const { return name_; }
    const std::vector<std::unique_ptr<Object>>& Objects() const { return objects_; }
    std::vector<Object*> Roots() const;
    // Calls fn(Object&) for each object without a parent, without building a list (the input
    // step searches the roots on every press). fn must not add or remove objects.
    template <class Fn>
    void ForEachRoot(Fn&& fn) const {
        for (const auto& o : objects_)
            if (!o->Parent()) fn(*o);
    }
    Object* Find(std::string_view name) const;  // first object of that name

private:
    friend class Engine;
    int buildIndex_;
    std::string name_;
    std::vector<std::unique_ptr<Object>> objects_;
};

// A scene loading in the background. Progress stops at 0.9 until activation is allowed.
class AsyncLoad {
public:
    float Progress() const { return progress_; }
    bool IsDone() const { return done_; }
    bool allowSceneActivation = true;

private:
    friend class Engine;
    int index_ = 0;
    float progress_ = 0.f;
    bool done_ = false;
};

// Receives each frame's draw step (the desktop and web renderers).
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void Draw(Engine& engine) = 0;
};

using SceneBuilder = std::function<void(Engine&)>;

// What the front end needs to know to sleep: whether the next frame may differ from this one
// by itself, and otherwise how long it may wait before the engine needs a frame.
struct IdleState {
    bool animating = true;
    double wakeIn = 0.0;  // real seconds; 0 while animating, at most Engine::kLongestIdleSeconds
};

// From any thread: a result is waiting for the frame loop (a worker's hand-over, a finished
// download), so a sleeping front end should run a frame soon. Safe to call at any time, also
// before a front end listens; the front end also polls, so a forgotten call only delays.
void RequestWake();
// The front end's listener for RequestWake (desktop: posts an empty window event; browser:
// resumes the frame loop). Called on the thread that asked. nullptr stops listening.
void SetWakeListener(void (*listener)());
// True once since the last call when a wake was asked for.
bool TakeWakeRequest();

class Engine {
public:
    explicit Engine(std::unique_ptr<PrefStore> prefs = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static bool HasCurrent();

    // --- clocks, screen, services
    const Clock& Time() const { return clock_; }
    // The game clock stands still while any holder keeps it held (a full-screen advertisement
    // covers the game): the scaled delta is 0 and game-time routines, delayed calls, tweens and
    // countdowns wait; real time goes on. Holds are counted per holder, and a holder that is
    // destroyed (with its scene, say) lets go of its holds, so the clock can never stay
    // stopped by something that is gone.
    void HoldGameClock(const Component& holder);
    void ReleaseGameClock(const Component& holder);  // one hold of that holder; none: no effect
    bool GameClockHeld() const;
    Screen screen;
    int targetFrameRate = 60;
    int renderWidth = 0, renderHeight = 0;  // 0: the screen's size
    PrefStore& Prefs() { return *prefs_; }
    TweenManager& Tweens() { return tweens_; }
    InputQueue& Input() { return input_; }
    void SetFrameSink(FrameSink* sink) { sink_ = sink; }
    // The app's feedback for a press on its interface: run when a button or toggle acts on a
    // click, before the control's own listeners (the game plays its click sound there; the
    // engine has no sound of its own to give). None: presses are silent.
    void SetUiClickFeedback(std::function<void()> feedback) { uiClickFeedback_ = std::move(feedback); }
    void GiveUiClickFeedback() const {
        if (uiClickFeedback_) uiClickFeedback_();
    }

    // --- scenes and objects
    void RegisterScene(int index, std::string name, SceneBuilder builder);
    bool HasScene(int index) const { return builders_.count(index) != 0; }
    // Inside a frame the load happens at the end of it; outside a frame, at once.
    void LoadScene(int index);
    std::shared_ptr<AsyncLoad> LoadSceneAsync(int index);
    Scene* ActiveScene() { return active_.get(); }
    int ActiveSceneIndex() const { return active_ ? active_->BuildIndex() : -1; }
    std::uint64_t SceneLoads() const { return sceneLoads_; }  // scenes built so far
    Scene& PersistentScene() { return *persistent_; }

    Object& CreateObject(std::string name, Object* parent = nullptr);
    void Destroy(Object& object);  // deferred to the end of the frame
    void DontDestroyOnLoad(Object& object);

    template <class T>
    T* FindFirstActiveObjectOfType() const {
        for (Component* c : components_) {
            if (c->destroyed_) continue;
            if (auto* t = dynamic_cast<T*>(c))
                if (!c->GetObject().PendingDestroy() && c->GetObject().ActiveInHierarchy()) return t;
        }
        return nullptr;
    }
    template <class T>
    void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const {
        for (Component* c : components_) {
            if (c->destroyed_) continue;
            if (auto* t = dynamic_cast<T*>(c))
                if (includeInactive || c->GetObject().ActiveInHierarchy()) out.push_back(t);
        }
    }
    // How many times the type searches ran (the singleton lookups cache their result).
    std::uint64_t SearchCount() const { return searches_; }
    void CountSearch() { ++searches_; }

    // --- the frame loop
    void Frame(float deltaSeconds);
    bool InFrame() const { return inFrame_; }

    // --- idle
    // Predicate waits ("wait until the music has finished") are polled this often while
    // nothing animates.
    static constexpr double kIdlePollSeconds = 0.25;
    // The longest a front end sleeps with nothing due: what the engine cannot see (a value a
    // component checks in its Update, a worker's result nobody announced) shows this late at
    // worst. What moves on the screen asks for its frames (RequestFrame) instead.
    static constexpr double kLongestIdleSeconds = 1.0;
    // Whether anything animates after this frame (a running tween, playing particles, a video
    // or an animation state, a held press, input or a start waiting, a frame asked for) and,
    // when nothing does, the real seconds to the earliest routine wait, delayed call, tween
    // delay or sound change that is due. Game time counts as real time, and as never while
    // the game clock is held.
    IdleState Idle() const;
    // A component moving something in its own Update asks for the next frame (one frame a
    // call; ask again each frame while it moves).
    void RequestFrame() { frameRequested_ = true; }
    // A component that checks a deadline on the game clock in its Update asks for a frame
    // at that time (one wake a call; the earliest asked for counts).
    void WakeAtGameTime(double gameTime);

    // --- coordinates
    Camera* MainCamera();
    Vec2 ScreenToWorld(Vec2 screen);
    Vec2 WorldToScreen(Vec2 world);
    // Screen pixels per canvas unit.
    float CanvasScale() const;
    // The canvas's top and bottom edges inside the safe area, in canvas units from the centre
    // (at least 960 on a 9:16 or taller screen).
    float SafeCanvasTop() const;
    float SafeCanvasBottom() const;
    Vec2 ScreenToCanvas(Vec2 screen) const;
    Vec2 CanvasToScreen(Vec2 canvas) const;

    // --- used by components
    RoutineId AddRoutine(Component& owner, Routine routine);
    void StopRoutine(RoutineId id);
    void StopRoutines(const Component& owner);
    void AddTimer(Component& owner, std::function<void()> fn, float delay, bool realTime);
    void CancelTimers(const Component& owner);
    std::size_t RoutineCount() const;

private:
    friend class Object;
    friend class Component;

    struct RoutineEntry {
        RoutineId id = 0;
        const Component* owner = nullptr;
        std::shared_ptr<LifeToken> ownerLife;
        Routine::Handle handle;
        bool cancelled = false;
    };
    struct Timer {
        const Component* owner = nullptr;
        std::shared_ptr<LifeToken> ownerLife;
        double due = 0.0;
        bool realTime = false;
        std::uint64_t frame = 0;
        std::function<void()> fn;
        bool dead = false;
    };

    // component lifecycle
    void Register(Component& c);
    void Awaken(Component& c);
    void EnableHooks(Component& c);   // OnEnable if now active and enabled
    void DisableHooks(Component& c);  // OnDisable if it had been enabled
    // frame steps
    void StepBackgroundLoad();
    void StepStart();
    void StepInput();
    // the input step's parts: one pointer event each, then the held press's drag
    void InputPress(const PointerEvent& pe);
    void InputRelease(const PointerEvent& pe);
    void InputSlide(const PointerEvent& pe);
    void InputHeldDrag();
    void StepRoutines();
    void StepTimers();
    void FlushDestroys();
    void DoLoad(int index);
    void DestroyNow(Object& root);
    void CompactComponents();
    void DestroyScene(std::unique_ptr<Scene>& scene);
    void MoveToScene(Object& top, Scene* to);  // ownership of top's subtree
    Scene& TargetScene();
    bool WaitOver(const WaitState& w) const;

    std::unique_ptr<PrefStore> prefs_;
    Clock clock_;
    TweenManager tweens_;
    InputQueue input_;
    FrameSink* sink_ = nullptr;
    std::function<void()> uiClickFeedback_;

    std::map<int, std::pair<std::string, SceneBuilder>> builders_;
    std::unique_ptr<Scene> persistent_;
    std::unique_ptr<Scene> active_;
    Scene* building_ = nullptr;
    std::vector<Component*> pendingAwake_;  // created while a scene was being built
    int pendingLoad_ = -1;
    std::uint64_t sceneLoads_ = 0;
    std::shared_ptr<AsyncLoad> asyncLoad_;

    std::vector<Component*> components_;  // every live component, in creation order
    std::vector<HitArea2D*> hitAreas_;    // the 2D hit areas among them, in the same order
    // The components the frame still calls for media ticks, updates and late updates, in
    // creation order: one leaves a list once its empty default has run (see Component).
    std::vector<Component*> tickers_, updaters_, lateUpdaters_;
    std::vector<Component*> pendingStart_;
    // The frame's working copies of the start and input queues: swapped with the queues each
    // frame so both keep their capacity and a frame of play allocates nothing for them.
    std::vector<Component*> starting_;
    std::vector<RawPointer> pointerEvents_;
    std::vector<Ref<Object>> destroyQueue_;  // handles: a queued object may go with its scene
    bool inFrame_ = false;
    // Depth of hooks and scene loads running outside a frame: a destroy or load asked for
    // from inside one waits, so nothing is freed under the call that is running.
    int busy_ = 0;
    bool compactNeeded_ = false;
    bool frameRequested_ = false;  // since the last frame began
    double wakeAtGame_ = kNoWake;  // the earliest game-clock deadline asked for
    std::uint64_t searches_ = 0;
    double nextPrefsWrite_ = 0.0;  // after a failed write, wait before trying again

    std::vector<RoutineEntry> routines_;
    RoutineId nextRoutine_ = 1;
    RoutineId runningRoutine_ = 0;
    std::vector<Timer> timers_;
    struct ClockHold {
        const Component* holder = nullptr;
        std::shared_ptr<LifeToken> holderLife;
    };
    std::vector<ClockHold> clockHolds_;

    // input routing
    Ref<Component> pressedUi_;
    Ref<Object> pressedWorld_;
    std::uint64_t pressFrame_ = 0;
    bool pointerHeld_ = false;
    Vec2 pointerScreen_{};
    Vec2 pressScreen_{};           // where the held press went down
    bool pressTravelled_ = false;  // it has gone past the drag threshold: no longer a tap
    bool uiDragging_ = false;      // the pressed control took the drag
    Ref<Camera> mainCamera_;
};

}  // namespace engine
