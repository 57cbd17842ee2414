/*
 * Owns the scenes and their objects, drives component hooks, routines, timers, tweens and pointer
 * input from Frame, and converts between screen, world and canvas points. Components are also
 * listed by raw pointer in several vectors, so destruction marks them dead and compacts those
 * lists before the objects are freed. Destroys and loads asked for inside a frame or a hook
 * (inFrame_ set or busy_ above zero) are queued in destroyQueue_ and pendingLoad_ and served near
 * the end of Frame. Idle reads the same state to tell how long the next frame can wait.
 */
#include "engine/engine.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/media.h"
#include "engine/ui.h"

namespace engine {
namespace {

Engine* g_current = nullptr;
std::atomic<bool> g_wakeRequested{false};
std::atomic<void (*)()> g_wakeListener{nullptr};
// Frame times are float sums; a wait counts as over within this much of its end.
constexpr double kTimeEpsilon = 1e-6;
constexpr float kBackgroundLoadStep = 0.3f;  // progress per frame of a background load
constexpr double kPrefsRetrySeconds = 5.0;

}  // namespace

double GameClockNow() { return g_current ? g_current->Time().time : 0.0; }
double RealClockNow() { return g_current ? g_current->Time().unscaledTime : 0.0; }
std::uint64_t FrameCountNow() { return g_current ? g_current->Time().frameCount : 0; }

// Touches only atomics itself and runs the listener on the calling thread. The flag is stored
// first, so whoever the listener prompts to call TakeWakeRequest finds it set.
void RequestWake() {
    g_wakeRequested.store(true, std::memory_order_release);
    if (auto* listener = g_wakeListener.load(std::memory_order_acquire)) listener();
}

void SetWakeListener(void (*listener)()) { g_wakeListener.store(listener, std::memory_order_release); }

bool TakeWakeRequest() { return g_wakeRequested.exchange(false, std::memory_order_acq_rel); }

std::vector<Object*> Scene::Roots() const {
    std::vector<Object*> roots;
    for (const auto& o : objects_)
        if (!o->Parent()) roots.push_back(o.get());
    return roots;
}

Object* Scene::Find(std::string_view name) const {
    for (const auto& o : objects_)
        if (o->Name() == name && !o->PendingDestroy()) return o.get();
    return nullptr;
}

Engine::Engine(std::unique_ptr<PrefStore> prefs)
    : prefs_(prefs ? std::move(prefs) : std::make_unique<PrefStore>()),
      persistent_(std::make_unique<Scene>(-1, "DontDestroyOnLoad")) {
    assert(!g_current && "one engine at a time");
    g_current = this;
    // Room for more routines at once than the game runs (a panel's elements, a merge's flights),
    // so that starting one in play never grows the list.
    routines_.reserve(128);
}

Engine::~Engine() {
    // Tear down while Current() still answers: hooks of dying components may reach the engine.
    DestroyScene(active_);
    DestroyScene(persistent_);
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    timers_.clear();
    tweens_.KillAll();
    // Saving comes after the scenes are torn down, so values that OnDisable or OnDestroy hooks set
    // are written too.
    if (prefs_ && prefs_->Dirty()) prefs_->Save();
    g_current = nullptr;
}

Engine& Engine::Current() {
    assert(g_current && "no engine is running");
    return *g_current;
}

bool Engine::HasCurrent() { return g_current != nullptr; }

// ---------------------------------------------------------------- scenes and objects

void Engine::RegisterScene(int index, std::string name, SceneBuilder builder) {
    builders_[index] = {std::move(name), std::move(builder)};
}

void Engine::LoadScene(int index) {
    if (!HasScene(index)) {
        LogLine("Scene " + std::to_string(index) + " is not registered; load ignored");
        return;
    }
    // A load happens at once only outside a frame and outside hooks; otherwise it waits in
    // pendingLoad_, where a later request replaces an earlier one.
    if (inFrame_ || busy_ > 0) {
        pendingLoad_ = index;
        return;
    }
    DoLoad(index);
    // A scene may send the player on from its own Awake (the game scene without services):
    // that load follows once the first scene has finished waking.
    constexpr int kMaxChainedLoads = 8;
    // DoLoad clears pendingLoad_ before building, so the loop goes on only if the scene just
    // loaded asked for another. The cap ends a ring of scenes that keep sending the player on,
    // leaving the next one pending for a frame.
    for (int i = 0; i < kMaxChainedLoads && pendingLoad_ >= 0; ++i) DoLoad(pendingLoad_);
    FlushDestroys();
}

// The returned handle moves only while it sits in asyncLoad_. An unregistered index gives one that
// is not stored there, and a second call replaces the first, whose progress then stops.
std::shared_ptr<AsyncLoad> Engine::LoadSceneAsync(int index) {
    auto load = std::make_shared<AsyncLoad>();
    load->index_ = index;
    if (!HasScene(index)) {
        LogLine("Scene " + std::to_string(index) + " is not registered; load ignored");
        return load;
    }
    asyncLoad_ = load;
    return load;
}

// Picks the scene for a parentless object: the one being built, else the active one, else an empty
// scene made on the spot so that objects can exist before a load.
Scene& Engine::TargetScene() {
    if (building_) return *building_;
    if (!active_) active_ = std::make_unique<Scene>(-1, "Untitled");
    return *active_;
}

Object& Engine::CreateObject(std::string name, Object* parent) {
    Scene& scene = parent ? *parent->OwnerScene() : TargetScene();
    scene.objects_.push_back(std::make_unique<Object>(*this, &scene, std::move(name)));
    Object& o = *scene.objects_.back();
    if (parent) {
        o.parent_ = parent;
        parent->children_.push_back(&o);
        o.RefreshActiveInHierarchy();
    }
    return o;
}

// Marks the whole subtree at once, so Find, input and Start pass over it from now on, but queues
// only the top object, since DestroyNow takes the descendants along. Outside frames and hooks the
// queue is flushed right away.
void Engine::Destroy(Object& object) {
    if (object.pendingDestroy_) return;
    std::vector<Object*> stack{&object};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        o->pendingDestroy_ = true;
        for (Object* c : o->children_) stack.push_back(c);
    }
    destroyQueue_.emplace_back(object);
    if (!inFrame_ && busy_ == 0) FlushDestroys();
}

