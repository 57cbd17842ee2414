/*
 * Replaces the program's global allocation functions so that a request bumps a per-thread counter,
 * and may run a per-thread hook, before memory is handed out. The operator new forms go through
 * NewOrThrow or AlignedNewOrThrow, which count once and then fetch memory through RawMalloc or
 * RawAligned. The C functions, compiled in only with glibc and no sanitizer, count and forward to
 * the __libc_ entry points. The counter, hook and size limit are thread-local variables from the
 * header, so nothing here takes a lock.
 */
#include "tests/support/alloc_counter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEPTAD_ALLOC_COUNTER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// The feature test has its own nested #if because a preprocessor without __has_feature could not
// parse the call beside the defined() check.
#define HEPTAD_ALLOC_COUNTER_SANITIZED 1
#endif
#endif

#if !defined(HEPTAD_ALLOC_COUNTER_SANITIZED) && defined(__GLIBC__)
// __GLIBC__ comes from the C library's headers, so the includes must stay above this test.
#define HEPTAD_ALLOC_COUNTER_C 1
// glibc's own entry points, which its public malloc family forwards to.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
}
#endif

namespace bench_alloc {

bool CountsCAllocations() {
#ifdef HEPTAD_ALLOC_COUNTER_C
    return true;
#else
    return false;
#endif
}

namespace detail {

// Allocations made inside the hook are still counted; t_inHook only keeps them from calling the
// hook again. A hook that allocates once therefore makes one operator new add 2 to t_allocations.
inline void Counted(std::size_t size) {
    ++t_allocations;
    if (t_hook && !t_inHook) {
        t_inHook = true;
        t_hook(size);
        t_inHook = false;
    }
}

// Uncounted allocation, for the operator new forms (so a new is not counted twice).
inline void* RawMalloc(std::size_t size) {
#ifdef HEPTAD_ALLOC_COUNTER_C
    // Zero becomes 1 because malloc(0) may return null, which NewOrThrow would take for exhausted
    // memory.
    return __libc_malloc(size ? size : 1);
#else
    return std::malloc(size ? size : 1);
#endif
}

inline void* RawAligned(std::size_t size, std::size_t alignment) {
    // posix_memalign rejects alignments below the size of a pointer, so with 8-byte pointers a
    // request for 4 is raised to 8.
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
#ifdef HEPTAD_ALLOC_COUNTER_C
    return __libc_memalign(alignment, size ? size : 1);
#else
    void* p = nullptr;
    // Failure is reported by the return code, not through p, so a non-zero code is turned into
    // null for the caller's loop.
    return posix_memalign(&p, alignment, size ? size : 1) == 0 ? p : nullptr;
#endif
}

// Counting happens once, ahead of the loop, so retries after a new handler add nothing. The limit
// is exclusive: with t_refuseAbove at 1000, a request for 1000 bytes is served and one for 1001
// throws without consulting the handler.
inline void* NewOrThrow(std::size_t size) {
    Counted(size);
    if (t_refuseAbove != 0 && size > t_refuseAbove) throw std::bad_alloc();
    for (;;) {
        if (void* p = RawMalloc(size)) return p;
        // Read afresh on each round, since a handler may install another one or remove itself. A
        // handler that returns means "try again"; having none ends the loop with bad_alloc.
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

// Same steps as NewOrThrow, but with RawAligned; keep the two in step.
inline void* AlignedNewOrThrow(std::size_t size, std::align_val_t alignment) {
    Counted(size);
    if (t_refuseAbove != 0 && size > t_refuseAbove) throw std::bad_alloc();
    for (;;) {
        if (void* p = RawAligned(size, static_cast<std::size_t>(alignment))) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace detail
}  // namespace bench_alloc

// The replacements pair malloc with free themselves; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#ifdef HEPTAD_ALLOC_COUNTER_C
#include <cerrno>
extern "C" {
// The C functions count the request before trying it, so a failed call counts too. They ignore
// t_refuseAbove, which limits operator new alone.
void* malloc(std::size_t size) {
    bench_alloc::detail::Counted(size);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    bench_alloc::detail::Counted(count * size);
    return __libc_calloc(count, size);
}
// Each call counts as one allocation of the full new size, even if the block shrinks or stays in
// place: growing 100 bytes to 120 reports 120.
void* realloc(void* p, std::size_t size) {
    bench_alloc::detail::Counted(size);
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    bench_alloc::detail::Counted(size);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    bench_alloc::detail::Counted(size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    // A power of two shares no bits with the number below it: 16 & 15 is 0 and passes, 24 & 23 is
    // 16 and is refused. A refused call is not counted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    bench_alloc::detail::Counted(size);
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t size) {
    bench_alloc::detail::Counted(size);
    return __libc_valloc(size);
}
void* pvalloc(std::size_t size) {
    bench_alloc::detail::Counted(size);
    return __libc_pvalloc(size);
}
}
#endif

void* operator new(std::size_t size) { return bench_alloc::detail::NewOrThrow(size); }
void* operator new[](std::size_t size) { return bench_alloc::detail::NewOrThrow(size); }
// Built on the throwing form so that counting, the limit and the new handler behave alike;
// whatever is thrown becomes null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return bench_alloc::detail::NewOrThrow(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return bench_alloc::detail::NewOrThrow(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return bench_alloc::detail::AlignedNewOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return bench_alloc::detail::AlignedNewOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return bench_alloc::detail::AlignedNewOrThrow(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return bench_alloc::detail::AlignedNewOrThrow(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
// The memory behind each operator new comes from the malloc family, aligned blocks included, so
// free can release it and the size and alignment arguments go unused. Deleting null does nothing.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
