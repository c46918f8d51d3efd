// Attributes for the hot paths, and an assertion that exists only in Debug builds.
#pragma once
#include <cassert>

#define ALWAYS_INLINE inline __attribute__((always_inline))
#define NOINLINE __attribute__((noinline))
#define PH_LIKELY(x) __builtin_expect(!!(x), 1)
#define PH_UNLIKELY(x) __builtin_expect(!!(x), 0)

#ifdef NDEBUG
#define PH_DEBUG_ASSERT(cond) ((void)0)
#else
#define PH_DEBUG_ASSERT(cond) assert(cond)
#endif
