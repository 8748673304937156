#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "Halvek/DynamicBody.h"
#include "Tobrin/AttitudeMatrix.h"

using Karvex::DynamicBody;
using Karvex::DynamicState;
using Vec = Math::Vector<3, double>;

namespace {

constexpr double kG = 9.81;
constexpr double kPi = 3.14159265358979323846;

void expectVecNear(const Vec& a, const Vec& b, double tol, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what << " x";
    EXPECT_NEAR(a.y, b.y, tol) << what << " y";
    EXPECT_NEAR(a.z, b.z, tol) << what << " z";
}

// One integration per call, as the aircraft models drive their body.
void run(DynamicBody& b, int steps) {
    for (int i = 0; i < steps; ++i) b.simulate(b.step);
}

Vec hadamard(const Vec& a, const Vec& b) { return Vec(a.x * b.x, a.y * b.y, a.z * b.z); }

Vec worldAngularMomentum(const DynamicBody& b) {
    return b.toWorld(hadamard(b.getMomentOfInertia(), b.getRotateSpeed_l()));
}

double rotationalEnergy(const DynamicBody& b) {
    const Vec w = b.getRotateSpeed_l();
    return 0.5 * Math::dot(w, hadamard(b.getMomentOfInertia(), w));
}

DynamicState stateWith(float yaw, float pitch, float roll) {
    DynamicState s;
    s.yaw = yaw;
    s.pitch = pitch;
    s.roll = roll;
    return s;
}

}  // namespace

// ---- translation

TEST(DynamicBody, FreeFallFollowsSemiImplicitEuler) {
    const double dt = 0.01, m = 5.0;
    const float yaw = 0.3f, pitch = 0.2f, roll = -0.4f;
    DynamicBody b(dt);
    DynamicState s = stateWith(yaw, pitch, roll);
    s.position = Vec(10.0, 500.0, -20.0);
    s.mass = m;
    s.momentOfInertia = Vec(1.0, 2.0, 3.0);
    s.massCenter = Vec(0.5, -0.2, 0.1);  // off the origin: the origin must fall with it
    b.init(s);
    b.addForce_w(Vec(0.0, -kG * m, 0.0));  // the sums hold until reset, so gravity acts in every step

    const int n = 100;
    run(b, n);
    const double t = n * dt;
    expectVecNear(b.position_w, Vec(10.0, 500.0 - kG * dt * dt * n * (n + 1) / 2.0, -20.0), 1e-9, "position");
    expectVecNear(b.velocity_w, Vec(0.0, -kG * t, 0.0), 1e-10, "velocity");
    expectVecNear(b.rotateSpeed_w, Vec(), 0.0, "rotation");

    // g downward, seen from the body: world down has the body components
    // (-sin p, -cos p cos r, cos p sin r).
    const double sp = std::sin(double(pitch)), cp = std::cos(double(pitch));
    const double sr = std::sin(double(roll)), cr = std::cos(double(roll));
    expectVecNear(b.getAcceleration_l(), Vec(-kG * sp, -kG * cp * cr, kG * cp * sr), 1e-12, "acceleration");
    const DynamicState after = b.getDynamicState();
    EXPECT_FLOAT_EQ(after.yaw, yaw);
    EXPECT_FLOAT_EQ(after.pitch, pitch);
    EXPECT_FLOAT_EQ(after.roll, roll);
}

