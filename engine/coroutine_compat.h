#pragma once
// The compilers we build with disagree on where coroutines live: g++ and recent libc++ have
// <coroutine>, the web toolchain's libc++ only <experimental/coroutine>. Everything in the
// engine spells them engine::coro::...
#if __has_include(<coroutine>) && !defined(__EMSCRIPTEN__)
#include <coroutine>
namespace engine::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace engine::coro
#else
#include <experimental/coroutine>
namespace engine::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace engine::coro
#endif
