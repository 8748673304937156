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

#include "Math/Matrix.h"
#include "Tobrin/Export.h"

namespace Karvex {
namespace Tobrin {

constexpr float kNoYaw = 6.2831855f;

TOBRIN_API Math::Matrix<3, float> attitudeMatrix(float yaw, float pitch, float roll);

}  // namespace Tobrin
}  // namespace Karvex
