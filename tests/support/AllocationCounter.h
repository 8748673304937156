// Heap allocations made by the calling thread so far. Linking
// AllocationCounter.cpp replaces the global operator new and delete with
// counting ones; the benchmarks and the fuzz harness link it, never the
// library or a host. Per thread, so that what another thread allocates (a
// fuzzer's own bookkeeping, say) is not charged to the call being measured.
#pragma once

#include <cstdint>

namespace TobrinTest {

std::uint64_t allocationCount();

}  // namespace TobrinTest
