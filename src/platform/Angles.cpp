#include "Halvek/Angles.h"

#include <algorithm>
#include <cmath>

#include "Halvek/Elementary.h"

namespace Karvex {

void calcAnglesOfAttackAndSlipByVector3D(Math::Vector<3, double> v, double* angleOfAttack, double* angleOfSlip) {
    const double len = Math::length(v);
    if (!(len > 0.0)) {
        *angleOfAttack = 0.0;
        *angleOfSlip = 0.0;
        return;
    }
    *angleOfAttack = Portable::atan2(-v.y, v.x);
    // Clamp against rounding just past +-1, which asin would turn into NaN.
    *angleOfSlip = Portable::asin(std::max(-1.0, std::min(1.0, v.z / len)));
}

void calcSolidAzimuthAndSolidAngleOfAttackByVector3D(Math::Vector<3, double> v, double* azimuth, double* solidAngle) {
    const double len = Math::length(v);
    if (!(len > 0.0)) {
        *azimuth = 0.0;
        *solidAngle = 0.0;
        return;
    }
    *azimuth = Portable::atan2(-v.y, v.z);
    *solidAngle = calcSolidAngleOfAttackByVector3D(v);
}

double calcSolidAngleOfAttackByVector3D(Math::Vector<3, double> v) {
    const double len = Math::length(v);
    if (!(len > 0.0))
        return 0.0;
    return Portable::acos(std::max(-1.0, std::min(1.0, v.x / len)));
}

}  // namespace Karvex
