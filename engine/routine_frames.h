#pragma once
// Storage for routine frames. Every routine's coroutine frame would otherwise be a heap
// allocation when it starts and a free when it ends; play starts routines all the time (a
// merge, a fly to the hole, a panel's appearance). Freed frames are kept on free lists by
// size (64-byte classes up to 4 KiB) and handed to the next routine of that size. A class
// that runs dry is refilled with a block of frames at once, as many as it has made so far and
// at least kFirstBlock: the first routine of a size makes room for the few more of it that
// run side by side (every element of a panel animates in and out at once), so once the game
// has run each kind of routine once, starting routines allocates nothing. The lists belong to
// the thread (routines run on the frame loop) and keep their frames for the next routine.
//
// Under the address and thread sanitizers frames come straight from the heap, so a frame
// used after its routine ended is still reported.
#include <cstddef>
#include <new>

namespace engine::detail {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEPTAD_ROUTINE_FRAMES_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HEPTAD_ROUTINE_FRAMES_FROM_HEAP 1
#endif
#endif

// Trivially destructible on purpose: no destructor runs at thread exit, so a routine
// destroyed late (by a static's destructor) still finds its free list.
struct RoutineFramePool {
    static constexpr std::size_t kGranule = 64;
    static constexpr std::size_t kClasses = 64;  // frames up to 4 KiB are pooled

    static constexpr std::size_t kFirstBlock = 16;

    struct Node {
        Node* next;
    };
    Node* free[kClasses];
    std::size_t made[kClasses];  // frames of each class made so far

    static std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule; }

    void* Take(std::size_t size) {
        const std::size_t c = ClassOf(size);
        if (c >= kClasses) return ::operator new(size);
        if (!free[c]) Refill(c);
        Node* node = free[c];
        free[c] = node->next;
        return node;
    }

    // One allocation for a block of frames of class c, threaded onto its free list. Blocks
    // are never given back: their frames serve the class's later routines.
    void Refill(std::size_t c) {
        const std::size_t bytes = c * kGranule;
        const std::size_t count = made[c] < kFirstBlock ? kFirstBlock : made[c];
        char* block = static_cast<char*>(::operator new(bytes* count));
        for (std::size_t i = count; i-- > 0;) {
            Node* node = reinterpret_cast<Node*>(block + i * bytes);
            node->next = free[c];
            free[c] = node;
        }
        made[c] += count;
    }

    void Give(void* p, std::size_t size) noexcept {
        const std::size_t c = ClassOf(size);
        if (c >= kClasses) {
            ::operator delete(p);
            return;
        }
        Node* node = static_cast<Node*>(p);
        node->next = free[c];
        free[c] = node;
    }
};

inline thread_local RoutineFramePool t_routineFrames{};

inline void* TakeRoutineFrame(std::size_t size) {
#ifdef HEPTAD_ROUTINE_FRAMES_FROM_HEAP
    return ::operator new(size);
#else
    return t_routineFrames.Take(size);
#endif
}

inline void GiveRoutineFrame(void* p, std::size_t size) noexcept {
#ifdef HEPTAD_ROUTINE_FRAMES_FROM_HEAP
    (void)size;
    ::operator delete(p);
#else
    t_routineFrames.Give(p, size);
#endif
}

}  // namespace engine::detail
