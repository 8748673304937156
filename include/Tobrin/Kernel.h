// The models' behaviour lives in the library's sources as named stages of
// one struct, detail::Kernel, the one friend of each model class (its stages,
// and Kernel::State for snapshots); a class's header is its shell (its
// members in their fixed order, its virtual slots, one-line docs). Hosts
// never use the kernel.
#pragma once

namespace Karvex {
namespace Tobrin {
namespace detail {
struct Kernel;
}  // namespace detail
}  // namespace Tobrin
}  // namespace Karvex
