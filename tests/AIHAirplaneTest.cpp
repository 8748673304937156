#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>

#include "Halvek/Atmosphere.h"
#include "Halvek/DynamicBody.h"
#include "Halvek/DynamicState.h"
#include "Tobrin/AIHAirplane.h"
#include "common/TestAtmosphere.h"
#include "Weather/IAtmosphere.h"

using Karvex::DynamicBody;
using Karvex::DynamicState;
using Karvex::Tobrin::AIHAirplane;
using Karvex::Tobrin::AIHAirplaneInit;
using Vec = Math::Vector<3, double>;

namespace {

// Wind queries come in the order tail, fore point, body.
using TobrinTest::TestAtmosphere;

constexpr double kRho = 1.225;
constexpr double kSetting = 0.06981317007977318;  // 4 degrees

// Velocity of unit speed whose angle of attack is alpha and sideslip beta
// (atan2(-v.y, v.x) and asin(v.z)) for a level, unyawed body.
Vec flowDirection(double alpha, double beta) {
    return Vec(std::cos(beta) * std::cos(alpha), -std::cos(beta) * std::sin(alpha), std::sin(beta));
}

void expectNear(const Vec& a, const Vec& b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

class AIHAirplaneTest : public ::testing::Test {
protected:
    TestAtmosphere atm;
    Weather::IAtmosphere* saved = nullptr;
    DynamicBody body{0.006};

    void SetUp() override {
        saved = sAtmosphere;
        sAtmosphere = &atm;
        place(Vec());
    }
    void TearDown() override { sAtmosphere = saved; }

    // Level body at 10 m over the default ground, unless an attitude is given.
    void place(const Vec& velocity_w, const Vec& rotateSpeed_w = Vec(), const Vec& massCenter = Vec(),
               float yaw = 0.0f) {
        DynamicState s;
        s.position = Vec(0.0, 10.0, 0.0);
        s.velocity = velocity_w;
        s.rotateSpeed = rotateSpeed_w;
        s.yaw = yaw;
        s.mass = 3000.0;
        s.momentOfInertia = Vec(5000.0, 10000.0, 10000.0);
        s.massCenter = massCenter;
        body.init(s);
    }

    // Exactly one recomputation.
    static void recompute(AIHAirplane& a) { a.simulate(0.04); }
};

TEST_F(AIHAirplaneTest, ConstructsWithTheRecordDefaults) {
    const AIHAirplaneInit p;
    EXPECT_EQ(p.dragCoef0, 0.76);
    EXPECT_EQ(p.dragCoef90, 5.9);
    EXPECT_EQ(p.dragArea, 3.7);
    EXPECT_EQ(p.tailPos_l, Vec(-5.0, 0.0, 0.0));
    EXPECT_EQ(p.hStabLiftFactor, 4.58);
    EXPECT_EQ(p.vStabSideFactor, 4.58);
    EXPECT_EQ(p.hStabArea, 2.94);
    EXPECT_EQ(p.vStabArea, 1.45);

    const AIHAirplane a(&body);
    EXPECT_EQ(a.step, 0.04);
    EXPECT_EQ(a.accumulator, 0.0);
    EXPECT_EQ(a.atmosphere, &atm);
    EXPECT_EQ(a.body, &body);
    EXPECT_EQ(a.dragCoef0, 0.76);
    EXPECT_EQ(a.dragCoef90, 5.9);
    EXPECT_EQ(a.dragArea, 3.7);
    EXPECT_EQ(a.getTailPos_l(), Vec(-5.0, 0.0, 0.0));
    EXPECT_EQ(a.hStabLiftFactor, 4.58);
    EXPECT_EQ(a.vStabSideFactor, 4.58);
    EXPECT_EQ(a.hStabArea, 2.94);
    EXPECT_EQ(a.vStabArea, 1.45);
    // Mass centre at the origin: half the 5 m tail arm ahead of it.
    EXPECT_EQ(a.forePos_l, Vec(2.5, 0.0, 0.0));
    EXPECT_EQ(a.force_l, Vec());
    EXPECT_EQ(a.moment_l, Vec());
    EXPECT_EQ(a.getWind_l(), Vec());
    EXPECT_EQ(a.surfacePoint_w, Vec());
    EXPECT_EQ(a.surfaceNormal_w, Vec(0.0, 1.0, 0.0));
    EXPECT_FALSE(a.tailBroken);
}

TEST_F(AIHAirplaneTest, ForePointIsPlacedFromTheMassCentreAtConstructionAndInitOnly) {
    AIHAirplaneInit p;
    p.tailPos_l = Vec(-8.0, 0.5, 0.0);
    place(Vec(), Vec(), Vec(0.2, 0.0, 0.0));

    // Mass centre 0.2, tail arm 8.2: the fore point 4.1 ahead of it, at the tail's height.
    const AIHAirplane built(&body, p);
    EXPECT_DOUBLE_EQ(built.forePos_l.x, 4.3);
    EXPECT_EQ(built.forePos_l.y, 0.5);
    EXPECT_EQ(built.forePos_l.z, 0.0);

    place(Vec(10.0, 0.0, 0.0));
    AIHAirplane a(&body);
    recompute(a);
    a.accumulator = 0.01;
    a.tailBroken = true;
    a.surfacePoint_w = Vec(1.0, 2.0, 3.0);
    a.surfaceNormal_w = Vec(0.6, 0.8, 0.0);
    const AIHAirplane before = a;

    body.massCenter_l = Vec(0.2, 0.0, 0.0);
    a.init(p);
    EXPECT_DOUBLE_EQ(a.forePos_l.x, 4.3);
    EXPECT_EQ(a.forePos_l.y, 0.5);
    EXPECT_EQ(a.forePos_l.z, 0.0);
    EXPECT_EQ(a.tailPos_l, p.tailPos_l);
    // Results, wind, surface, tail flag and scheduler are not init's business.
    EXPECT_EQ(a.force_l, before.force_l);
    EXPECT_EQ(a.moment_l, before.moment_l);
    EXPECT_EQ(a.wind_l, before.wind_l);
    EXPECT_EQ(a.surfacePoint_w, before.surfacePoint_w);
    EXPECT_EQ(a.surfaceNormal_w, before.surfaceNormal_w);
    EXPECT_TRUE(a.tailBroken);
    EXPECT_EQ(a.accumulator, 0.01);
    EXPECT_EQ(a.step, 0.04);

    // A mass centre that moves later (fuel burn, a lost tail) leaves the point alone.
    body.massCenter_l = Vec(-0.5, 0.0, 0.0);
    recompute(a);
    EXPECT_DOUBLE_EQ(a.forePos_l.x, 4.3);
}

TEST_F(AIHAirplaneTest, AtRestInCalmAirGivesNothing) {
    AIHAirplane a(&body);
    recompute(a);
    EXPECT_EQ(atm.airStateCalls, 1);
    EXPECT_EQ(atm.windCalls, 3);
    EXPECT_EQ(a.force_l, Vec());
    EXPECT_EQ(a.moment_l, Vec());
    a.applyForce();
    EXPECT_EQ(body.getForceSum_w(), Vec());
    EXPECT_EQ(body.getMomentSum_l(), Vec());
}

// Level flight at 10 m/s along +x, or the same airflow as a 10 m/s headwind on
// a body at rest: q = 0.5 * 1.225 * 100 = 61.25 Pa. Zero angle of attack and
// sideslip everywhere, so the fore surfaces are quiet, the drag is
// 0.76 * 3.7 * q = 172.235 N backwards, and the tail lifts by its 4 degree
// setting: q * sin(4 deg) * 4.58 * 2.94 = 57.5312 N. Its moment about the mass
// centre G is (tail - G) x F = (0, 0, -(5 + Gx) * 57.5312): nose down.
struct LevelCase {
    const char* name;
    Vec velocity_w;
    Vec wind_w;
    double massCenterX;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class LevelFlight : public AIHAirplaneTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelFlight, DragBackwardsAndTailLiftFromItsSetting) {
    const LevelCase& c = GetParam();
    place(c.velocity_w);
    atm.wind = c.wind_w;
    AIHAirplane a(&body);
    // Moments are taken about the mass centre of the step, not that of construction.
    body.massCenter_l = Vec(c.massCenterX, 0.0, 0.0);
    recompute(a);

    const double tailLift = 57.5312;
    EXPECT_NEAR(a.force_l.x, -172.235, 1e-3);
    EXPECT_NEAR(a.force_l.y, tailLift, 1e-3);
    EXPECT_EQ(a.force_l.z, 0.0);
    EXPECT_EQ(a.moment_l.x, 0.0);
    EXPECT_EQ(a.moment_l.y, 0.0);
    EXPECT_NEAR(a.moment_l.z, -(5.0 + c.massCenterX) * tailLift, 2e-3);
}

INSTANTIATE_TEST_SUITE_P(AIHAirplane, LevelFlight,
                         ::testing::Values(LevelCase{"CalmAir", Vec(10.0, 0.0, 0.0), Vec(), 0.0},
                                           LevelCase{"Headwind", Vec(), Vec(-10.0, 0.0, 0.0), 0.0},
                                           LevelCase{"MassCentreAft", Vec(10.0, 0.0, 0.0), Vec(), 0.3}),
                         [](const ::testing::TestParamInfo<LevelCase>& i) { return std::string(i.param.name); });

TEST_F(AIHAirplaneTest, BrokenTailLeavesForeSurfacesAndDrag) {
    // 10 m/s at 0.1 rad angle of attack, q = 61.25 Pa.
    const double alpha = 0.1, q = 61.25;
    place(flowDirection(alpha, 0.0) * 10.0);
    AIHAirplane a(&body);
    a.tailBroken = true;
    recompute(a);

    const double foreLift = q * std::sin(alpha) * 4.58 * 2.94 * 0.5;
    const double s = std::sin(alpha);
    const double cd = s * s * (5.9 - 0.76) + 0.76;
    const Vec drag = flowDirection(alpha, 0.0) * (-cd * q * 3.7);
    expectNear(a.force_l, drag + Vec(0.0, foreLift, 0.0), 1e-9);
    expectNear(a.moment_l, Vec(0.0, 0.0, 2.5 * foreLift), 1e-9);

    // The intact tail adds its lift at alpha + 4 degrees and its moment.
    a.tailBroken = false;
    recompute(a);
    const double tailLift = q * std::sin(alpha + kSetting) * 4.58 * 2.94;
    expectNear(a.force_l, drag + Vec(0.0, foreLift + tailLift, 0.0), 1e-9);
    expectNear(a.moment_l, Vec(0.0, 0.0, 2.5 * foreLift - 5.0 * tailLift), 1e-9);
}

// The tail's own force, isolated as the difference that the tail flag makes.
// With the default factor 4.58 the sine terms saturate at |sin| > 0.3275.
struct ClampCase {
    const char* name;
    double sinAlphaPlusSetting;  // sin(alpha + 4 deg)
    double sinBeta;
    double liftCoef;  // expected clamped 4.58 sin(alpha + 4 deg)
    double sideCoef;  // expected clamped 4.58 sin(beta)
};

void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

class TailClamp : public AIHAirplaneTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(TailClamp, SineTermsAreBoundedByOnePointFive) {
    const ClampCase& c = GetParam();
    const double alpha = std::asin(c.sinAlphaPlusSetting) - kSetting, beta = std::asin(c.sinBeta);
    const double V = 20.0, q = 0.5 * kRho * V * V;
    place(flowDirection(alpha, beta) * V);
    AIHAirplane a(&body);
    recompute(a);
    const Vec withTail = a.force_l;
    a.tailBroken = true;
    recompute(a);
    const Vec tail = withTail - a.force_l;

    EXPECT_NEAR(tail.x, 0.0, 1e-9);
    EXPECT_NEAR(tail.y, q * c.liftCoef * 2.94, 1e-9);
    EXPECT_NEAR(tail.z, -q * c.sideCoef * 1.45, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(AIHAirplane, TailClamp,
                         ::testing::Values(ClampCase{"LiftBelowLimit", 0.3, 0.0, 4.58 * 0.3, 0.0},
                                           ClampCase{"LiftJustAbove", 0.4, 0.0, 1.5, 0.0},
                                           ClampCase{"LiftFarAbove", 0.9, 0.0, 1.5, 0.0},
                                           ClampCase{"NegativeLift", -0.5, 0.0, -1.5, 0.0},
                                           ClampCase{"SideBelowLimit", 0.0, 0.3, 0.0, 4.58 * 0.3},
                                           ClampCase{"SideAbove", 0.0, 0.6, 0.0, 1.5},
                                           ClampCase{"SideAboveOtherWay", 0.0, -0.6, 0.0, -1.5}),
                         [](const ::testing::TestParamInfo<ClampCase>& i) { return std::string(i.param.name); });

TEST_F(AIHAirplaneTest, StillTailBehindAMovingNoseGivesOnlyTheForeForce) {
    // Climbing at 5 m/s while pitching down at 1 rad/s about the origin: the
    // tail point (-5, 0, 0) stands still in the air, the fore point (2.5, 0, 0)
    // rises at 7.5 m/s, so it sees air straight from above (alpha -90 deg, its
    // sine term -4.58, clamped to -1.5).
    place(Vec(0.0, 5.0, 0.0), Vec(0.0, 0.0, 1.0));
    AIHAirplane a(&body);
    ASSERT_EQ(body.calcSpeedInPoint_l(a.tailPos_l), Vec());
    recompute(a);

    const double foreLift = 0.5 * kRho * 7.5 * 7.5 * (-1.5 * 2.94 * 0.5);   // -152.0 N
    const double drag = -5.9 * 0.5 * kRho * 5.0 * 5.0 * 3.7;                  // cross-flow, -334.3 N
    expectNear(a.force_l, Vec(0.0, foreLift + drag, 0.0), 1e-9);
    expectNear(a.moment_l, Vec(0.0, 0.0, 2.5 * foreLift), 1e-9);

    // The tail contributes nothing: whether it is there makes no difference.
    const Vec force = a.force_l, moment = a.moment_l;
    a.tailBroken = true;
    recompute(a);
    EXPECT_EQ(a.force_l, force);
    EXPECT_EQ(a.moment_l, moment);
}

// Static stability: the tail turns the nose into the airflow, and the whole
// airframe (tail arm 5 m against a fore arm of 2.5 m) does too.
TEST_F(AIHAirplaneTest, TailWeathervanesInSideslip) {
    place(flowDirection(0.0, 0.1) * 20.0);  // drifting toward +z
    AIHAirplane a(&body);
    recompute(a);
    const Vec total = a.moment_l;
    a.tailBroken = true;
    recompute(a);
    const Vec tail = total - a.moment_l;

    // Nose toward the motion (+z) is a negative moment about y.
    EXPECT_LT(tail.y, 0.0);
    EXPECT_LT(total.y, 0.0);
    // Without its tail the airframe is unstable in yaw: the fin force ahead of G turns the nose away.
    EXPECT_GT(a.moment_l.y, 0.0);
}

TEST_F(AIHAirplaneTest, PitchMomentFallsAsTheAngleOfAttackRises) {
    auto pitchMoments = [this](double alpha, Vec& tail, Vec& total) {
        place(flowDirection(alpha, 0.0) * 20.0);
        AIHAirplane a(&body);
        recompute(a);
        total = a.moment_l;
        a.tailBroken = true;
        recompute(a);
        tail = total - a.moment_l;
    };
    Vec tailUp, totalUp, tailLevel, totalLevel, tailDown, totalDown;
    pitchMoments(0.1, tailUp, totalUp);
    pitchMoments(0.0, tailLevel, totalLevel);
    pitchMoments(-0.2, tailDown, totalDown);

    // Nose up: nose-down moment (negative about z), from the tail and in all.
    EXPECT_LT(tailUp.z, 0.0);
    EXPECT_LT(totalUp.z, 0.0);
    // Nose well down (beyond the 4 degree setting): nose-up moment.
    EXPECT_GT(tailDown.z, 0.0);
    EXPECT_GT(totalDown.z, 0.0);
    EXPECT_LT(totalUp.z, totalLevel.z);
    EXPECT_LT(totalLevel.z, totalDown.z);
}

TEST_F(AIHAirplaneTest, LeavesTheWindAtTheBodyInBodyAxes) {
    // Wind along world +x growing with height: 3 m/s + 0.5 m/s per metre.
    // The tail sits 1 m higher than the body, so its wind differs.
    atm.wind = Vec(3.0, 0.0, 0.0);
    atm.windPerMetre = Vec(0.5, 0.0, 0.0);
    AIHAirplaneInit p;
    p.tailPos_l = Vec(-5.0, 1.0, 0.0);
    // Yawed 90 degrees: the nose points along world -z, body +z along world +x.
    place(Vec(), Vec(), Vec(), 1.5707964f);
    AIHAirplane a(&body, p);
    recompute(a);

    // Body 10 m over the ground: 3 + 0.5 * 10 = 8 m/s, from the body's left.
    expectNear(a.getWind_l(), Vec(0.0, 0.0, 8.0), 1e-5);
    EXPECT_EQ(a.getWind_l(), a.wind_l);
    EXPECT_DOUBLE_EQ(atm.windHeights[0], 11.0);
    EXPECT_DOUBLE_EQ(atm.windHeights[2], 10.0);
}

TEST_F(AIHAirplaneTest, SurfacePointsUseTheSlopeTheDragDoesNot) {
    // Ground through (0, 2, 0) rising toward -x: normal (0.6, 0.8, 0). Height
    // along the normal: tail (-5, 12, 0) 5 m, fore (2.5, 12, 0) 9.5 m; the
    // body's query takes 12 - 2 = 10 m.
    place(Vec(10.0, 0.0, 0.0));
    body.position_w = Vec(0.0, 12.0, 0.0);
    AIHAirplane a(&body);
    a.surfacePoint_w = Vec(0.0, 2.0, 0.0);
    a.surfaceNormal_w = Vec(0.6, 0.8, 0.0);
    recompute(a);
    EXPECT_NEAR(atm.windHeights[0], 5.0, 1e-12);
    EXPECT_NEAR(atm.windHeights[1], 9.5, 1e-12);
    EXPECT_EQ(atm.windHeights[2], 10.0);
}

// A normal without a usable upward component would make the height 0/0 or
// inf*0; the ground is then taken as level at the surface point's height.
TEST_F(AIHAirplaneTest, DegenerateNormalCountsAsLevelGround) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Vec normals[] = {Vec(1.0, 0.0, 0.0), Vec(0.0, 0.0, 1.0), Vec(0.0, -0.0, 0.0), Vec(nan, nan, nan),
                           Vec(0.0, inf, 0.0)};
    atm.windPerMetre = Vec(0.5, 0.0, 0.0);
    for (const Vec& n : normals) {
        place(flowDirection(0.1, 0.1) * 20.0, Vec(0.1, 0.2, 0.3));
        AIHAirplane a(&body);
        a.surfacePoint_w = Vec(0.0, 2.0, 0.0);
        a.surfaceNormal_w = n;
        recompute(a);
        SCOPED_TRACE(::testing::Message() << "normal " << n.x << ' ' << n.y << ' ' << n.z);
        for (double h : atm.windHeights) EXPECT_EQ(h, 8.0);
        EXPECT_TRUE(std::isfinite(a.force_l.x) && std::isfinite(a.force_l.y) && std::isfinite(a.force_l.z));
        EXPECT_TRUE(std::isfinite(a.moment_l.x) && std::isfinite(a.moment_l.y) && std::isfinite(a.moment_l.z));
        expectNear(a.wind_l, Vec(4.0, 0.0, 0.0), 1e-12);
    }
}

TEST_F(AIHAirplaneTest, RecomputesEveryFortyMillisecondsOnly) {
    place(Vec(10.0, 0.0, 0.0));
    AIHAirplane a(&body);
    // Owner steps of 6 ms: 6 of them are 36 ms, not yet a recomputation.
    for (int i = 0; i < 6; ++i) a.simulate(0.006);
    EXPECT_EQ(atm.airStateCalls, 0);
    EXPECT_EQ(a.force_l, Vec());
    a.simulate(0.006);
    EXPECT_EQ(atm.airStateCalls, 1);
    const Vec first = a.force_l;
    EXPECT_LT(first.x, 0.0);

    // Between recomputations the last result stands, however the body moves.
    place(Vec(20.0, 0.0, 0.0));
    for (int i = 0; i < 6; ++i) {
        a.simulate(0.006);
        EXPECT_EQ(a.force_l, first);
    }
    a.simulate(0.006);
    EXPECT_EQ(atm.airStateCalls, 2);
    EXPECT_NEAR(a.force_l.x, 4.0 * first.x, 1e-9);  // twice the speed, four times the drag
}

TEST_F(AIHAirplaneTest, AppliesForceAtTheMassCentreAndTheMoment) {
    place(flowDirection(0.1, 0.1) * 20.0, Vec(), Vec(0.4, -0.2, 0.1), 0.7f);
    AIHAirplane a(&body);
    recompute(a);
    ASSERT_NE(a.moment_l, Vec());

    a.applyForce();
    a.applyForce();  // every owner step hands the same result over again
    expectNear(body.getForceSum_w(), body.toWorld(a.force_l) * 2.0, 1e-4);
    // A force at the mass centre adds no moment of its own.
    expectNear(body.getMomentSum_l(), a.moment_l * 2.0, 1e-12);
}

TEST_F(AIHAirplaneTest, UsesTheAtmosphereOfConstructionAndItsDensity) {
    place(Vec(10.0, 0.0, 0.0));
    atm.density = kRho / 2.0;
    AIHAirplane a(&body);
    TestAtmosphere other;
    other.density = 0.0;
    sAtmosphere = &other;
    recompute(a);
    EXPECT_EQ(other.airStateCalls + other.windCalls, 0);
    EXPECT_NEAR(a.force_l.x, -172.235 / 2.0, 1e-3);
}

TEST_F(AIHAirplaneTest, CopiesAreIndependentValues) {
    place(Vec(10.0, 0.0, 0.0));
    AIHAirplane a(&body);
    a.simulate(0.05);
    AIHAirplane b = a;
    EXPECT_EQ(b.body, &body);
    EXPECT_EQ(b.atmosphere, &atm);
    EXPECT_EQ(b.accumulator, a.accumulator);
    EXPECT_EQ(b.force_l, a.force_l);
    EXPECT_EQ(b.forePos_l, a.forePos_l);

    b.tailBroken = true;
    recompute(b);
    EXPECT_FALSE(a.tailBroken);
    EXPECT_NE(b.force_l.y, a.force_l.y);

    AIHAirplane c(std::move(b));
    EXPECT_TRUE(c.tailBroken);
    EXPECT_EQ(c.body, &body);
    a = c;
    EXPECT_TRUE(a.tailBroken);
    EXPECT_EQ(a.force_l, c.force_l);
}

}  // namespace
