// OD_TESTS_UNDER_SANITIZER is 1 in a build under AddressSanitizer, 0 otherwise. GCC says
// so through __SANITIZE_ADDRESS__, clang (before 15) only through __has_feature: a test
// that checks the one macro alone runs its optimised-build inputs under clang's
// sanitizers, many times slower.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define OD_TESTS_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OD_TESTS_UNDER_SANITIZER 1
#endif
#endif
#ifndef OD_TESTS_UNDER_SANITIZER
#define OD_TESTS_UNDER_SANITIZER 0
#endif
