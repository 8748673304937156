#include "platform/Validate.h"

#if defined(TOBRIN_VALIDATE)
#include <cstdio>
#include <cstdlib>

namespace Karvex {
namespace detail {

void validationFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

}  // namespace detail
}  // namespace Karvex
#endif