void Engine::DontDestroyOnLoad(Object& object) {
    // The whole tree moves from its topmost parent, since a child moved alone would still hang
    // from a parent that the next load destroys.
    Object* root = &object;
    while (root->parent_) root = root->parent_;
    MoveToScene(*root, persistent_.get());
}

void Engine::MoveToScene(Object& top, Scene* to) {
    Scene* from = top.scene_;
    if (!to || from == to) return;
    std::vector<Object*> subtree{&top};
    for (std::size_t i = 0; i < subtree.size(); ++i)
        for (Object* c : subtree[i]->children_) subtree.push_back(c);
    auto& src = from->objects_;
    for (auto it = src.begin(); it != src.end();) {
        if (std::find(subtree.begin(), subtree.end(), it->get()) != subtree.end()) {
            to->objects_.push_back(std::move(*it));
            it = src.erase(it);
        } else {
            ++it;
        }
    }
    top.SetSceneRecursive(to);
}

// Enters the component in every per-frame list; the frame loop drops it from one once its empty
// default hook clears the flag. While a scene is being built, waking is left to DoLoad; otherwise,
// on an active object, Awake and OnEnable run before this returns.
void Engine::Register(Component& c) {
    components_.push_back(&c);
    tickers_.push_back(&c);
    updaters_.push_back(&c);
    lateUpdaters_.push_back(&c);
    if (auto* area = dynamic_cast<HitArea2D*>(&c)) hitAreas_.push_back(area);
    if (building_) {
        pendingAwake_.push_back(&c);
        return;
    }
    if (c.GetObject().ActiveInHierarchy()) {
        Awaken(c);
        EnableHooks(c);
    }
}

void Engine::Awaken(Component& c) {
    if (c.awoken_ || building_) return;
    // The flag is set before the hook, so a re-entrant call does not run Awake twice. A raised
    // busy_ makes a Destroy or LoadScene called inside the hook wait.
    c.awoken_ = true;
    ++busy_;
    c.Awake();
    --busy_;
}

void Engine::EnableHooks(Component& c) {
    if (building_ || !c.awoken_ || c.enabledCalled_ || c.destroyed_) return;
    if (!c.enabled_ || !c.GetObject().ActiveInHierarchy()) return;
    // Set before the call, so that an OnEnable that disables its own component gets the matching
    // OnDisable.
    c.enabledCalled_ = true;
    ++busy_;
    c.OnEnable();
    --busy_;
    // Queued at each enabling until Start has run; StepStart drops entries that were disabled
    // meanwhile and skips a duplicate through started_.
    if (!c.started_) pendingStart_.push_back(&c);
}

void Engine::DisableHooks(Component& c) {
    if (!c.enabledCalled_) return;
    c.enabledCalled_ = false;
    ++busy_;
    c.OnDisable();
    --busy_;
}

