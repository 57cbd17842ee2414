/*
 * Runs posted tasks away from their caller, either on a worker thread or from steps that a frame
 * loop pumps, behind one WorkQueue interface. Post puts a task in queue_, and Run or RunQueued
 * takes it out; mutex_ guards the queue and the stopping_ and running_ flags, and is released
 * while a task runs, so a task may post or stop. The pump keeps its steps in one process-wide
 * table with a lock of its own.
 */
#include "services/background_work.h"
#include "engine/engine.h"

#include <map>
#include <utility>
#include <vector>

namespace KorvanMobileAds {

// ---------------------------------------------------------------- frame pump

namespace {

struct PumpSteps {
    std::mutex mutex;
    std::map<FramePump::Id, std::function<void()>> steps;  // ordered by id: the order added
    // Starts at 1 because WorkQueue reads a step_ of 0 as having no step to remove.
    FramePump::Id next = 1;
};

PumpSteps& AllSteps() {
    static PumpSteps* steps = new PumpSteps;  // never destroyed: owners may go after exit starts
    return *steps;
}

}  // namespace

FramePump::Id FramePump::Add(std::function<void()> step) {
    PumpSteps& s = AllSteps();
    std::lock_guard lock(s.mutex);
    const Id id = s.next++;
    s.steps.emplace(id, std::move(step));
    return id;
}

void FramePump::Remove(Id id) {
    PumpSteps& s = AllSteps();
    std::lock_guard lock(s.mutex);
    s.steps.erase(id);
}

std::size_t FramePump::Steps() {
    PumpSteps& s = AllSteps();
    std::lock_guard lock(s.mutex);
    return s.steps.size();
}

void FramePump::Pump() {
    PumpSteps& s = AllSteps();
    std::vector<Id> ids;
    Id last = 0;
    {
        std::lock_guard lock(s.mutex);
        ids.reserve(s.steps.size());
        for (const auto& [id, step] : s.steps) ids.push_back(id);
        last = s.next;
    }
    for (const Id id : ids) {
        if (id >= last) break;
        std::function<void()> step;
        {
            std::lock_guard lock(s.mutex);
            const auto it = s.steps.find(id);
            if (it == s.steps.end()) continue;  // removed by an earlier step
            // Copied so that the lock is free while the step runs: a step may then call Add or
            // Remove, even for itself, without a deadlock and without destroying the function
            // being run.
            step = it->second;
        }
        if (step) step();
    }
}

// ---------------------------------------------------------------- work queue

WorkQueue::WorkQueue(WorkMode mode) : mode_(mode) {
    if (mode_ == WorkMode::FrameLoop)
        step_ = FramePump::Add([this] { RunQueued(); });
    else
        worker_ = std::thread([this] { Run(); });
}

WorkQueue::~WorkQueue() { Stop(); }

void WorkQueue::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void WorkQueue::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (step_) {
        FramePump::Remove(step_);
        step_ = 0;
    }
    // A thread cannot join itself, so a Stop from the queue's own task leaves the worker joinable,
    // and the later Stop in the destructor joins it.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

bool WorkQueue::Idle() const {
    std::lock_guard lock(mutex_);
    return !running_ && queue_.empty();
}

void WorkQueue::RunQueued() {
    // Only what is queued now: a task that posts another leaves it for the next frame, as a
    // worker's result would arrive.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        batch.swap(queue_);
        // The queue is empty after the swap, so this flag is what keeps Idle false until the batch
        // is through.
        running_ = !batch.empty();
    }
    for (auto& task : batch) {
        {
            std::lock_guard lock(mutex_);
            // Stop clears queue_ but cannot reach the batch, so the flag is read again before each
            // task.
            if (stopping_) break;
        }
        if (task) task();
    }
    std::lock_guard lock(mutex_);
    running_ = false;
}

void WorkQueue::Run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            task = std::move(queue_.front());
            queue_.pop_front();
            running_ = true;
        }
        if (task) task();
        engine::RequestWake();  // its result waits for the frame loop
        std::lock_guard lock(mutex_);
        running_ = false;
    }
}

}  // namespace KorvanMobileAds
