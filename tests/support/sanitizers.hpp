#pragma once

// Which sanitizer this build runs under, whichever compiler built it: GCC
// names it with __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang only
// through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KELDMARK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELDMARK_TEST_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define KELDMARK_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KELDMARK_TEST_TSAN 1
#endif
#endif
