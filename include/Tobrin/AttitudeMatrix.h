// Orientation matrix from yaw, pitch and roll, in single precision.
//
// Rows are the body axes x, y, z in world axes (the layout of
// DynamicBody::getOrientation). Yaw turns about world up (positive carries the
// nose from +x toward -z), then pitch raises the nose, then roll turns about
// body x. Row 0 is (cos p cos y, sin p, -cos p sin y).
//
// The yaw is first reduced as 2pi - yaw in single precision; passing
// kNoYaw (2pi rounded to float) therefore gives exactly no yaw.
#pragma once

#include <cmath>

#include "Halvek/Elementary.h"
#include "Math/Matrix.h"
#include "Tobrin/Export.h"

namespace Karvex {
namespace Tobrin {

constexpr float kNoYaw = 6.2831855f;

TOBRIN_API Math::Matrix<3, float> attitudeMatrix(float yaw, float pitch, float roll);

// Row 1 of attitudeMatrix(kNoYaw, pitch, roll), the direction of a tilted
// rotor shaft, to the last bit: with no yaw the reduced angle is exactly 0,
// its sine +0 and its cosine 1, so the same single-precision sums come out
// without the yaw's trigonometry and the two rows nobody reads.
inline Math::Vector<3, float> tiltedShaft(float pitch, float roll) {
    const float s1 = 0.0f, c1 = 1.0f;
    const float s2 = Portable::sin(pitch), c2 = Portable::cos(pitch);
    const float s3 = Portable::sin(roll), c3 = Portable::cos(roll);
    return Math::Vector<3, float>(-(s3 * s1) - s2 * c1 * c3, c3 * c2, s3 * c1 - s2 * s1 * c3);
}

}  // namespace Tobrin
}  // namespace Karvex
