// Placement helpers shared by the tests, the benchmarks and the example host.
#pragma once

#include <cmath>

#include "Tobrin/AIAerodyneFM.h"

namespace TobrinTest {

// World height of the body origin at which the main and support wheels,
// struts extended, just touch a level surface at groundHeight in the attitude
// that initHotStart gives.
inline double restingOriginHeight(const Karvex::Tobrin::AIAerodyneInit& r, double groundHeight) {
    const Math::Vector<3, double>& m = r.mainGearPos_l;
    const Math::Vector<3, double>& s = r.supportGearPos_l;
    const double pitch = double(std::atan(float((m.y - s.y) / (s.x - m.x))));
    return groundHeight - (m.x * std::sin(pitch) + m.y * std::cos(pitch));
}

}  // namespace TobrinTest