TEST(DynamicBody, ForceOffTheMassCentreGivesMomentOverInertiaAndForceOverMass) {
    const double dt = 0.01, m = 2.0;
    DynamicBody b(dt);
    DynamicState s;
    s.mass = m;
    s.momentOfInertia = Vec(1.0, 2.0, 4.0);
    s.massCenter = Vec(0.5, 0.0, 0.0);
    b.init(s);
    // 10 N up, 2 m ahead of the mass centre: 20 N m nose up about body z.
    b.addForce_l(Vec(0.0, 10.0, 0.0), Vec(2.5, 0.0, 0.0));
    expectVecNear(b.getForceSum_w(), Vec(0.0, 10.0, 0.0), 0.0, "force sum");
    expectVecNear(b.getMomentSum_l(), Vec(0.0, 0.0, 20.0), 0.0, "moment sum");

    run(b, 1);
    expectVecNear(b.getRotateSpeed_l(), Vec(0.0, 0.0, 20.0 / 4.0 * dt), 1e-15, "rate after one step");
    expectVecNear(b.toWorld(b.getAcceleration_l()), Vec(0.0, 10.0 / m, 0.0), 1e-12, "acceleration");
    // The mass centre, not the origin, carries the F/m motion.
    expectVecNear(b.toWorld(b.calcSpeedInPoint_l(b.massCenter_l)), Vec(0.0, 10.0 / m * dt, 0.0), 1e-12,
                  "mass-centre velocity");

    // The moment stays in body axes and about a principal axis, so the rate
    // grows linearly and the pitch by the semi-implicit sum.
    const int n = 50;
    run(b, n - 1);
    EXPECT_NEAR(b.getRotateSpeed_l().z, 5.0 * n * dt, 1e-12);
    EXPECT_NEAR(b.getDynamicState().pitch, 5.0 * dt * dt * n * (n + 1) / 2.0, 1e-6);

    b.resetForce();
    b.resetMoment();
    expectVecNear(b.getForceSum_w(), Vec(), 0.0, "force after reset");
    expectVecNear(b.getMomentSum_l(), Vec(), 0.0, "moment after reset");
    const double rate = b.getRotateSpeed_l().z;
    run(b, 1);
    expectVecNear(b.getAcceleration_l(), Vec(), 0.0, "acceleration after reset");
    EXPECT_NEAR(b.getRotateSpeed_l().z, rate, 1e-14);
}

TEST(DynamicBody, LastSumsAreWhatTheLastStepIntegrated) {
    DynamicBody b(0.01);
    DynamicState s;
    s.mass = 2.0;
    s.massCenter = Vec(0.5, 0.0, 0.0);
    b.init(s);
    expectVecNear(b.getLastForce_w(), Vec(), 0.0, "force before any step");
    // 10 N up 2 m ahead of the mass centre: 20 N m about body z.
    b.addForce_l(Vec(0.0, 10.0, 0.0), Vec(2.5, 0.0, 0.0));
    b.addForce_w(Vec(0.0, -2.0 * kG, 0.0));
    run(b, 1);
    b.resetForce();
    b.resetMoment();
    // The owner has cleared the sums; the last step's stay readable, and they
    // are what moved the body: F = m a.
    expectVecNear(b.getLastForce_w(), Vec(0.0, 10.0 - 2.0 * kG, 0.0), 1e-12, "last force");
    expectVecNear(b.getLastMoment_l(), Vec(0.0, 0.0, 20.0), 0.0, "last moment");
    expectVecNear(b.toWorld(b.getAcceleration_l()) * 2.0, b.getLastForce_w(), 1e-12, "F = m a");
    // A copy and a new state keep them; the next step replaces them.
    DynamicBody c(b);
    c.init(s);
    expectVecNear(c.getLastMoment_l(), Vec(0.0, 0.0, 20.0), 0.0, "kept");
    // So does the acceleration, as it read before, when the new state turns the body.
    DynamicBody d(b);
    d.init(stateWith(0.7f, -0.3f, 1.1f));
    expectVecNear(d.getAcceleration_l(), b.getAcceleration_l(), 0.0, "acceleration kept by a turning init");
    run(c, 1);
    expectVecNear(c.getLastForce_w(), Vec(), 0.0, "force after an empty step");
    expectVecNear(c.getLastMoment_l(), Vec(), 0.0, "moment after an empty step");
}

// ---- rotation

struct TorqueFreeCase {
    const char* name;
    Vec rate_l;  // initial body rate, rad/s
};

void PrintTo(const TorqueFreeCase& c, std::ostream* os) { *os << c.name; }

class DynamicBodyTorqueFree : public ::testing::TestWithParam<TorqueFreeCase> {};

