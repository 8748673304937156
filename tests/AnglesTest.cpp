#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "Halvek/Angles.h"

using Karvex::calcAnglesOfAttackAndSlipByVector3D;
using Karvex::calcSolidAngleOfAttackByVector3D;
using Karvex::calcSolidAzimuthAndSolidAngleOfAttackByVector3D;
using Vec = Math::Vector<3, double>;

namespace {
constexpr double kPi = 3.14159265358979323846;

// Difference of two directions; pi and -pi are the same one (straight back
// comes out as either, by the sign of a zero component).
double angleBetween(double a, double b) { return std::remainder(a - b, 2.0 * kPi); }
}  // namespace

// The vector is the body's motion through the air, body axes (x forward, y up, z right).
struct AngleCase {
    const char* name;
    Vec v;
    double alpha, beta;         // angle of attack, sideslip, rad
    double azimuth, solidAngle;  // about body x, total angle to body x, rad
};

void PrintTo(const AngleCase& c, std::ostream* os) { *os << c.name; }

class Angles : public ::testing::TestWithParam<AngleCase> {};

TEST_P(Angles, MatchHandValues) {
    const AngleCase& c = GetParam();
    for (double scale : {1.0, 1e-150, 1e150}) {
        double alpha = 99.0, beta = 99.0, azimuth = 99.0, solid = 99.0;
        calcAnglesOfAttackAndSlipByVector3D(c.v * scale, &alpha, &beta);
        calcSolidAzimuthAndSolidAngleOfAttackByVector3D(c.v * scale, &azimuth, &solid);
        EXPECT_NEAR(angleBetween(alpha, c.alpha), 0.0, 1e-9) << "alpha " << alpha << ", scale " << scale;
        EXPECT_NEAR(beta, c.beta, 1e-9) << "scale " << scale;
        EXPECT_NEAR(angleBetween(azimuth, c.azimuth), 0.0, 1e-9) << "azimuth " << azimuth << ", scale " << scale;
        EXPECT_NEAR(solid, c.solidAngle, 1e-9) << "scale " << scale;
        EXPECT_NEAR(calcSolidAngleOfAttackByVector3D(c.v * scale), c.solidAngle, 1e-9) << "alone, scale " << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Angles,
    ::testing::Values(
        AngleCase{"StraightAhead", Vec(10.0, 0.0, 0.0), 0.0, 0.0, 0.0, 0.0},
        // Sinking through the air: it meets the wing from below, a positive angle of attack.
        AngleCase{"Sinking", Vec(10.0, -1.0, 0.0), 0.0996686525, 0.0, kPi / 2.0, 0.0996686525},
        AngleCase{"Climbing", Vec(10.0, 1.0, 0.0), -0.0996686525, 0.0, -kPi / 2.0, 0.0996686525},
        AngleCase{"DriftingRight", Vec(10.0, 0.0, 2.0), 0.0, 0.1973955598, 0.0, 0.1973955598},
        AngleCase{"DriftingLeft", Vec(10.0, 0.0, -2.0), 0.0, -0.1973955598, kPi, 0.1973955598},
        AngleCase{"BackwardAndDown", Vec(-5.0, -5.0, 0.0), 3.0 * kPi / 4.0, 0.0, kPi / 2.0, 3.0 * kPi / 4.0},
        AngleCase{"SidewaysAndDown", Vec(0.0, -3.0, 4.0), kPi / 2.0, 0.9272952180, 0.6435011088, kPi / 2.0},
        AngleCase{"Diagonal", Vec(1.0, 1.0, 1.0), -kPi / 4.0, 0.6154797087, -kPi / 4.0, 0.9553166181},
        AngleCase{"StraightBack", Vec(-3.0, 0.0, 0.0), kPi, 0.0, 0.0, kPi}),
    [](const ::testing::TestParamInfo<AngleCase>& i) { return i.param.name; });

TEST(AnglesDegenerate, ZeroOrNaNVectorGivesZeros) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Vec& v : {Vec(), Vec(-0.0, 0.0, -0.0), Vec(nan, 1.0, 0.0)}) {
        double alpha = nan, beta = nan, azimuth = nan, solid = nan;
        calcAnglesOfAttackAndSlipByVector3D(v, &alpha, &beta);
        calcSolidAzimuthAndSolidAngleOfAttackByVector3D(v, &azimuth, &solid);
        EXPECT_EQ(alpha, 0.0);
        EXPECT_EQ(beta, 0.0);
        EXPECT_EQ(azimuth, 0.0);
        EXPECT_EQ(solid, 0.0);
        EXPECT_EQ(calcSolidAngleOfAttackByVector3D(v), 0.0);
    }
}

TEST(AnglesDegenerate, PureSideMotionStaysInRange) {
    // |v.z| / |v| can round just past 1; the sideslip must stay at +-pi/2.
    for (double z : {1.0, -1.0, 0.1, 3e7}) {
        double alpha = 0.0, beta = 0.0;
        calcAnglesOfAttackAndSlipByVector3D(Vec(0.0, 0.0, z), &alpha, &beta);
        EXPECT_FALSE(std::isnan(beta));
        EXPECT_DOUBLE_EQ(std::fabs(beta), kPi / 2.0);
    }
}
