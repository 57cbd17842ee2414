#pragma once
// Storage for routine frames. Every routine's coroutine frame would otherwise be a heap
// allocation when it starts and a free when it ends; play starts routines all the time (a
// merge, a fly to the hole, a panel's appearance). Freed frames are kept on free lists by
// size (64-byte classes up to 4 KiB) and handed to the next routine of that size, so once the
// game has run each kind of routine once, starting routines allocates nothing. The lists
// belong to the thread (routines run on the frame loop) and keep at most the peak number of
// frames that were alive at once.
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

    struct Node {
        Node* next;
    };
    Node* free[kClasses];

    static std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule; }

    void* Take(std::size_t size) {
        const std::size_t c = ClassOf(size);
        if (c >= kClasses) return ::operator new(size);
        if (Node* node = free[c]) {
            free[c] = node->next;
            return node;
        }
        return ::operator new(c* kGranule);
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
