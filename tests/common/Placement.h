// Placement helpers shared by the tests, the benchmarks and the example host.
#pragma once

#include <cmath>

#include "Halvek/Elementary.h"
#include "Tobrin/AIAerodyneFM.h"

namespace TobrinTest {

// World height of the body origin at which the main and support wheels,
// struts extended, just touch a level surface at groundHeight in the attitude
// that initHotStart gives.
inline double restingOriginHeight(const Karvex::Tobrin::AIAerodyneInit& r, double groundHeight) {
    const Math::Vector<3, double>& m = r.mainGearPos_l;
    const Math::Vector<3, double>& s = r.supportGearPos_l;
    const double pitch = double(Karvex::Portable::atan(float((m.y - s.y) / (s.x - m.x))));
    return groundHeight - (m.x * Karvex::Portable::sin(pitch) + m.y * Karvex::Portable::cos(pitch));
}

}  // namespace TobrinTest
