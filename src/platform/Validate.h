// Checks of the invariants that the comments state, compiled in only by the
// validation build (-DTOBRIN_VALIDATE=ON, which CI's sanitizer build uses).
// A broken invariant there prints where and aborts; elsewhere the checks
// cost nothing, and the library prints nothing.
#pragma once

#if defined(TOBRIN_VALIDATE)
namespace Karvex {
namespace detail {
[[noreturn]] void validationFailed(const char* what, const char* file, int line);
}  // namespace detail
}  // namespace Karvex
#define TOBRIN_VALIDATE_THAT(condition, what) \
    ((condition) ? static_cast<void>(0) : ::Karvex::detail::validationFailed(what, __FILE__, __LINE__))
#else
#define TOBRIN_VALIDATE_THAT(condition, what) static_cast<void>(0)
#endif
