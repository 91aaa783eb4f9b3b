#pragma once

// Which sanitizer this code is built with: each changes a few things the runner may rely on
// elsewhere (how signals reach a thread, what happens to alternate stacks), and the tests'
// patience. GCC says so by a macro, clang by a feature test.

#if defined(__has_feature)
#define TARV_HAS_FEATURE(feature) __has_feature(feature)
#else
#define TARV_HAS_FEATURE(feature) 0
#endif

namespace runner {

#if defined(__SANITIZE_ADDRESS__) || TARV_HAS_FEATURE(address_sanitizer)
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif

#if defined(__SANITIZE_THREAD__) || TARV_HAS_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitized = true;
#else
inline constexpr bool kThreadSanitized = false;
#endif

}  // namespace runner

#undef TARV_HAS_FEATURE
