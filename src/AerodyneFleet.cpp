#include "Tobrin/AerodyneFleet.h"

namespace Karvex {
namespace Tobrin {

AerodyneFleet::AerodyneFleet(std::size_t n, const AIAerodyneInit& init, double step) {
    models_.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        models_.emplace_back(init, step);
    pilots_.resize(n);
}

AerodyneFleet::AerodyneFleet(std::size_t n, const AIAerodyneFM& pattern) {
    models_.assign(n, pattern);
    pilots_.resize(n);
}

}  // namespace Tobrin
}  // namespace Karvex
