// Whether this test program runs under AddressSanitizer, whose leak checker only such a
// build has, or under ThreadSanitizer, which ends a forked child of a multi-threaded
// parent as soon as the child starts a thread. g++ announces them with
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang through __has_feature.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define DIDU_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DIDU_TEST_THREAD_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#define DIDU_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DIDU_TEST_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef DIDU_TEST_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace didu::test_support {

inline constexpr bool kAddressSanitizer =
#ifdef DIDU_TEST_ADDRESS_SANITIZER
    true;
#else
    false;
#endif

inline constexpr bool kThreadSanitizer =
#ifdef DIDU_TEST_THREAD_SANITIZER
    true;
#else
    false;
#endif

// Runs the leak checker now, reporting what it finds on standard error; answers whether it
// found any. Always false where there is no leak checker.
inline bool FoundLeaks() {
#ifdef DIDU_TEST_ADDRESS_SANITIZER
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

}  // namespace didu::test_support
