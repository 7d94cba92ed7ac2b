// How long a test waits for something that comes in its own time (a process, a server, a window,
// a file another process writes). Such a wait ends as soon as its condition holds, so a generous
// bound costs nothing in a passing run; it only has to outlast a loaded machine and a sanitizer
// build, which runs the same code several times slower.
//
//   ASSERT_TRUE(server.WaitForRequests(1, "GET", "/p.bin", Patience(10s)));
//
// Not for bounds a test asserts on the other side (that nothing came within a time): those stay
// as they are, since a slower machine only makes them pass more easily.
#pragma once

#include <chrono>

#if defined(__SANITIZE_THREAD__)
#define NUV_PATIENCE_SCALE 6
#elif defined(__SANITIZE_ADDRESS__)
#define NUV_PATIENCE_SCALE 3
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NUV_PATIENCE_SCALE 6
#elif __has_feature(address_sanitizer)
#define NUV_PATIENCE_SCALE 3
#endif
#endif
#ifndef NUV_PATIENCE_SCALE
#define NUV_PATIENCE_SCALE 1
#endif

// How many times slower this build runs than a plain one, roughly: 1, 3 (AddressSanitizer) or 6
// (ThreadSanitizer).
inline constexpr int kPatienceScale = NUV_PATIENCE_SCALE;
#undef NUV_PATIENCE_SCALE

// The bound for a wait that takes `plain` on a plain build.
template <class Rep, class Period>
constexpr std::chrono::duration<Rep, Period> Patience(std::chrono::duration<Rep, Period> plain) {
  return plain * kPatienceScale;
}
