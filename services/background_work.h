#pragma once
// Where the service layer's background work runs, and how its results come back.
//
// On the desktop each service keeps its worker thread. The browser build has no threads: a
// page using wasm threads must be cross-origin isolated, which Android's WebView never is and
// many static hosts cannot arrange. There the same work runs on the page's event loop:
// downloads through the browser's asynchronous fetch (a WebClient that does not block), and
// everything else as steps the front end pumps once a frame, before the engine's frame
// (FramePump). Either way the results come back through the same std::atomic hand-over
// flags, read by the frame loop, so the game cannot tell the two apart.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace KorvanMobileAds {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kBackgroundThreads = false;
#else
inline constexpr bool kBackgroundThreads = true;
#endif

// Thread: a worker thread of the service's own. FrameLoop: steps of the frame pump.
enum class WorkMode { Thread, FrameLoop };
inline constexpr WorkMode kDefaultWorkMode = kBackgroundThreads ? WorkMode::Thread : WorkMode::FrameLoop;

// The steps that stand in for worker threads, run by the front end once a frame (the
// browser's does; the desktop's has nothing here). A step's owner removes it before it goes.
class FramePump {
public:
    using Id = std::uint64_t;
    static Id Add(std::function<void()> step);
    static void Remove(Id id);
    // Runs every step once, in the order added. A step added meanwhile waits for the next
    // pump; a step removed meanwhile (by another step) does not run.
    static void Pump();
    static std::size_t Steps();
};

// Tasks run one after another in the order posted, away from the caller: on a worker thread
// of the queue's own, or (FrameLoop) from the frame pump, all that is queued each frame. A
// task may stop its queue but not destroy it.
class WorkQueue {
public:
    explicit WorkQueue(WorkMode mode = kDefaultWorkMode);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Ignored once stopped.
    void Post(std::function<void()> task);
    // Drops what is queued and waits for the task in hand; nothing runs afterwards. Called
    // from a task of its own, it does not wait for itself.
    void Stop();
    // Nothing queued and nothing running.
    bool Idle() const;
    WorkMode Mode() const { return mode_; }

private:
    void RunQueued();  // the pump's step
    void Run();        // the worker thread's loop

    const WorkMode mode_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    bool running_ = false;
    FramePump::Id step_ = 0;
    std::thread worker_;  // last: started once everything above exists
};

}  // namespace KorvanMobileAds
