#pragma once
// Counts heap allocations made on the calling thread, so a benchmark can report how many a
// measured loop made (the goal for the frame paths is zero).
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench_alloc {
// Only the calling thread's allocations count: the measured loops run on the frame loop, and
// the service layer's worker threads (the ad network, downloads) allocate on their own time.
inline thread_local std::size_t t_allocations = 0;
inline std::size_t Count() { return t_allocations; }
}  // namespace bench_alloc

// The replacements pair malloc with free themselves; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Defined in the one translation unit of each benchmark program that includes this header.
void* operator new(std::size_t size) {
    ++bench_alloc::t_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
