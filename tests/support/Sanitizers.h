// Whether this build runs under a sanitizer. Their runtimes need resources of the process for
// themselves (terabytes of address space for shadow memory; a pipe to probe memory when the
// undefined behaviour checks look at an object's type), so tests that take all of a resource away
// cannot run under them.
#pragma once

namespace zvk::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace zvk::test
