#pragma once
// Counts heap allocations made on the calling thread, so a benchmark or a test can tell how
// many a measured piece of code made; the goal for the frame paths is zero.
//
// Every allocation function counts: each form of operator new (plain, array, nothrow,
// aligned) and, where glibc lets a program interpose them, malloc, calloc, realloc,
// aligned_alloc, posix_memalign, memalign, valloc and pvalloc (C libraries and the C++
// library's own helpers allocate through those). Under the address and thread sanitizers the
// C functions belong to the sanitizer runtime, so only operator new counts there:
// `CountsCAllocations()` says which.
//
// The replacements are in alloc_counter.cpp: a program that includes this header links the
// heptad_alloc_counter library (its objects go into the program, so the replacements are
// always the ones used).
#include <cstddef>

namespace bench_alloc {

// Only the calling thread's allocations count: the measured loops run on the frame loop, and
// the service layer's worker threads (the ad network, downloads) allocate on their own time.
inline thread_local std::size_t t_allocations = 0;
inline std::size_t Count() { return t_allocations; }

// Called with the size of every counted allocation on this thread while set (a benchmark
// prints where its allocations come from). Allocations the hook itself makes do not recurse.
using Hook = void (*)(std::size_t size);
inline thread_local Hook t_hook = nullptr;
inline thread_local bool t_inHook = false;

// While not 0, an operator new on this thread asking for more bytes than this throws
// std::bad_alloc instead of being served (after the count and the hook have seen it): a test
// of hostile input sees a faulty request without the machine handing over gigabytes.
inline thread_local std::size_t t_refuseAbove = 0;

bool CountsCAllocations();

}  // namespace bench_alloc