// I = (1, 2, 3); two minutes of flight at the ground step.
TEST_P(DynamicBodyTorqueFree, KeepsWorldAngularMomentumAndEnergy) {
    const double dt = 0.006;
    DynamicBody b(dt);
    DynamicState s = stateWith(0.7f, -0.3f, 1.1f);
    s.momentOfInertia = Vec(1.0, 2.0, 3.0);
    s.massCenter = Vec(0.3, -0.1, 0.2);
    b.init(s);
    b.rotateSpeed_w = b.toWorld(GetParam().rate_l);

    const Vec L0 = worldAngularMomentum(b);
    const double E0 = rotationalEnergy(b);
    double worstL = 0.0, worstE = 0.0, lowestIntermediateRate = b.getRotateSpeed_l().y;
    for (int i = 0; i < 20000; ++i) {
        run(b, 1);
        worstL = std::fmax(worstL, Math::length(worldAngularMomentum(b) - L0) / Math::length(L0));
        worstE = std::fmax(worstE, std::fabs(rotationalEnergy(b) / E0 - 1.0));
        lowestIntermediateRate = std::fmin(lowestIntermediateRate, b.getRotateSpeed_l().y);
    }
    EXPECT_LT(worstL, 1e-10);
    EXPECT_LT(worstE, 1e-4);
    if (GetParam().rate_l.y > 1.0 && std::fabs(GetParam().rate_l.x) < 0.1) {
        // A spin about the intermediate axis is unstable: the body tumbles
        // over and spins the other way round, which only the gyroscopic
        // term produces.
        EXPECT_LT(lowestIntermediateRate, -0.9 * GetParam().rate_l.y);
    }
}

INSTANTIATE_TEST_SUITE_P(AsymmetricBody, DynamicBodyTorqueFree,
                         ::testing::Values(TorqueFreeCase{"NearIntermediateAxis", Vec(0.01, 2.0, 0.01)},
                                           TorqueFreeCase{"GeneralAxis", Vec(1.0, 1.0, 1.0)},
                                           TorqueFreeCase{"NearMajorAxis", Vec(0.3, -0.2, 1.0)},
                                           TorqueFreeCase{"FastTumble", Vec(0.5, 3.0, -0.2)}),
                         [](const ::testing::TestParamInfo<TorqueFreeCase>& i) { return i.param.name; });

TEST(DynamicBody, SymmetricTopRateCirclesTheFigureAxis) {
    // Figure axis y with C = 1, A = 2 about x and z. Torque-free, the
    // transverse rate turns in body axes at Omega = (C - A) w_y / A:
    // w_x = r sin(Omega t), w_z = r cos(Omega t), and w_y stays.
    const double dt = 0.006, A = 2.0, C = 1.0, wy = 3.0, r = 0.5;
    DynamicBody b(dt);
    DynamicState s = stateWith(-0.4f, 0.25f, 0.6f);
    s.momentOfInertia = Vec(A, C, A);
    b.init(s);
    b.rotateSpeed_w = b.toWorld(Vec(0.0, wy, r));

    const double omega = (C - A) * wy / A;
    const int n = 500;
    run(b, n);
    const double t = n * dt;
    expectVecNear(b.getRotateSpeed_l(), Vec(r * std::sin(omega * t), wy, r * std::cos(omega * t)), 1e-4,
                  "body rate");
}

TEST(DynamicBody, SpinAboutTheMassCentreCarriesTheOriginOnACircle) {
    // Mass centre 1 m ahead of the origin, spinning about world up with the
    // mass centre at rest: the origin circles it at radius 1.
    const double dt = 0.006, w = 2.0;
    DynamicBody b(dt);
    DynamicState s;
    s.massCenter = Vec(1.0, 0.0, 0.0);
    s.momentOfInertia = Vec(3.0, 5.0, 4.0);
    s.rotateSpeed = Vec(0.0, w, 0.0);
    s.velocity = -Math::cross(s.rotateSpeed, s.massCenter);  // origin speed that keeps the mass centre still
    b.init(s);
    const Vec centre = b.pointToWorld(b.massCenter_l);

    for (int i = 1; i <= 300; ++i) {
        run(b, 1);
        const double a = w * i * dt;
        // Yaw carries the nose from +x toward -z.
        const Vec expected(1.0 - std::cos(a), 0.0, std::sin(a));
        if (i % 50 == 0) expectVecNear(b.position_w, expected, 1e-9, "origin");
        EXPECT_NEAR(Math::length(b.position_w - centre), 1.0, 1e-12);
        expectVecNear(b.pointToWorld(b.massCenter_l), centre, 1e-12, "mass centre");
    }
    const double yaw = std::remainder(w * 300 * dt, 2.0 * kPi);
    EXPECT_NEAR(b.getDynamicState().yaw, yaw, 1e-6);
    EXPECT_NEAR(Math::length(b.velocity_w), w * 1.0, 1e-12);
}