// busy_ stays raised from the old scene's teardown to the last wake, so loads and destroys asked
// for by hooks are only queued. building_ makes the builder's parentless objects land in the new
// scene and holds back Awake until the builder has returned.
void Engine::DoLoad(int index) {
    // Cleared before the teardown, so a load requested by an outgoing OnDestroy or an incoming
    // Awake is still pending afterwards.
    pendingLoad_ = -1;
    ++sceneLoads_;
    ++busy_;
    DestroyScene(active_);
    auto& [name, builder] = builders_.at(index);
    active_ = std::make_unique<Scene>(index, name);
    building_ = active_.get();
    builder(*this);
    building_ = nullptr;
    // Scene objects wake once the whole scene exists, in creation order.
    std::vector<Component*> wake;
    wake.swap(pendingAwake_);
    for (Component* c : wake) {
        // An Awake before may have destroyed this one's object (a duplicate manager).
        if (c->destroyed_ || c->GetObject().PendingDestroy() || !c->GetObject().ActiveInHierarchy()) continue;
        Awaken(*c);
        EnableHooks(*c);
    }
    --busy_;
}

void Engine::DestroyScene(std::unique_ptr<Scene>& scene) {
    if (!scene) return;
    // Until empty: an OnDestroy may have made new objects in the scene that is going.
    for (std::vector<Object*> roots = scene->Roots(); !roots.empty(); roots = scene->Roots()) {
        for (Object* root : roots) {
            root->pendingDestroy_ = true;
            DestroyNow(*root);
        }
    }
    CompactComponents();
    scene.reset();
}

// Works in passes over the subtree: first every OnDisable, with routines and timers stopped, then
// every OnDestroy, then unlinking from the parent, and freeing last. An OnDestroy can therefore
// still touch the memory of other objects in the subtree, though those already visited are marked
// dead.
void Engine::DestroyNow(Object& root) {
    std::vector<Object*> subtree{&root};
    for (std::size_t i = 0; i < subtree.size(); ++i)
        for (Object* c : subtree[i]->children_) subtree.push_back(c);
    ++busy_;
    for (Object* o : subtree) {
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            DisableHooks(c);
            StopRoutines(c);
            CancelTimers(c);
        }
    }
    for (Object* o : subtree) {
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (c.awoken_) c.OnDestroy();
            c.destroyed_ = true;
            c.MarkDead();
        }
        o->MarkDead();
    }
    --busy_;
    if (root.parent_) {
        auto& siblings = root.parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &root), siblings.end());
        root.parent_ = nullptr;
        root.RefreshActiveInHierarchy();
    }
    // The component lists hold raw pointers, so the dead ones are removed before the erase below
    // frees the objects.
    compactNeeded_ = true;
    CompactComponents();
    Scene* scene = root.scene_;
    auto& objects = scene->objects_;
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [&](const std::unique_ptr<Object>& o) {
                                     return std::find(subtree.begin(), subtree.end(), o.get()) != subtree.end();
                                 }),
                  objects.end());
}

// Erasing shifts the lists that the frame loops walk by index, so a Destroy inside a frame waits
// for step 9, and a background load runs between loops.
void Engine::CompactComponents() {
    if (!compactNeeded_) return;
    compactNeeded_ = false;
    auto dead = [](const Component* c) { return c->destroyed_; };
    components_.erase(std::remove_if(components_.begin(), components_.end(), dead), components_.end());
    hitAreas_.erase(std::remove_if(hitAreas_.begin(), hitAreas_.end(), dead), hitAreas_.end());
    for (std::vector<Component*>* list : {&tickers_, &updaters_, &lateUpdaters_})
        list->erase(std::remove_if(list->begin(), list->end(), dead), list->end());
    pendingStart_.erase(std::remove_if(pendingStart_.begin(), pendingStart_.end(), dead), pendingStart_.end());
    pendingAwake_.erase(std::remove_if(pendingAwake_.begin(), pendingAwake_.end(), dead), pendingAwake_.end());
}

void Engine::FlushDestroys() {
    // Repeats until the queue stays empty, because OnDestroy hooks can queue more while a batch is
    // processed; swapping the batch out keeps the inner loop off the growing vector.
    while (!destroyQueue_.empty()) {
        std::vector<Ref<Object>> queue;
        queue.swap(destroyQueue_);
        // A parent destroyed earlier in this flush has already taken its children.
        for (const Ref<Object>& o : queue)
            if (Object* alive = o.get()) DestroyNow(*alive);
    }
}

// ---------------------------------------------------------------- routines and timers

