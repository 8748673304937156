// Small deterministic random-number generator of the base library
// (xorshift64*). Each gear post carries one; copies continue the same sequence.
#pragma once

#include <cstdint>

namespace Karvex {

namespace Tobrin {
namespace detail {
struct Kernel;
}
}  // namespace Tobrin

class Randomizer {
    friend struct Tobrin::detail::Kernel;  // the library's own code: snapshots carry the sequence

public:
    Randomizer() = default;
    explicit Randomizer(std::uint64_t seed) : state_(seed ? seed : kDefaultSeed) {}

    std::uint64_t nextU64() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 2685821657736338717ULL;
    }
    // Uniform in [0, 1).
    double nextDouble() { return double(nextU64() >> 11) * (1.0 / 9007199254740992.0); }

private:
    static constexpr std::uint64_t kDefaultSeed = 0x9E3779B97F4A7C15ULL;
    std::uint64_t state_ = kDefaultSeed;
};

}  // namespace Karvex