// ---- mass changes

TEST(DynamicBody, ChangeMassMovesTheMassCentreAndKeepsTheOrigin) {
    DynamicBody b(0.01);
    DynamicState s = stateWith(0.5f, 0.1f, -0.2f);
    s.position = Vec(3.0, 4.0, 5.0);
    s.mass = 100.0;
    s.momentOfInertia = Vec(10.0, 20.0, 30.0);
    s.massCenter = Vec(0.0, 0.0, 0.0);
    b.init(s);

    b.changeMass__MassPos_l__MOI_l(50.0, Vec(3.0, -1.5, 0.0), Vec(1.0, 2.0, 3.0));
    EXPECT_DOUBLE_EQ(b.mass, 150.0);
    expectVecNear(b.massCenter_l, Vec(1.0, -0.5, 0.0), 1e-15, "combined centre");
    expectVecNear(b.getMomentOfInertia(), Vec(11.0, 22.0, 33.0), 0.0, "inertia");
    expectVecNear(b.position_w, Vec(3.0, 4.0, 5.0), 0.0, "origin");
    const DynamicState after = b.getDynamicState();
    EXPECT_DOUBLE_EQ(after.mass, 150.0);
    expectVecNear(after.massCenter, Vec(1.0, -0.5, 0.0), 1e-15, "state centre");

    // At rest, unforced: nothing moves, so the origin was not shifted by the change.
    run(b, 10);
    expectVecNear(b.position_w, Vec(3.0, 4.0, 5.0), 0.0, "origin after steps");
    // A force at the new centre turns nothing.
    b.addForce_l(Vec(0.0, 100.0, 50.0), Vec(1.0, -0.5, 0.0));
    expectVecNear(b.getMomentSum_l(), Vec(), 0.0, "moment at the centre");

    // Taking the same mass away at the same point undoes it.
    b.changeMass__MassPos_l__MOI_l(-50.0, Vec(3.0, -1.5, 0.0), Vec(-1.0, -2.0, -3.0));
    EXPECT_DOUBLE_EQ(b.mass, 100.0);
    expectVecNear(b.massCenter_l, Vec(), 1e-14, "restored centre");
    expectVecNear(b.getMomentOfInertia(), Vec(10.0, 20.0, 30.0), 0.0, "restored inertia");
}

// ---- kinematics

TEST(DynamicBody, PointVelocityAddsTheRotation) {
    // Hand case: level, pitching up at 1 rad/s: a point 2 m ahead rises at 2 m/s.
    DynamicBody level(0.01);
    DynamicState s;
    s.velocity = Vec(50.0, 0.0, 0.0);
    s.rotateSpeed = Vec(0.0, 0.0, 1.0);
    level.init(s);
    expectVecNear(level.calcSpeedInPoint_l(Vec(2.0, 0.0, 0.0)), Vec(50.0, 2.0, 0.0), 1e-14, "nose");
    expectVecNear(level.calcSpeedInPoint_l(Vec(0.0, 1.0, 0.0)), Vec(49.0, 0.0, 0.0), 1e-14, "fin top");

    // General attitude: the same as v + w x r worked out in world axes.
    DynamicBody b(0.01);
    DynamicState g = stateWith(0.4f, -0.3f, 0.9f);
    g.velocity = Vec(3.0, -1.0, 2.0);
    g.rotateSpeed = Vec(0.2, -0.4, 0.7);
    g.massCenter = Vec(0.4, 0.1, -0.2);  // points are taken from the origin, not the mass centre
    b.init(g);
    const Vec p_l(2.0, -1.0, 0.5);
    const Vec v_w = g.velocity + Math::cross(g.rotateSpeed, b.toWorld(p_l));
    expectVecNear(b.toWorld(b.calcSpeedInPoint_l(p_l)), v_w, 1e-13, "general");
}

struct AttitudeCase {
    const char* name;
    float yaw, pitch, roll;
};

void PrintTo(const AttitudeCase& c, std::ostream* os) { *os << c.name; }

class DynamicBodyAttitude : public ::testing::TestWithParam<AttitudeCase> {};

