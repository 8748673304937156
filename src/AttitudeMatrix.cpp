#include "Tobrin/AttitudeMatrix.h"

#include <cmath>

#include "Halvek/Elementary.h"

namespace Karvex {
namespace Tobrin {

Math::Matrix<3, float> attitudeMatrix(float yaw, float pitch, float roll) {
    const float y = kNoYaw - yaw;
    const float s1 = Portable::sin(y), c1 = Portable::cos(y);
    const float s2 = Portable::sin(pitch), c2 = Portable::cos(pitch);
    const float s3 = Portable::sin(roll), c3 = Portable::cos(roll);
    Math::Matrix<3, float> M;
    M.m[0][0] = c2 * c1;
    M.m[0][1] = s2;
    M.m[0][2] = c2 * s1;
    M.m[1][0] = -(s3 * s1) - s2 * c1 * c3;
    M.m[1][1] = c3 * c2;
    M.m[1][2] = s3 * c1 - s2 * s1 * c3;
    M.m[2][0] = s2 * c1 * s3 - c3 * s1;
    M.m[2][1] = -(s3 * c2);
    M.m[2][2] = s2 * s1 * s3 + c3 * c1;
    return M;
}

}  // namespace Tobrin
}  // namespace Karvex
