#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Tobrin/AttitudeMatrix.h"
#include "Tobrin/Optimizable.h"

using Karvex::Tobrin::attitudeMatrix;
using Karvex::Tobrin::kNoYaw;
using Karvex::Tobrin::Optimizable;

namespace {

// Counts its steps and, when asked, switches its own step length as the
// aerodyne model does.
class Counter : public Optimizable {
public:
    explicit Counter(double s) : Optimizable(s) {}
    int steps = 0;
    double switchTo = 0.0;

protected:
    void doSimulate() override {
        ++steps;
        if (switchTo > 0.0) step = switchTo;
    }
};

}  // namespace

TEST(Optimizable, ShortFrameOnlyGrowsTheAccumulator) {
    Counter c(0.02);
    c.simulate(0.005);
    EXPECT_EQ(c.steps, 0);
    EXPECT_DOUBLE_EQ(c.accumulator, 0.005);
}

TEST(Optimizable, RunsWholeStepsAndKeepsTheRemainder) {
    Counter c(0.02);
    c.simulate(0.05);
    EXPECT_EQ(c.steps, 2);
    EXPECT_NEAR(c.accumulator, 0.01, 1e-15);
    EXPECT_LT(c.accumulator, c.step);
}

TEST(Optimizable, AStepThatChangesItsLengthIsChargedAtTheNewLength) {
    Counter c(0.006);
    c.switchTo = 0.02;
    c.simulate(0.03);
    // First step at 0.006 switches to 0.02 and is charged 0.02: 0.01 left, below 0.02.
    EXPECT_EQ(c.steps, 1);
    EXPECT_NEAR(c.accumulator, 0.01, 1e-15);
}

TEST(Optimizable, NonFiniteOrNegativeFrameLeavesTheObjectUnchanged) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -0.5}) {
        Counter c(0.02);
        c.simulate(0.01);
        c.simulate(bad);
        EXPECT_EQ(c.steps, 0) << bad;
        EXPECT_DOUBLE_EQ(c.accumulator, 0.01) << bad;
        c.simulate(0.01);  // and it still runs afterwards
        EXPECT_EQ(c.steps, 1) << bad;
    }
}

TEST(AttitudeMatrix, NoYawIsIdentity) {
    const auto M = attitudeMatrix(kNoYaw, 0.0f, 0.0f);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(M[r][k], r == k ? 1.0f : 0.0f) << r << k;
}

TEST(AttitudeMatrix, YawTurnsTheNoseFromXTowardMinusZ) {
    const float yaw = 0.7f;
    const auto M = attitudeMatrix(yaw, 0.0f, 0.0f);
    const float c = std::cos(yaw), s = std::sin(yaw);
    const float expected[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(M[r][k], expected[r][k], 1e-6f) << r << k;
}

TEST(AttitudeMatrix, TiltRowOneIsTheShaftDirection) {
    const float p = 0.2f, r = -0.3f;
    const auto M = attitudeMatrix(kNoYaw, p, r);
    EXPECT_FLOAT_EQ(M[1][0], -std::sin(p) * std::cos(r));
    EXPECT_FLOAT_EQ(M[1][1], std::cos(p) * std::cos(r));
    EXPECT_FLOAT_EQ(M[1][2], std::sin(r));
    // A rotation: rows orthonormal, right-handed (x cross y = z).
    for (int i = 0; i < 3; ++i) {
        float n = M[i][0] * M[i][0] + M[i][1] * M[i][1] + M[i][2] * M[i][2];
        EXPECT_NEAR(n, 1.0f, 1e-6f);
    }
    EXPECT_NEAR(M[0][1] * M[1][2] - M[0][2] * M[1][1], M[2][0], 1e-6f);
}

TEST(AttitudeMatrix, TiltedShaftIsRowOneBitForBit) {
    // The helicopter takes its thrust direction from tiltedShaft; it must be
    // the very numbers of attitudeMatrix, including the signs of zeros.
    const float special[] = {0.0f, -0.0f, 0.35f, -0.35f, 1.5707964f, 3.1415927f, -2.0f, 1e-30f};
    auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    auto check = [&](float p, float r) {
        const auto M = attitudeMatrix(kNoYaw, p, r);
        const auto s = Karvex::Tobrin::tiltedShaft(p, r);
        EXPECT_TRUE(same(s.x, M[1][0]) && same(s.y, M[1][1]) && same(s.z, M[1][2])) << p << " " << r;
    };
    for (float p : special)
        for (float r : special) check(p, r);
    for (int i = -400; i <= 400; ++i)
        for (int k = -40; k <= 40; ++k) check(0.001f * float(i), 0.00913f * float(k));
}