TEST_P(DynamicBodyAttitude, RoundTripsAndMatchesTheAttitudeMatrix) {
    const AttitudeCase& c = GetParam();
    DynamicBody b(0.01);
    DynamicState s = stateWith(c.yaw, c.pitch, c.roll);
    s.position = Vec(1.0, 2.0, 3.0);
    s.velocity = Vec(-4.0, 5.0, 6.0);
    s.rotateSpeed = Vec(0.1, 0.2, -0.3);
    s.mass = 1234.5;
    s.momentOfInertia = Vec(100.0, 300.0, 200.0);
    s.massCenter = Vec(0.1, -0.2, 0.3);
    b.init(s);

    const DynamicState r = b.getDynamicState();
    EXPECT_FLOAT_EQ(r.yaw, c.yaw);
    EXPECT_FLOAT_EQ(r.pitch, c.pitch);
    EXPECT_FLOAT_EQ(r.roll, c.roll);
    EXPECT_EQ(r.position, s.position);
    EXPECT_EQ(r.velocity, s.velocity);
    EXPECT_EQ(r.rotateSpeed, s.rotateSpeed);
    EXPECT_EQ(r.mass, s.mass);
    EXPECT_EQ(r.momentOfInertia, s.momentOfInertia);
    EXPECT_EQ(r.massCenter, s.massCenter);

    const Math::Matrix<3, float> M = b.getOrientation();
    const Math::Matrix<3, float> A = Karvex::Tobrin::attitudeMatrix(c.yaw, c.pitch, c.roll);
    const Math::Matrix<3, float> T = b.getOrientationT();
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(M[i][k], A[i][k], 2e-6f) << "row " << i << " col " << k;
            EXPECT_EQ(T[k][i], M[i][k]) << "transpose " << i << k;
        }

    // The transpose carries world vectors into body axes: a world vector's
    // body component i is its projection on body axis i (row i).
    const Vec v_w(0.3, -2.0, 1.7);
    const Vec v_l = Math::rotate(T, v_w);
    const Vec bodyX = Math::row<float, double>(M, 0), bodyY = Math::row<float, double>(M, 1),
              bodyZ = Math::row<float, double>(M, 2);
    expectVecNear(v_l, Vec(Math::dot(bodyX, v_w), Math::dot(bodyY, v_w), Math::dot(bodyZ, v_w)), 1e-12, "projection");
    expectVecNear(Math::rotate(M, v_l), v_w, 1e-5, "back to world");
    expectVecNear(b.getVelocity_l(), Math::rotate(T, s.velocity), 1e-5, "body velocity");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DynamicBodyAttitude,
    ::testing::Values(AttitudeCase{"Level", 0.0f, 0.0f, 0.0f}, AttitudeCase{"YawOnly", 1.2f, 0.0f, 0.0f},
                      AttitudeCase{"NegativeYaw", -2.5f, 0.0f, 0.0f}, AttitudeCase{"NoseDown", 0.0f, -0.6f, 0.0f},
                      AttitudeCase{"RollLeft", 0.0f, 0.0f, -1.0f}, AttitudeCase{"Mixed", 0.5f, 0.2f, -0.3f},
                      AttitudeCase{"AllNegative", -2.5f, -0.7f, -1.2f},
                      AttitudeCase{"NearlyVertical", 3.0f, 1.5f, -3.0f},
                      AttitudeCase{"NearlyInverted", -0.1f, -1.4f, 3.1f},
                      AttitudeCase{"Steep", 2.0f, 1.5707963f, 0.4f}),
    [](const ::testing::TestParamInfo<AttitudeCase>& i) { return i.param.name; });

TEST(DynamicBody, YawTurnsTheNoseFromXTowardMinusZ) {
    DynamicBody b(0.01);
    b.init(stateWith(0.3f, 0.0f, 0.0f));
    const Math::Matrix<3, float> M = b.getOrientation();
    EXPECT_NEAR(M[0][0], std::cos(0.3), 1e-7);
    EXPECT_NEAR(M[0][1], 0.0, 1e-7);
    EXPECT_NEAR(M[0][2], -std::sin(0.3), 1e-7);
    // Turning about world up at a positive rate raises the yaw.
    b.rotateSpeed_w = Vec(0.0, 0.5, 0.0);
    run(b, 100);
    EXPECT_NEAR(b.getDynamicState().yaw, 0.3 + 0.5 * 1.0, 1e-6);
}