RoutineId Engine::AddRoutine(Component& owner, Routine routine) {
    if (routine.Done()) return 0;  // finished while it ran eagerly
    if (!owner.GetObject().ActiveInHierarchy() || owner.destroyed_) {
        LogLine("Routine not started: object \"" + owner.GetObject().Name() + "\" is inactive");
        return 0;
    }
    RoutineEntry e;
    e.id = nextRoutine_++;
    e.owner = &owner;
    e.ownerLife = owner.Life();
    e.handle = routine.Release();
    routines_.push_back(std::move(e));
    return routines_.back().id;
}

void Engine::StopRoutine(RoutineId id) {
    for (auto& r : routines_) {
        if (r.id != id || r.cancelled) continue;
        // The entry is only marked, because StepRoutines may be walking the list by index; that
        // step erases it at its end. A routine that stops itself cannot have its frame destroyed
        // while it runs, so StepRoutines destroys it after resume returns.
        r.cancelled = true;
        if (id != runningRoutine_ && r.handle) {
            r.handle.destroy();
            r.handle = {};
        }
    }
}

void Engine::StopRoutines(const Component& owner) {
    for (auto& r : routines_) {
        if (r.owner != &owner || r.cancelled) continue;
        r.cancelled = true;
        // The routine that is running right now is destroyed once it suspends.
        if (r.id != runningRoutine_ && r.handle) {
            r.handle.destroy();
            r.handle = {};
        }
    }
}

std::size_t Engine::RoutineCount() const {
    return static_cast<std::size_t>(
        std::count_if(routines_.begin(), routines_.end(), [](const RoutineEntry& r) { return !r.cancelled; }));
}

bool Engine::WaitOver(const WaitState& w) const {
    // A wait recorded in frame 10 can end from frame 11 on, even one of zero seconds.
    if (w.suspendedFrame >= clock_.frameCount) return false;
    switch (w.kind) {
        case WaitKind::None:
        case WaitKind::NextFrame: return true;
        case WaitKind::GameSeconds: return clock_.time + kTimeEpsilon >= w.until;
        case WaitKind::RealSeconds: return clock_.unscaledTime + kTimeEpsilon >= w.until;
        case WaitKind::Until: return !w.predicate || w.predicate();
    }
    return true;
}

void Engine::StepRoutines() {
    // Routines started during this pass lie past count and wait for the next frame.
    const std::size_t count = routines_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (routines_[i].cancelled || !routines_[i].ownerLife->alive) continue;
        Routine::Handle h = routines_[i].handle;
        if (!WaitOver(h.promise().wait)) continue;
        const RoutineId id = routines_[i].id;
        runningRoutine_ = id;
        h.resume();
        runningRoutine_ = 0;
        // The list may have grown (and moved) while the routine ran.
        RoutineEntry& e = routines_[i];
        if (h.done() || e.cancelled) {
            h.destroy();
            e.handle = {};
            e.cancelled = true;
        }
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   // Not const: the web toolchain's destroy() is a non-const member.
                                   [](RoutineEntry& r) {
                                       if (!r.ownerLife->alive && r.handle) r.handle.destroy();
                                       return r.cancelled || !r.ownerLife->alive;
                                   }),
                    routines_.end());
}

void Engine::AddTimer(Component& owner, std::function<void()> fn, float delay, bool realTime) {
    Timer t;
    t.owner = &owner;
    t.ownerLife = owner.Life();
    t.realTime = realTime;
    // A negative delay counts as zero. The frame stamp below keeps even a zero delay from firing
    // in the frame that set it, since StepTimers asks for a later frame.
    t.due = (realTime ? clock_.unscaledTime : clock_.time) + std::max(0.f, delay);
    t.frame = clock_.frameCount;
    t.fn = std::move(fn);
    timers_.push_back(std::move(t));
}

void Engine::CancelTimers(const Component& owner) {
    for (auto& t : timers_)
        if (t.owner == &owner) t.dead = true;
}

void Engine::StepTimers() {
    const std::size_t count = timers_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Timer& t = timers_[i];
        if (t.dead || !t.ownerLife->alive || t.frame >= clock_.frameCount) continue;
        const double now = t.realTime ? clock_.unscaledTime : clock_.time;
        if (now + kTimeEpsilon < t.due) continue;
        // Marked dead and its function moved out before the call, because fn may add timers and
        // reallocate the vector, which would move a std::function that is still running.
        t.dead = true;
        auto fn = std::move(t.fn);
        fn();  // may add timers: t is not used after this
    }
    timers_.erase(
        std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.dead || !t.ownerLife->alive; }),
        timers_.end());
}

// ---------------------------------------------------------------- the game clock's hold

