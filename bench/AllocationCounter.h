// Heap allocations made by this process so far. Linking AllocationCounter.cpp
// replaces the global operator new and delete with counting ones; only the
// benchmark and fleet binaries link it, never the library.
#pragma once

#include <cstdint>

namespace TobrinBench {

std::uint64_t allocationCount();

}  // namespace TobrinBench
