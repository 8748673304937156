#include "Tobrin/HelicopterFleet.h"

namespace Karvex {
namespace Tobrin {

HelicopterFleet::HelicopterFleet(std::size_t n, const AIHelicopterInit& init) {
    models_.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        models_.emplace_back(init);
    pilots_.resize(n);
}

HelicopterFleet::HelicopterFleet(std::size_t n, const AIHelicopterFM& pattern) {
    models_.assign(n, pattern);
    pilots_.resize(n);
}

void HelicopterFleet::rotorRelativeRPM(double* out) const {
    each([out](std::size_t i, const AIHelicopterFM& h) { out[i] = h.getRotorRelativeRPM(); });
}

}  // namespace Tobrin
}  // namespace Karvex
