// Flow angles of a body-axes vector (x forward, y up, z right).
#pragma once

#include "Halvek/Export.h"
#include "Math/Vector.h"

namespace Karvex {

// Angle of attack atan2(-v.y, v.x) (air from below is positive) and sideslip
// asin(v.z / |v|) (motion toward +z is positive), rad. A zero or NaN vector gives 0, 0.
HALVEK_API void calcAnglesOfAttackAndSlipByVector3D(Math::Vector<3, double> v, double* angleOfAttack,
                                                    double* angleOfSlip);

// Azimuth atan2(-v.y, v.z) of the vector about the body x axis and its total
// angle acos(v.x / |v|) to the body x axis, rad. A zero or NaN vector gives
// 0, 0.
HALVEK_API void calcSolidAzimuthAndSolidAngleOfAttackByVector3D(Math::Vector<3, double> v, double* azimuth,
                                                                double* solidAngle);

// The total angle alone, the same number as the function above gives, for a
// caller with no use for the azimuth (it saves the atan2).
HALVEK_API double calcSolidAngleOfAttackByVector3D(Math::Vector<3, double> v);

}  // namespace Karvex