TEST(DynamicBody, NoseStraightUpStillRoundTripsTheAttitude) {
    // Pitch the body by one step to the vertical, where yaw and roll are
    // the same turn: a state taken there must rebuild the same attitude.
    const double dt = 0.01;
    DynamicBody b(dt);
    const float yaw0 = 0.7f, pitch0 = 1.5707963f;
    b.init(stateWith(yaw0, pitch0, 0.4f));
    // The pitch axis is the yawed world z axis (not body z, which the roll has turned).
    const double pitchRate = (kPi / 2.0 - double(pitch0)) / dt;
    b.rotateSpeed_w = Vec(std::sin(double(yaw0)), 0.0, std::cos(double(yaw0))) * pitchRate;
    run(b, 1);
    b.rotateSpeed_w = Vec();

    const DynamicState s = b.getDynamicState();
    EXPECT_NEAR(s.pitch, kPi / 2.0, 1e-6);
    DynamicBody rebuilt(dt);
    rebuilt.init(s);
    const Math::Matrix<3, float> M = b.getOrientation(), R = rebuilt.getOrientation();
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(R[i][k], M[i][k], 1e-6f) << "row " << i << " col " << k;
}

// ---- degenerate bodies

TEST(DynamicBody, ZeroMassCoastsAndZeroInertiaHoldsTheAxis) {
    DynamicBody b(0.01);
    DynamicState s = stateWith(0.2f, 0.1f, 0.0f);
    s.mass = 0.0;
    s.momentOfInertia = Vec(0.0, 2.0, 0.0);
    s.velocity = Vec(1.0, 2.0, 3.0);
    s.rotateSpeed = Vec(1.0, 1.0, 1.0);
    b.init(s);
    const Vec w_l0 = b.getRotateSpeed_l();
    b.addForce_l(Vec(10.0, 20.0, 30.0), Vec(1.0, 1.0, 1.0));
    b.addMoment_l(Vec(5.0, 4.0, 3.0));
    run(b, 10);

    const Vec w = b.getRotateSpeed_l();
    EXPECT_NEAR(w.x, 0.0, 1e-15);
    EXPECT_NEAR(w.z, 0.0, 1e-15);
    // Only y turns, so the body rate about it is its own and takes the whole y moment.
    EXPECT_NEAR(w.y, w_l0.y + (4.0 + Math::cross(Vec(1.0, 1.0, 1.0), Vec(10.0, 20.0, 30.0)).y) / 2.0 * 0.1, 1e-12);
    expectVecNear(b.getAcceleration_l(), Vec(), 0.0, "no linear acceleration");
    for (double v : {b.position_w.x, b.position_w.y, b.position_w.z, b.velocity_w.x, b.velocity_w.y, b.velocity_w.z})
        EXPECT_TRUE(std::isfinite(v));

    // Nothing turns at all, and a mass change to zero keeps the centre.
    DynamicBody z(0.01);
    DynamicState zs;
    zs.mass = 10.0;
    zs.momentOfInertia = Vec();
    zs.massCenter = Vec(0.5, 0.0, 0.0);
    zs.rotateSpeed = Vec(3.0, -2.0, 1.0);
    z.init(zs);
    z.addMoment_l(Vec(1.0, 1.0, 1.0));
    z.changeMass__MassPos_l__MOI_l(-10.0, Vec(2.0, 0.0, 0.0), Vec());
    run(z, 10);
    EXPECT_EQ(z.mass, 0.0);
    expectVecNear(z.massCenter_l, Vec(0.5, 0.0, 0.0), 0.0, "centre kept");
    expectVecNear(z.rotateSpeed_w, Vec(), 0.0, "no rotation");
    const DynamicState zr = z.getDynamicState();
    EXPECT_EQ(zr.yaw, 0.0f);
    EXPECT_EQ(zr.pitch, 0.0f);
    EXPECT_EQ(zr.roll, 0.0f);
    EXPECT_TRUE(std::isfinite(z.position_w.x) && std::isfinite(z.position_w.y) && std::isfinite(z.position_w.z));
}