void Engine::HoldGameClock(const Component& holder) {
    if (holder.destroyed_ || !holder.Alive()) return;
    // Each call adds an entry, so holds count: two holds by one component need two releases before
    // the clock runs again.
    clockHolds_.push_back({&holder, holder.Life()});
}

void Engine::ReleaseGameClock(const Component& holder) {
    // An address alone could match a new component placed where a dead holder used to be; the life
    // flag tells them apart.
    auto it = std::find_if(clockHolds_.begin(), clockHolds_.end(),
                           [&holder](const ClockHold& h) { return h.holder == &holder && h.holderLife->alive; });
    if (it != clockHolds_.end()) clockHolds_.erase(it);
}

bool Engine::GameClockHeld() const {
    // Holds of dead components do not count, so a holder destroyed without a release does not stop
    // the clock for good; Frame erases its entries.
    return std::any_of(clockHolds_.begin(), clockHolds_.end(), [](const ClockHold& h) { return h.holderLife->alive; });
}

// ---------------------------------------------------------------- idle

void Engine::WakeAtGameTime(double gameTime) { wakeAtGame_ = std::min(wakeAtGame_, gameTime); }

// Takes the smallest wait, in seconds from now, among the sources of change, with
// kLongestIdleSeconds as the cap; work due at once returns early. A real-time timer due in 0.4 s
// and a tween change in 2 s give 0.4, if the cap is no shorter.
IdleState Engine::Idle() const {
    constexpr IdleState kAnimating{true, 0.0};
    if (frameRequested_ || pointerHeld_ || !pendingStart_.empty() || pendingLoad_ >= 0 || asyncLoad_ ||
        input_.HasPending())
        return kAnimating;
    const bool held = GameClockHeld();
    // Waits on the game clock never end while it stands still.
    auto gameWait = [&](double until) { return held ? kNoWake : until - clock_.time; };
    double wake = kLongestIdleSeconds;
    auto consider = [&wake](double seconds) { wake = std::min(wake, seconds); };
    if (wakeAtGame_ < kNoWake) consider(gameWait(wakeAtGame_));
    for (const RoutineEntry& r : routines_) {
        if (r.cancelled || !r.ownerLife->alive || !r.handle) continue;
        const WaitState& w = r.handle.promise().wait;
        switch (w.kind) {
            case WaitKind::None:
            case WaitKind::NextFrame: return kAnimating;
            case WaitKind::GameSeconds: consider(gameWait(w.until)); break;
            case WaitKind::RealSeconds: consider(w.until - clock_.unscaledTime); break;
            case WaitKind::Until: consider(kIdlePollSeconds); break;
        }
    }
    for (const Timer& t : timers_) {
        if (t.dead || !t.ownerLife->alive) continue;
        consider(t.realTime ? t.due - clock_.unscaledTime : gameWait(t.due));
    }
    consider(tweens_.NextChange(clock_.time, clock_.unscaledTime, held));
    for (const Component* c : components_) {
        if (c->destroyed_) continue;
        consider(c->MediaWake(held));
    }
    // Due within a hair (frame times are float sums): that is now.
    if (wake <= kTimeEpsilon) return kAnimating;
    return {false, wake};
}

// ---------------------------------------------------------------- coordinates

Camera* Engine::MainCamera() {
    if (Camera* c = mainCamera_.get(); c && c->GetObject().ActiveInHierarchy()) return c;
    mainCamera_ = FindFirstActiveObjectOfType<Camera>();
    return mainCamera_.get();
}

// Screen y grows downward and world y upward, hence the reversed subtraction. On a 1000 x 2000
// screen with orthographicSize 10 centred on the origin, halfW is 5 and the point (750, 500) maps
// to (2.5, 5).
Vec2 Engine::ScreenToWorld(Vec2 s) {
    Camera* cam = MainCamera();
    const float halfH = cam ? cam->orthographicSize : 5.f;
    const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
    const float halfW = halfH * w / h;
    const Vec2 centre = cam ? cam->GetObject().Position().xy() : Vec2{};
    return {centre.x + (s.x - w * 0.5f) / (w * 0.5f) * halfW, centre.y + (h * 0.5f - s.y) / (h * 0.5f) * halfH};
}

Vec2 Engine::WorldToScreen(Vec2 p) {
    Camera* cam = MainCamera();
    const float halfH = cam ? cam->orthographicSize : 5.f;
    const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
    const float halfW = halfH * w / h;
    const Vec2 centre = cam ? cam->GetObject().Position().xy() : Vec2{};
    return {w * 0.5f + (p.x - centre.x) / halfW * (w * 0.5f), h * 0.5f - (p.y - centre.y) / halfH * (h * 0.5f)};
}

