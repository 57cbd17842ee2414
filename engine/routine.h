#pragma once
// Routines: C++20 coroutines that run across frames. A routine starts eagerly (it runs until
// its first co_await when it is created) and is resumed by the frame loop once its wait is
// over, never in the frame in which it suspended. Start one with Component::StartRoutine:
//
//     Routine Blink() { co_await WaitSeconds(0.25f); ... co_await NextFrame(); ... }
//     StartRoutine(Blink());
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "engine/coroutine_compat.h"
#include "engine/routine_frames.h"

namespace engine {

using RoutineId = std::uint64_t;

enum class WaitKind { None, GameSeconds, RealSeconds, NextFrame, Until };

struct WaitState {
    WaitKind kind = WaitKind::None;
    double until = 0.0;               // clock value to reach (game or real)
    std::function<bool()> predicate;  // WaitKind::Until
    std::uint64_t suspendedFrame = 0;
};

class Routine {
public:
    struct promise_type {
        WaitState wait;
        static void* operator new(std::size_t size) { return detail::TakeRoutineFrame(size); }
        static void operator delete(void* p, std::size_t size) noexcept { detail::GiveRoutineFrame(p, size); }
        Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
        coro::suspend_never initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool Done() const { return !handle_ || handle_.done(); }
    Handle Release() { return std::exchange(handle_, {}); }

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// Clock values the awaitables read when they suspend.
double GameClockNow();
double RealClockNow();
std::uint64_t FrameCountNow();

namespace detail {
struct WaitAwaitable {
    WaitKind kind;
    double seconds = 0.0;
    std::function<bool()> predicate;

    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        WaitState& w = h.promise().wait;
        w.kind = kind;
        w.suspendedFrame = FrameCountNow();
        w.predicate = std::move(predicate);
        if (kind == WaitKind::GameSeconds) w.until = GameClockNow() + seconds;
        if (kind == WaitKind::RealSeconds) w.until = RealClockNow() + seconds;
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Resumes on the first frame whose game clock is at or past now + seconds.
inline detail::WaitAwaitable WaitSeconds(float seconds) { return {WaitKind::GameSeconds, seconds, {}}; }
// The same in real (unscaled) time.
inline detail::WaitAwaitable WaitRealSeconds(float seconds) { return {WaitKind::RealSeconds, seconds, {}}; }
inline detail::WaitAwaitable NextFrame() { return {WaitKind::NextFrame, 0.0, {}}; }
// Resumes on the first later frame on which predicate() is true.
//
// g++ 12 destroys the temporaries of a co_await expression twice. A lambda that captures only
// by reference has nothing to destroy, so `co_await WaitUntil([&] {...})` is safe; one that
// captures a shared_ptr or another owning value by copy must be bound to a named awaitable
// first: `auto wait = WaitUntil([p] {...}); co_await wait;`.
inline detail::WaitAwaitable WaitUntil(std::function<bool()> predicate) {
    return {WaitKind::Until, 0.0, std::move(predicate)};
}

}  // namespace engine
