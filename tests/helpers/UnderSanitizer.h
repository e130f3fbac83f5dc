#pragma once

// Which sanitizer the including unit is compiled with, as 0 or 1: GCC says so with
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang with __has_feature.

#if defined(__SANITIZE_ADDRESS__)
 #define TAVREL_UNDER_ASAN 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define TAVREL_UNDER_ASAN 1
 #endif
#endif
#ifndef TAVREL_UNDER_ASAN
 #define TAVREL_UNDER_ASAN 0
#endif

#if defined(__SANITIZE_THREAD__)
 #define TAVREL_UNDER_TSAN 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define TAVREL_UNDER_TSAN 1
 #endif
#endif
#ifndef TAVREL_UNDER_TSAN
 #define TAVREL_UNDER_TSAN 0
#endif