float ViewHalfHeight(int screenWidth, int screenHeight) {
    constexpr float kDesignHalfHeight = 9.6f;
    if (screenWidth <= 0 || screenHeight <= 0) return kDesignHalfHeight;
    const float ratio = static_cast<float>(screenHeight) / static_cast<float>(screenWidth);
    // On screens taller than 16:9 the height grows in proportion, which keeps the visible
    // half-width at 5.4; wider ones stay at 9.6. For 1080 x 2400 the ratio is 2.222 and the result
    // 12.
    return std::max(ratio * 9.6f / 1.7777778f, kDesignHalfHeight);
}

float Engine::CanvasScale() const {
    const float byWidth = static_cast<float>(std::max(screen.width, 1)) / kCanvasReferenceWidth;
    const float byHeight = static_cast<float>(std::max(screen.height, 1)) / kCanvasReferenceHeight;
    // The smaller ratio makes the whole reference area fit along both axes. Sizes below 1 were
    // raised to 1 above, so callers do not divide by zero.
    return std::min(byWidth, byHeight);
}

// The canvas origin is the screen centre with y upward, and a negative inset counts as zero. For
// height 2000, safeTop 100 and scale 2 the result is (1000 - 100) / 2 = 450.
float Engine::SafeCanvasTop() const {
    const float k = CanvasScale();
    return (static_cast<float>(screen.height) * 0.5f - std::max(screen.safeTop, 0.f)) / k;
}

float Engine::SafeCanvasBottom() const {
    const float k = CanvasScale();
    return -(static_cast<float>(screen.height) * 0.5f - std::max(screen.safeBottom, 0.f)) / k;
}

Vec2 Engine::ScreenToCanvas(Vec2 s) const {
    const float k = CanvasScale();
    return {(s.x - screen.width * 0.5f) / k, (screen.height * 0.5f - s.y) / k};
}

Vec2 Engine::CanvasToScreen(Vec2 c) const {
    const float k = CanvasScale();
    return {screen.width * 0.5f + c.x * k, screen.height * 0.5f - c.y * k};
}

// ---------------------------------------------------------------- the frame

void Engine::StepBackgroundLoad() {
    if (!asyncLoad_) return;
    AsyncLoad& load = *asyncLoad_;
    // From 0, progress climbs 0.3, 0.6, 0.9 over three frames and stops there; the scene is
    // swapped in on the first later frame that finds allowSceneActivation set.
    if (load.progress_ < 0.9f) {
        load.progress_ = std::min(0.9f, load.progress_ + kBackgroundLoadStep);
        return;
    }
    if (!load.allowSceneActivation) return;
    // The local copy keeps the object behind load alive through DoLoad. Releasing the member first
    // means a background load started by the new scene's hooks is not wiped afterwards.
    auto keep = asyncLoad_;
    asyncLoad_.reset();
    DoLoad(load.index_);
    load.progress_ = 1.f;
    load.done_ = true;
}

void Engine::StepStart() {
    // Works on a swapped-out list, so components created or enabled by a Start call queue up for
    // the next frame instead of growing the list being walked.
    starting_.clear();
    starting_.swap(pendingStart_);
    for (Component* c : starting_) {
        if (c->destroyed_ || c->started_) continue;
        if (c->GetObject().PendingDestroy()) continue;  // destroyed before its first frame
        if (!c->IsActiveAndEnabled()) continue;         // queued again when it is next enabled
        c->started_ = true;
        c->Start();
    }
}

namespace {

// Depth-first over the tree, recording the last control that takes the point: the one
// drawn last is on top.
void FindUiTarget(Object& o, Vec2 canvasPoint, int canvasOrder, int& bestOrder, UiControl*& best) {
    if (!o.ActiveInHierarchy() || o.PendingDestroy()) return;
    for (const auto& c : o.Components()) {
        if (const Canvas* canvas = c->AsCanvas()) {
            if (canvas->Enabled()) canvasOrder = canvas->sortingOrder;
            break;  // the object's first canvas, as GetComponent finds it
        }
    }
    for (const auto& c : o.Components()) {
        UiControl* ui = c->AsUiControl();
        if (!ui || !ui->Enabled() || !ui->raycastTarget) continue;
        if (!ui->Hit(canvasPoint) || !AcceptsInput(o)) continue;
        // With equal orders a later control replaces an earlier one; a strict comparison would
        // give the press to the control drawn underneath.
        if (canvasOrder >= bestOrder) {
            bestOrder = canvasOrder;
            best = ui;
        }
    }
    for (std::size_t i = 0; i < o.Children().size(); ++i)
        FindUiTarget(*o.Children()[i], canvasPoint, canvasOrder, bestOrder, best);
}

// Hands a pointer event to each active and enabled component of an object. By index: a
// handler may add components to its object.
void SendPointer(Object& o, void (Component::*hook)(const PointerEvent&), const PointerEvent& pe) {
    for (std::size_t i = 0; i < o.Components().size(); ++i) {
        Component& c = *o.Components()[i];
        if (c.IsActiveAndEnabled()) (c.*hook)(pe);
    }
}

}  // namespace

