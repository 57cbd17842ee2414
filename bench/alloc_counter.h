#pragma once
// Counts heap allocations made by this program, so a benchmark can report how many a
// measured loop made (the goal for the frame paths is zero).
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench_alloc {
inline std::atomic<std::size_t> g_allocations{0};
inline std::size_t Count() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace bench_alloc

// The replacements pair malloc with free themselves; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Defined in the one translation unit of each benchmark program that includes this header.
void* operator new(std::size_t size) {
    bench_alloc::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