void Engine::StepInput() {
    input_.BeginFrame();
    pointerEvents_.clear();
    pointerEvents_.swap(input_.Pending());
    for (const RawPointer& ev : pointerEvents_) {
        pointerScreen_ = ev.screen;
        const PointerEvent pe{ev.screen, ScreenToWorld(ev.screen), ScreenToCanvas(ev.screen)};
        if (ev.phase == PointerPhase::Down) {
            InputPress(pe);
        } else if (ev.phase == PointerPhase::Up) {
            InputRelease(pe);
        } else if (pointerHeld_) {
            InputSlide(pe);
        }
    }
    // A held press on a hit area drags on every later frame, moved or not.
    if (pointerHeld_ && pressFrame_ < clock_.frameCount) InputHeldDrag();
}

// Picks the target that later slides and the release go to: a UI control in pressedUi_ or, failing
// that, a hit area's object in pressedWorld_. The choice is made once per press, wherever the
// pointer goes afterwards.
void Engine::InputPress(const PointerEvent& pe) {
    pointerHeld_ = true;
    pressFrame_ = clock_.frameCount;
    // A second press without a release (a lost release event) lets go of the first.
    if (auto* previous = static_cast<UiControl*>(pressedUi_.get())) {
        previous->pressed_ = false;
        if (uiDragging_ && previous->IsActiveAndEnabled()) previous->OnUiEndDrag(pe.canvas);
    }
    pressedUi_.reset();
    pressScreen_ = pe.screen;
    pressTravelled_ = false;
    uiDragging_ = false;
    // The interface first: a control over the board takes the press.
    UiControl* ui = nullptr;
    int bestOrder = -1 << 30;
    for (Scene* s : {active_.get(), persistent_.get()}) {
        if (!s) continue;
        s->ForEachRoot([&](Object& root) { FindUiTarget(root, pe.canvas, 0, bestOrder, ui); });
    }
    if (ui) {
        pressedUi_ = ui;
        ui->pressed_ = ui->interactable;  // one that cannot act does not look pressed
        ui->OnUiPress();
        return;
    }
    HitArea2D* hit = nullptr;
    for (HitArea2D* area : hitAreas_) {
        if (area->IsActiveAndEnabled() && !area->GetObject().PendingDestroy() && area->Contains(pe.world))
            hit = area;  // the one created last is on top
    }
    if (!hit) return;
    Object& o = hit->GetObject();
    pressedWorld_ = &o;
    SendPointer(o, &Component::OnPointerDown, pe);
}

void Engine::InputRelease(const PointerEvent& pe) {
    pointerHeld_ = false;
    pressTravelled_ = pressTravelled_ || input_.PastDragThreshold(pressScreen_, pe.screen);
    if (UiControl* ui = static_cast<UiControl*>(pressedUi_.get())) {
        pressedUi_.reset();
        ui->pressed_ = false;
        if (uiDragging_) {
            uiDragging_ = false;
            if (ui->IsActiveAndEnabled()) ui->OnUiEndDrag(pe.canvas);
        } else if (ui->IsActiveAndEnabled() && (!pressTravelled_ || ui->Hit(pe.canvas)) &&
                   AcceptsInput(ui->GetObject())) {
            // Reached when the press stayed within the drag threshold, or strayed but was let go
            // over the control; a drag ends without a click.
            ui->OnUiClick();
        }
    }
    if (Object* o = pressedWorld_.get()) {
        pressedWorld_.reset();
        SendPointer(*o, &Component::OnPointerUp, pe);
    }
}

void Engine::InputSlide(const PointerEvent& pe) {
    pressTravelled_ = pressTravelled_ || input_.PastDragThreshold(pressScreen_, pe.screen);
    auto* ui = static_cast<UiControl*>(pressedUi_.get());
    if (!ui) return;  // a press on a hit area drags once per frame, in InputHeldDrag
    // A drag starts only past the threshold and on a control that takes drags. From then on
    // uiDragging_ stays set, so the release brings OnUiEndDrag and not a click.
    if (!uiDragging_ && pressTravelled_ && ui->TakesDrag() && ui->IsActiveAndEnabled()) {
        uiDragging_ = true;
        ui->pressed_ = false;
        ui->OnUiBeginDrag(pe.canvas);
    }
    if (uiDragging_) {
        if (ui->IsActiveAndEnabled()) ui->OnUiDrag(pe.canvas);
        return;
    }
    // Within the threshold it is still a tap on the control; past it, sliding off lets the
    // control up and sliding back holds it again.
    ui->pressed_ = ui->interactable && ui->IsActiveAndEnabled() && (!pressTravelled_ || ui->Hit(pe.canvas)) &&
                   AcceptsInput(ui->GetObject());
}

void Engine::InputHeldDrag() {
    Object* o = pressedWorld_.get();
    if (!o) return;
    // Converts the last known screen point again, so a camera that moved under a still pointer
    // gives a fresh world position.
    const PointerEvent pe{pointerScreen_, ScreenToWorld(pointerScreen_), ScreenToCanvas(pointerScreen_)};
    SendPointer(*o, &Component::OnPointerDrag, pe);
}

void Engine::Frame(float deltaSeconds) {
    inFrame_ = true;
    frameRequested_ = false;
    // 1. clocks and media playback
    ++clock_.frameCount;
    std::erase_if(clockHolds_, [](const ClockHold& h) { return !h.holderLife->alive; });
    // A held game clock advances by zero while the unscaled clock goes on, so real-time timers and
    // waits still run out.
    const float gameDelta = GameClockHeld() ? 0.f : deltaSeconds;
    clock_.deltaTime = gameDelta;
    clock_.unscaledDeltaTime = deltaSeconds;
    clock_.time += gameDelta;
    clock_.unscaledTime += deltaSeconds;
    // The requested wake has been reached and is withdrawn; left in place, it would keep Idle
    // reporting that a frame is due.
    if (clock_.time + kTimeEpsilon >= wakeAtGame_) wakeAtGame_ = kNoWake;
    bool dropped = false;
    for (std::size_t i = 0; i < tickers_.size(); ++i) {
        Component* c = tickers_[i];
        if (c->destroyed_) continue;
        c->MediaTick(gameDelta, deltaSeconds);
        dropped = dropped || !c->ticks_;
    }
    if (dropped) std::erase_if(tickers_, [](const Component* c) { return !c->ticks_; });
    // 2. background load
    StepBackgroundLoad();
    // 3. first-frame calls
    StepStart();
    // 4. input
    StepInput();
    // 5. per-frame calls, for the components that existed and had started at this point
    const std::size_t count = updaters_.size();
    dropped = false;
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = updaters_[i];
        // Start comes before the first Update: a component created after step 3 has started_ false
        // and is passed over until a later frame.
        if (!c->started_ || !c->IsActiveAndEnabled()) continue;
        c->Update();
        dropped = dropped || !c->updates_;
    }
    if (dropped) std::erase_if(updaters_, [](const Component* c) { return !c->updates_; });
    // 6. routines, delayed calls
    StepRoutines();
    StepTimers();
    // 7. tweens
    tweens_.Advance(clock_.time, clock_.unscaledTime, clock_.frameCount);
    // 8. late-frame calls
    const std::size_t lateCount = lateUpdaters_.size();
    dropped = false;
    for (std::size_t i = 0; i < lateCount; ++i) {
        Component* c = lateUpdaters_[i];
        if (!c->started_ || !c->IsActiveAndEnabled()) continue;
        c->LateUpdate();
        dropped = dropped || !c->lateUpdates_;
    }
    if (dropped) std::erase_if(lateUpdaters_, [](const Component* c) { return !c->lateUpdates_; });
    // 9. destroys, scene load, preferences
    FlushDestroys();
    // Loaded now, when no loop over the component lists is running. Unlike LoadScene this does not
    // follow a chain: a load the new scene asks for waits for the end of the next frame.
    if (pendingLoad_ >= 0) {
        DoLoad(pendingLoad_);
        FlushDestroys();  // what the new scene's Awake calls destroyed goes before its first frame
    }
    // A change is saved at the end of its frame unless a failed write has pushed nextPrefsWrite_
    // ahead: a failure at 20 s puts the next try at 25 s.
    if (prefs_->Dirty() && clock_.unscaledTime >= nextPrefsWrite_) {
        prefs_->Save();
        // A failed write (disk full, read-only folder) keeps the values in memory; retrying
        // every frame would only flood the log.
        if (prefs_->Dirty()) nextPrefsWrite_ = clock_.unscaledTime + kPrefsRetrySeconds;
    }
    inFrame_ = false;
    // 10. draw
    if (sink_) sink_->Draw(*this);
}

}  // namespace engine
