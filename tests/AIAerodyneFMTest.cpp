#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "Halvek/Atmosphere.h"
#include "Tobrin/AIAerodyneFM.h"
#include "common/Placement.h"

using namespace Karvex;
using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;

namespace {

constexpr double kG = 9.81;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Opens the protected members for inspection.
class Probe : public AIAerodyneFM {
public:
    using AIAerodyneFM::AIAerodyneFM;
    using AIAerodyneFM::appliedFuel;
    using AIAerodyneFM::body;
    using AIAerodyneFM::commonAoAValid;
    using AIAerodyneFM::commonAoSValid;
    using AIAerodyneFM::doSimulate;
    using AIAerodyneFM::mainPost1;
    using AIAerodyneFM::mainPost2;
    using AIAerodyneFM::rudderCmd;
    using AIAerodyneFM::stickXCmd;
    using AIAerodyneFM::supportPost;
    using AIAerodyneFM::supportPost2;
    using AIAerodyneFM::throttleCmd;
};

void levelGround(AIAerodyneFM& a, double h = 0.0, Vec vel = Vec()) {
    a.setSurfaceProp(h, Vec(0, 1, 0), vel, Vec(), 0.0f, 0.0f);
}

// A default aircraft standing on level ground at height 0, hot-started.
std::unique_ptr<Probe> parked(const AIAerodyneInit& r = AIAerodyneInit(), Vec vel = Vec()) {
    auto a = std::make_unique<Probe>(r, 0.006);
    a->initHotStart(Vec(0, TobrinTest::restingOriginHeight(r, 0.0) - 0.002, 0), 0.0f, vel);
    levelGround(*a);
    return a;
}

double horizontalSpeed(const AIAerodyneFM& a) {
    const Vec v = a.getVelocity_w();
    return std::sqrt(v.x * v.x + v.z * v.z);
}

}  // namespace

// ---------------------------------------------------------------- assembly

TEST(AIAerodyneFM, DefaultRecordSizesTheGearForHalfStrokeUnderTheMeanWeight) {
    Probe a;
    // W = 122625 N, theta ~ 0.019189, q ~ 0.084411 by hand.
    const double Fm = 56539.92, km = 1.761891e7, Fs = 9545.16, ks = 7.478880e8;
    EXPECT_NEAR(a.mainPost1->springStiffness, km, km * 1e-6);
    EXPECT_NEAR(a.mainPost2->springStiffness, km, km * 1e-6);
    EXPECT_NEAR(a.supportPost->springStiffness, ks, ks * 1e-6);
    // The law k c^e at half stroke gives the static loads, and they carry W.
    EXPECT_NEAR(km * std::pow(0.1475, 3.0), Fm, 0.05);
    EXPECT_NEAR(ks * std::pow(0.105, 5.0), Fs, 0.05);
    EXPECT_NEAR(2 * Fm + Fs, 122625.0, 0.1);

    EXPECT_EQ(a.mainPost1->pos_l, Vec(-0.41, -1.81, -1.34));
    EXPECT_EQ(a.mainPost2->pos_l, Vec(-0.41, -1.81, 1.34));
    EXPECT_EQ(a.supportPost->pos_l, Vec(4.41, -1.86, 0.0));
    EXPECT_EQ(a.mainPost1->strutTop_l, Vec(-0.41, -1.81 + 0.295, -1.34));
    EXPECT_EQ(a.mainPost1->springExponent, 3.0);
    EXPECT_EQ(a.supportPost->springExponent, 5.0);
    EXPECT_EQ(a.mainPost1->damping, 40000.0);
    EXPECT_EQ(a.supportPost->damping, 20000.0);
    EXPECT_EQ(a.mainPost1->yawLim, 0.0f);
    EXPECT_EQ(a.supportPost->yawLim, 0.5235988f);
    EXPECT_EQ(a.supportPost2, nullptr);
    EXPECT_EQ(a.getDynamicBody()->mass, 10000.0);
}

TEST(AIAerodyneFM, GearSizingTakesTheMassCentreAlongXButNotItsHeight) {
    // By hand, default legs: theta = atan(-0.0025 / 4.82) = 0.0191885 rad
    // (cos 0.999816, sin 0.019187), W = 122625 N. Only the mass centre's x
    // enters the lever arms: a_m = (m.x - x_c) cos - m.y sin, a_s likewise,
    // with the legs' own y. For x_c = 0.5: a_m = -0.91 cos + 1.81 sin =
    // -0.875103, a_s = 3.91 cos + 1.86 sin = 3.944968, q = 0.221828,
    // F_m = W / 2 / (q + 1) = 50180.97 N, F_s = 2 q F_m = 22263.06 N,
    // k_m = F_m / 0.1475^3, k_s = F_s / 0.105^5. For x_c = -0.3: q =
    // 0.0158595, F_m = 60355.29 N, F_s = 1914.414 N.
    struct Case {
        double x, y;
        double Fm, km, Fs, ks;
    };
    const Case cases[] = {
        {0.0, 0.0, 56539.92, 1.761891e7, 9545.156, 7.478880e8},  {0.5, 0.0, 50180.97, 1.563734e7, 22263.06, 1.744369e9},
        {-0.3, 0.0, 60355.29, 1.880786e7, 1914.414, 1.499993e8}, {0.0, 0.8, 56539.92, 1.761891e7, 9545.156, 7.478880e8},
        {0.5, -0.6, 50180.97, 1.563734e7, 22263.06, 1.744369e9},
    };
    for (const Case& c : cases) {
        for (bool pair : {false, true}) {
            AIAerodyneInit r;
            r.massCenterX = c.x;
            r.massCenterY = c.y;
            if (pair)
                r.supportGearPos_l.z = 1.0;
            Probe a(r, 0.006);
            const double ks = pair ? 0.5 * c.ks : c.ks;
            const std::string at = "gear sizing, mass centre at (" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                                   (pair ? "), support pair" : ")");
            EXPECT_NEAR(a.mainPost1->springStiffness, c.km, 1e-6 * c.km) << at;
            EXPECT_NEAR(a.mainPost2->springStiffness, c.km, 1e-6 * c.km) << at;
            EXPECT_NEAR(a.supportPost->springStiffness, ks, 1e-6 * ks) << at;
            if (pair) {
                ASSERT_NE(a.supportPost2, nullptr);
                EXPECT_NEAR(a.supportPost2->springStiffness, ks, 1e-6 * ks) << at;
            }
            // Half stroke carries the static loads, and they carry W.
            EXPECT_NEAR(a.mainPost1->springStiffness * std::pow(0.1475, 3.0), c.Fm, 0.01) << at;
            EXPECT_NEAR(a.supportPost->springStiffness * std::pow(0.105, 5.0), pair ? 0.5 * c.Fs : c.Fs, 0.01) << at;
            EXPECT_NEAR(2.0 * c.Fm + c.Fs, 122625.0, 0.02) << at;
            EXPECT_EQ(a.getDynamicBody()->massCenter_l, Vec(c.x, c.y, 0.0)) << at;
        }
    }
}

TEST(AIAerodyneFM, DefaultConstructorEqualsConstructionFromADefaultRecord) {
    Probe a, b(AIAerodyneInit(), 0.006);
    EXPECT_EQ(a.step, b.step);
    EXPECT_EQ(a.mainPost1->springStiffness, b.mainPost1->springStiffness);
    EXPECT_EQ(a.supportPost->pos_l, b.supportPost->pos_l);
    EXPECT_EQ(a.getDynamicBody()->mass, b.getDynamicBody()->mass);
}

TEST(AIAerodyneFM, LegSidesAndSupportPairFollowTheRecord) {
    struct Case {
        double mainZ, supportZ;
        bool pair;
    } cases[] = {{+2.0, 0.0, false}, {-2.0, 0.5, false}, {1.34, 0.51, true}, {1.34, -0.8, true}};
    for (const Case& c : cases) {
        AIAerodyneInit r;
        r.mainGearPos_l.z = c.mainZ;
        r.supportGearPos_l.z = c.supportZ;
        Probe a(r, 0.006);
        EXPECT_EQ(a.mainPost1->pos_l.z, -std::fabs(c.mainZ));
        EXPECT_EQ(a.mainPost2->pos_l.z, std::fabs(c.mainZ));
        Probe single;  // same record but a single support leg, for the stiffness
        if (c.pair) {
            ASSERT_NE(a.supportPost2, nullptr);
            EXPECT_EQ(a.supportPost->pos_l.z, -std::fabs(c.supportZ));
            EXPECT_EQ(a.supportPost2->pos_l.z, std::fabs(c.supportZ));
            EXPECT_EQ(a.supportPost->damping, 10000.0);
            EXPECT_EQ(a.supportPost2->damping, 10000.0);
            EXPECT_EQ(a.supportPost2->yawLim, 0.5235988f);
            EXPECT_EQ(a.supportPost2->body, a.body);
            EXPECT_NEAR(a.supportPost->springStiffness, 0.5 * single.supportPost->springStiffness, 1.0);
            EXPECT_EQ(a.supportPost2->springStiffness, a.supportPost->springStiffness);
        } else {
            EXPECT_EQ(a.supportPost2, nullptr);
            EXPECT_EQ(a.supportPost->pos_l.z, c.supportZ);
        }
    }
}

TEST(AIAerodyneFM, GearTypeSetsTheWheels) {
    const struct {
        int type;
        double mainR, supportR;
    } cases[] = {{0, 0.0, 0.0}, {1, 0.4, 0.0}, {2, 0.4, 0.3}, {7, 0.4, 0.0}};
    for (const auto& c : cases) {
        AIAerodyneInit r;
        r.gearType = c.type;
        Probe a(r, 0.006);
        EXPECT_EQ(a.mainPost1->wheelRadius, c.mainR) << c.type;
        EXPECT_EQ(a.mainPost2->wheelRadius, c.mainR) << c.type;
        EXPECT_EQ(a.supportPost->wheelRadius, c.supportR) << c.type;
        EXPECT_EQ(a.isGroundMobility(), c.mainR > 0.0) << c.type;
    }
}

TEST(AIAerodyneFM, ReInitAddsReusesAndRemovesTheSecondSupportLeg) {
    AIAerodyneInit pair;
    pair.supportGearPos_l.z = 1.0;
    Probe a;
    a.init(pair);
    AIGearPost* second = a.supportPost2;
    ASSERT_NE(second, nullptr);
    a.init(pair);  // reused, not leaked
    EXPECT_EQ(a.supportPost2, second);
    a.init(AIAerodyneInit());  // a single leg removes the pair
    EXPECT_EQ(a.supportPost2, nullptr);
}

TEST(AIAerodyneFM, ReInitKeepsTheFuelMassOnBoard) {
    auto a = parked();
    a->setFuel(500.0);
    a->simulate(0.006);
    EXPECT_DOUBLE_EQ(a->getDynamicBody()->mass, 10500.0);
    a->init(AIAerodyneInit());
    a->simulate(0.006);
    EXPECT_DOUBLE_EQ(a->getDynamicBody()->mass, 10500.0);
}

// ---------------------------------------------------------------- placement and controls

TEST(AIAerodyneFM, HotAndColdStartPitchPutsBothWheelsOnLevelGround) {
    // The base model's cold start is its hot start.
    for (bool cold : {false, true}) {
        const char* start = cold ? "initColdStart" : "initHotStart";
        Probe a;
        a.initAirStart(Vec(), Vec(), 0.0f, 0.0f, 0.25f);
        if (cold)
            a.initColdStart(Vec(1, 2, 3), 0.5f, Vec(4, 0, 0));
        else
            a.initHotStart(Vec(1, 2, 3), 0.5f, Vec(4, 0, 0));
        EXPECT_NEAR(a.getPitch(), std::atan(0.05 / 4.82), 1e-7) << start << ": standing pitch";
        EXPECT_NEAR(a.getRoll(), 0.25, 1e-7) << start << ": roll kept";
        EXPECT_NEAR(a.getYaw(), 0.5, 1e-7) << start;
        EXPECT_EQ(a.getPosition(), Vec(1, 2, 3)) << start;
        EXPECT_EQ(a.getVelocity_w(), Vec(4, 0, 0)) << start;
        EXPECT_EQ(a.getDynamicBody()->mass, 10000.0) << start << " keeps the mass";
    }
}

TEST(AIAerodyneFM, AirStartRoundTripsTheAttitude) {
    Probe a;
    a.initAirStart(Vec(10, 500, -3), Vec(50, 0, 0), 1.0f, 0.2f, -0.1f);
    EXPECT_EQ(a.getYaw(), double(1.0f));
    EXPECT_EQ(a.getPitch(), double(0.2f));
    EXPECT_EQ(a.getRoll(), double(-0.1f));
    EXPECT_EQ(a.getPosition(), Vec(10, 500, -3));
}

TEST(AIAerodyneFM, SettersClampAndIgnoreNonFiniteCommands) {
    Probe a;
    a.setStickX(3);
    EXPECT_EQ(a.stickXCmd, 1.0);
    a.setStickX(-3);
    EXPECT_EQ(a.stickXCmd, -1.0);
    a.setThrottle(-0.5);
    EXPECT_EQ(a.throttleCmd, 0.0);
    a.setThrottle(1.5);
    EXPECT_EQ(a.throttleCmd, 1.0);
    a.setFuel(-10);
    EXPECT_EQ(a.getFuel(), 0.0);

    // A NaN is no command.
    a.setRudder(0.4);
    a.setFuel(100);
    a.setStickX(kNaN);
    a.setStickZ(kNaN);
    a.setRudder(kNaN);
    a.setThrottle(kNaN);
    a.setFuel(kNaN);
    a.setPayload(kNaN, Vec());
    a.setPayload(10, Vec(kNaN, 0, 0));
    EXPECT_EQ(a.stickXCmd, -1.0);
    EXPECT_EQ(a.rudderCmd, 0.4);
    EXPECT_EQ(a.throttleCmd, 1.0);
    EXPECT_EQ(a.getFuel(), 100.0);
    EXPECT_EQ(a.getDynamicBody()->mass, 10000.0);
    a.initAirStart(Vec(0, 100, 0), Vec(), 0, 0, 0);
    a.simulate(1.0);
    EXPECT_TRUE(std::isfinite(a.getPosition().y));
}

TEST(AIAerodyneFM, PayloadGoesToThePointOrTheMassCenter) {
    AIAerodyneInit r;
    r.massCenterX = 0.5;
    Probe a(r, 0.006);
    a.setPayload(200, Vec(99999.9, 99999.9, 99999.9));
    EXPECT_DOUBLE_EQ(a.getDynamicBody()->mass, 10200.0);
    EXPECT_DOUBLE_EQ(a.getDynamicBody()->massCenter_l.x, 0.5);
    // A literal point, each component limited to the airframe: z to the
    // main strut tops' 1.34 m.
    a.setPayload(200, Vec(99999.9, 0, 99999.9));
    EXPECT_DOUBLE_EQ(a.getDynamicBody()->mass, 10400.0);
    EXPECT_NEAR(a.getDynamicBody()->massCenter_l.z, 200 * 1.34 / 10400.0, 1e-12);
}

TEST(AIAerodyneFM, FuelMassIsLoadedOnceAtTheMassCenter) {
    auto a = parked();
    a->setFuel(500);
    a->simulate(0.006);
    EXPECT_DOUBLE_EQ(a->getDynamicBody()->mass, 10500.0);
    EXPECT_EQ(a->getDynamicBody()->massCenter_l, Vec());
    a->simulate(0.006);
    EXPECT_DOUBLE_EQ(a->getDynamicBody()->mass, 10500.0);
    a->setFuel(200);
    a->simulate(0.006);
    EXPECT_DOUBLE_EQ(a->getDynamicBody()->mass, 10200.0);
}

TEST(AIAerodyneFM, ControlLagsFollowTheirRateCaps) {
    Probe a;
    a.setFreeze(AIFreezeMotion);  // controls only; the step stays at 0.006 s
    a.setStickX(1.0);
    a.setStickZ(0.1);
    a.setRudder(-1.0);
    a.setThrottle(1.0);
    a.doSimulate();
    EXPECT_NEAR(a.getStickXPos(), 2.9 * 0.006, 1e-15);  // 1/0.17 capped at 2.9
    EXPECT_NEAR(a.getStickZPos(), 0.1 / 0.17 * 0.006, 1e-15);
    EXPECT_NEAR(a.getRudderPos(), -2.0 * 0.006, 1e-15);
    EXPECT_NEAR(a.getThrottlePos(), 1.0 * 0.006, 1e-15);
    // Never out of range however long the command is held.
    a.setThrottle(1.0);
    a.setStickX(-1.0);
    for (int i = 0; i < 2000; ++i) {
        a.doSimulate();
        ASSERT_LE(a.getThrottlePos(), 1.0);
        ASSERT_GE(a.getStickXPos(), -1.0);
    }
    EXPECT_NEAR(a.getThrottlePos(), 1.0, 1e-12);
    EXPECT_NEAR(a.getStickXPos(), -1.0, 1e-12);
    // Below the rate cap it is a discrete first-order lag: after n steps of T
    // from z0, pos = cmd - (cmd - z0) * (1 - T/0.17)^n.
    a.setStickZ(0.0);
    for (int i = 0; i < 3000; ++i) a.doSimulate();
    ASSERT_EQ(a.step, 0.006);
    const double z0 = a.getStickZPos();
    a.setStickZ(0.1);
    for (int i = 0; i < 10; ++i) a.doSimulate();
    EXPECT_NEAR(a.getStickZPos(), 0.1 - (0.1 - z0) * std::pow(1 - 0.006 / 0.17, 10), 1e-12);
}

TEST(AIAerodyneFM, FreezeAllChangesNothingAndFreezeMotionOnlyMovesControls) {
    auto a = parked();
    a->initAirStart(Vec(0, 50, 0), Vec(10, 0, 0), 0, 0, 0);
    a->setFreeze(AIFreezeAll);
    a->setStickX(1);
    a->setFuel(100);
    const double step = a->step;
    a->simulate(1.0);
    EXPECT_EQ(a->getStickXPos(), 0.0);
    EXPECT_EQ(a->getDynamicBody()->mass, 10000.0);
    EXPECT_EQ(a->getPosition(), Vec(0, 50, 0));
    EXPECT_EQ(a->step, step);

    a->setFreeze(AIFreezeMotion);
    a->simulate(0.06);
    EXPECT_GT(a->getStickXPos(), 0.0);
    EXPECT_EQ(a->getDynamicBody()->mass, 10100.0);
    EXPECT_EQ(a->getPosition(), Vec(0, 50, 0));
    EXPECT_EQ(a->getVelocity_w(), Vec(10, 0, 0));
    EXPECT_EQ(a->step, step);  // height 50 would ask for 0.02 s

    // On the ground the legs are not stepped either: no contact found, no
    // compression, the wheels not turned (a stepped wheel reads a full turn).
    auto g = parked();
    g->setFreeze(AIFreezeMotion);
    g->simulate(0.06);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g->getStrutCompression(i), 0.0) << "leg " << i << " stepped under a motion freeze";
        EXPECT_EQ(g->getWheelRotationPhase(i), 0.0) << "leg " << i << " stepped under a motion freeze";
    }
    EXPECT_FALSE(g->mainPost1->contactFlag) << "leg stepped under a motion freeze";
    g->setFreeze(AIFreezeNone);
    g->simulate(0.006);
    EXPECT_TRUE(g->mainPost1->contactFlag);  // the same legs, stepped, touch
}

TEST(AIAerodyneFM, UnfreezingFromMotionRunsOneMoreControlStep) {
    for (AIFreezeState from : {AIFreezeMotion, AIFreezeAll}) {
        auto a = parked();
        a->setFreeze(from);
        a->setStickX(1);
        a->setFreeze(from);  // the same state again does nothing
        EXPECT_EQ(a->getStickXPos(), 0.0);
        a->setFreeze(AIFreezeNone);
        EXPECT_EQ(a->getStickXPos(), from == AIFreezeMotion ? 2.9 * 0.006 : 0.0);
    }
}

TEST(AIAerodyneFM, UnfreezingDropsTheForcesGatheredWhileFrozen) {
    for (AIFreezeState from : {AIFreezeMotion, AIFreezeAll}) {
        Probe a;
        a.initAirStart(Vec(0, 500, 0), Vec(), 0, 0, 0);
        levelGround(a);
        a.setFreeze(from);
        // What a derived model would have added while frozen.
        a.body->addForce_w(Vec(1.0e6, 0, 0));
        a.body->addMoment_l(Vec(0, 1.0e6, 0));
        a.setFreeze(AIFreezeNone);
        a.simulate(0.006);
        // One free-fall step: gravity alone.
        EXPECT_EQ(a.getVelocity_w().x, 0.0) << "a force gathered while frozen survived unfreezing from " << from;
        EXPECT_NEAR(a.getVelocity_w().y, -kG * 0.006, 1e-12);
        EXPECT_EQ(a.getRotateSpeed_w(), Vec()) << "a moment gathered while frozen survived unfreezing from " << from;
    }
}

TEST(AIAerodyneFM, StepLengthSwitchesAtFifteenMetresAboveTheSurface) {
    // After one step the body has fallen by g*dt^2 (0.35 mm).
    for (double y : {115.0, 115.001}) {
        Probe a;
        a.initAirStart(Vec(0, y, 0), Vec(), 0, 0, 0);
        levelGround(a, 100.0);
        a.simulate(0.006);
        EXPECT_EQ(a.step, y > 115.0005 ? 0.02 : 0.006) << y;
        EXPECT_EQ(a.getDynamicBody()->step, a.step);
    }
}

TEST(AIAerodyneFM, TurningDeckAddsTheVelocityOfEachContactPoint) {
    Probe a;
    a.initAirStart(Vec(0, 0, 0), Vec(), 0.0f, 0.0f, 0.0f);
    // Centre 10 m behind the first main leg along world x: d = (10, -, 0).
    const Vec p1 = a.mainPost1->pos_l;
    a.setSurfaceProp(0.0, Vec(0, 1, 0), Vec(), Vec(p1.x - 10.0, 0, p1.z), 0.1f, 1.3f);
    EXPECT_NEAR(a.mainPost1->surfaceVelocity_w.x, 0.0, 1e-9);
    EXPECT_NEAR(a.mainPost1->surfaceVelocity_w.z, -1.0, 1e-7);
    // Centre 10 m to -z of it: d = (0, -, 10) gives (1, 0, 0).
    a.setSurfaceProp(0.0, Vec(0, 1, 0), Vec(), Vec(p1.x, 0, p1.z - 10.0), 0.1f, 0.0f);
    EXPECT_NEAR(a.mainPost1->surfaceVelocity_w.x, 1.0, 1e-7);
    EXPECT_NEAR(a.mainPost1->surfaceVelocity_w.z, 0.0, 1e-9);
    // Calling twice does not add up; surfaceYaw changes nothing.
    const Vec before = a.supportPost->surfaceVelocity_w;
    a.setSurfaceProp(0.0, Vec(0, 1, 0), Vec(), Vec(p1.x, 0, p1.z - 10.0), 0.1f, 2.0f);
    EXPECT_EQ(a.supportPost->surfaceVelocity_w, before);
    // No turn: exactly the given velocity.
    a.setSurfaceProp(3.0, Vec(0, 1, 0), Vec(1, 2, 3), Vec(50, 0, 50), 0.0f, 1.0f);
    for (AIGearPost* p : {a.mainPost1, a.mainPost2, a.supportPost}) {
        EXPECT_EQ(p->surfaceVelocity_w, Vec(1, 2, 3));
        EXPECT_EQ(p->surfaceHeight, 3.0);
    }
}

// The usual report is decided by a short test and everything else by the
// full check; at the edges of the bounds both must store what the bounds
// say: a height or speed on its bound and a normal within 1 % of unit length
// as given, anything beyond limited or made of unit length.
TEST(AIAerodyneFM, SurfaceReportsAtTheEdgesOfTheirBoundsAreStoredAsTheBoundsSay) {
    const double up = 1.0 / std::sqrt(1.02);  // makes the downward normal below of unit length
    const struct {
        double height;
        Vec normal, velocity;
        double storedHeight;
        Vec storedNormal;
        double storedSpeed;
    } cases[] = {
        {1e7, Vec(0, 1, 0), Vec(), 1e7, Vec(0, 1, 0), 0.0},
        {-1e7 - 2.0, Vec(0, 1, 0), Vec(), -1e7, Vec(0, 1, 0), 0.0},
        {0.0, Vec(0, 1.0099, 0), Vec(), 0.0, Vec(0, 1.0099, 0), 0.0},
        {0.0, Vec(0, 0.9901, 0), Vec(), 0.0, Vec(0, 0.9901, 0), 0.0},
        {0.0, Vec(0, 1.0101, 0), Vec(), 0.0, Vec(0, 1, 0), 0.0},
        {0.0, Vec(0, 0.9899, 0), Vec(), 0.0, Vec(0, 1, 0), 0.0},
        {0.0, Vec(0.1 * up, -up, 0.1 * up), Vec(), 0.0, Vec(0, 1, 0), 0.0},
        {0.0, Vec(0.6, 0.8, 0), Vec(0, 0, -300), 0.0, Vec(0.6, 0.8, 0), 300.0},
        {0.0, Vec(0, 1, 0), Vec(0, 0, -600), 0.0, Vec(0, 1, 0), 300.0},
        {0.0, Vec(0, 1, 0), Vec(240, 0, 180.001), 0.0, Vec(0, 1, 0), 300.0},
    };
    for (const auto& k : cases) {
        Probe a;
        a.setSurfaceProp(k.height, k.normal, k.velocity, Vec(), 0.0f, 0.0f);
        for (AIGearPost* p : {a.mainPost1, a.mainPost2, a.supportPost}) {
            EXPECT_EQ(p->surfaceHeight, k.storedHeight) << k.height;
            EXPECT_NEAR(p->surfaceNormal_w.x, k.storedNormal.x, 1e-12) << k.normal.y;
            EXPECT_NEAR(p->surfaceNormal_w.y, k.storedNormal.y, 1e-12) << k.normal.y;
            EXPECT_NEAR(p->surfaceNormal_w.z, k.storedNormal.z, 1e-12) << k.normal.y;
            const Vec& v = p->surfaceVelocity_w;
            EXPECT_NEAR(Math::length(v), k.storedSpeed, 1e-9) << k.velocity.z;
            // Limited along the reported direction.
            if (k.storedSpeed > 0.0) {
                EXPECT_NEAR(Math::dot(v, k.velocity) / Math::length(k.velocity), k.storedSpeed, 1e-9);
            }
        }
    }
}

TEST(AIAerodyneFM, TurningDeckMovesEveryLegOfARotatedBody) {
    // The world position of a body point, from the attitude by hand: yaw
    // about world y (+x toward -z), then pitch about body z (nose up), then
    // roll about body x (right side down).
    auto world = [](const Vec& B, float yaw, float pitch, float roll, const Vec& p) {
        const double cy = std::cos(double(yaw)), sy = std::sin(double(yaw));
        const double cp = std::cos(double(pitch)), sp = std::sin(double(pitch));
        const double cr = std::cos(double(roll)), sr = std::sin(double(roll));
        const Vec r(p.x, cr * p.y - sr * p.z, sr * p.y + cr * p.z);                   // roll
        const Vec q(cp * r.x - sp * r.y, sp * r.x + cp * r.y, r.z);                   // pitch
        return Vec(B.x + cy * q.x + sy * q.z, B.y + q.y, B.z - sy * q.x + cy * q.z);  // yaw
    };
    struct Case {
        float yaw, pitch, roll;
    };
    const Case attitudes[] = {{0.0f, 0.0f, 0.0f}, {0.7f, 0.0f, 0.0f}, {-2.0f, 0.15f, 0.0f}, {2.5f, -0.1f, 0.2f}};
    AIAerodyneInit pair;
    pair.supportGearPos_l.z = 1.0;
    const Vec B(30.0, 4.0, -12.0), centre(5.0, 99.0, 7.0), deck(8.0, 0.5, -1.0);
    const double w = double(0.1f);
    for (const Case& c : attitudes) {
        Probe a(pair, 0.006);
        a.initAirStart(B, Vec(), c.yaw, c.pitch, c.roll);
        a.setSurfaceProp(0.0, Vec(0, 1, 0), deck, centre, 0.1f, 0.0f);
        const char* names[] = {"mainPost1", "mainPost2", "supportPost", "supportPost2"};
        AIGearPost* posts[] = {a.mainPost1, a.mainPost2, a.supportPost, a.supportPost2};
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(posts[i], nullptr);
            const Vec p = world(B, c.yaw, c.pitch, c.roll, posts[i]->pos_l);
            const Vec expected(deck.x + w * (p.z - centre.z), deck.y, deck.z - w * (p.x - centre.x));
            const Vec got = posts[i]->surfaceVelocity_w;
            EXPECT_NEAR(got.x, expected.x, 1e-5)
                << "turning deck at " << names[i] << ", yaw " << c.yaw << " pitch " << c.pitch << " roll " << c.roll;
            EXPECT_EQ(got.y, expected.y) << names[i];
            EXPECT_NEAR(got.z, expected.z, 1e-5)
                << "turning deck at " << names[i] << ", yaw " << c.yaw << " pitch " << c.pitch << " roll " << c.roll;
        }
    }
}

TEST(AIAerodyneFM, GearQueriesByIndex) {
    auto a = parked();
    a->simulate(2.0);
    EXPECT_GT(a->getStrutCompression(0), 0.0);
    EXPECT_GT(a->getStrutCompression(1), 0.0);
    EXPECT_GT(a->getStrutCompression(2), 0.0);
    EXPECT_EQ(a->getStrutCompression(3), 0.0);
    EXPECT_EQ(a->getWheelRotationPhase(-1), 0.0);
    EXPECT_EQ(a->getEngineRelativeRPM(1), 0.0);
    EXPECT_EQ(a->getSupportGearPostRelativeYaw(), 0.0);
    a->supportPost->setRelativeYaw(-0.5f);
    EXPECT_FLOAT_EQ(float(a->getSupportGearPostRelativeYaw()), -0.5f);
    a->supportPost->yawLim = 0.0f;
    EXPECT_EQ(a->getSupportGearPostRelativeYaw(), 0.0);
}

TEST(AIAerodyneFM, GroundMobilityNeedsIntactIndexedWheels) {
    AIAerodyneInit pair;
    pair.supportGearPos_l.z = 1.0;
    Probe a(pair, 0.006);
    EXPECT_TRUE(a.isGroundMobility());
    a.supportPost2->wheelIntegrity = 0.0;  // not consulted
    EXPECT_TRUE(a.isGroundMobility());
    a.mainPost2->wheelIntegrity = 0.5;
    EXPECT_FALSE(a.isGroundMobility());
}

TEST(AIAerodyneFM, AngleCacheIsFilledOncePerStep) {
    Probe a;
    a.initAirStart(Vec(0, 1000, 0), Vec(10, -10, 0), 0, 0, 0);
    EXPECT_FALSE(a.commonAoAValid);
    EXPECT_NEAR(a.getCommonAoA(), M_PI / 4, 1e-12);
    EXPECT_TRUE(a.commonAoSValid);  // one call fills both
    // Cached across a start operation that changes the velocity...
    a.initAirStart(Vec(0, 1000, 0), Vec(10, 0, 10), 0, 0, 0);
    EXPECT_NEAR(a.getCommonAoA(), M_PI / 4, 1e-12);
    // ...until a step ends.
    a.simulate(0.02);
    EXPECT_FALSE(a.commonAoAValid);
    EXPECT_NEAR(a.getCommonAoS(), std::asin(10 / std::sqrt(200.0)), 1e-3);
}

TEST(AIAerodyneFM, TimePositionExtrapolatesTheUnsimulatedRemainder) {
    Probe a;
    a.initAirStart(Vec(0, 1000, 0), Vec(100, 0, 0), 0, 0, 0);
    a.simulate(0.04);  // two whole 0.02 s steps
    EXPECT_EQ(a.getTimePosition(), a.getPosition());
    a.simulate(0.01);
    EXPECT_NEAR(a.getTimePosition().x - a.getPosition().x, 100 * 0.01, 1e-9);
}

// ---------------------------------------------------------------- physics of the whole aircraft

TEST(AIAerodynePhysics, SettlesOnItsGearAndStaysPut) {
    auto a = parked();
    a->simulate(5.0);
    // Settled: no bouncing left.
    EXPECT_LT(std::fabs(a->getVelocity_w().y), 1e-4);
    EXPECT_LT(Math::length(a->getRotateSpeed_w()), 1e-4);
    // At rest the load factor is the world's up in body axes: (0, 1, 0)
    // tilted by the standing pitch.
    const Vec g = a->calcGFactor();
    EXPECT_NEAR(g.x, std::sin(a->getPitch()), 1e-4);
    EXPECT_NEAR(g.y, std::cos(a->getPitch()), 1e-4);
    EXPECT_NEAR(g.z, 0.0, 1e-6);

    // No creep over a long time.
    const Vec p0 = a->getPosition();
    a->simulate(120.0);
    EXPECT_LT(Math::length(a->getPosition() - p0), 1e-3);

    // Statics: vertical loads balance the weight and the pitching moment
    // about the mass centre; each strut stands where its spring law carries
    // its load. The loads act at the strut tops.
    const double W = 10000.0 * kG;
    const double th = a->getPitch();
    auto arm = [&](const AIGearPost* p) { return p->strutTop_l.x * std::cos(th) - p->strutTop_l.y * std::sin(th); };
    const double am = -arm(a->mainPost1), as = arm(a->supportPost);
    const double Ns = W * am / (am + as), Nm = 0.5 * (W - Ns);
    auto compression = [](const AIGearPost* p, double N) {
        return std::pow(N / p->springStiffness, 1.0 / p->springExponent) / p->strutLength;
    };
    EXPECT_NEAR(a->getStrutCompression(1), compression(a->mainPost1, Nm), 0.005);
    EXPECT_NEAR(a->getStrutCompression(2), compression(a->mainPost2, Nm), 0.005);
    EXPECT_NEAR(a->getStrutCompression(0), compression(a->supportPost, Ns), 0.005);
    const double sumN = a->mainPost1->force_l.y + a->mainPost2->force_l.y + a->supportPost->force_l.y;
    EXPECT_NEAR(sumN, W, W * 1e-3);
}

TEST(AIAerodynePhysics, CoastsDownAtTheRollingResistance) {
    auto a = parked(AIAerodyneInit(), Vec(5, 0, 0));
    a->simulate(1.0);  // let the struts settle
    const double v0 = horizontalSpeed(*a);
    a->simulate(5.0);
    // 3 % of the weight on free wheels, whatever the load distribution.
    EXPECT_NEAR(v0 - horizontalSpeed(*a), 0.03 * kG * 5.0, 0.02);
}

TEST(AIAerodynePhysics, BrakesStopItInTheDistanceTyreFrictionGives) {
    auto a = parked(AIAerodyneInit(), Vec(5, 0, 0));
    a->simulate(1.0);
    const double v0 = horizontalSpeed(*a);
    const double x0 = a->getPosition().x;
    a->setWheelBrakeOnOff(true);
    a->simulate(4.0);
    EXPECT_LT(horizontalSpeed(*a), 0.01);
    // Braked mains at 45 %, free nose wheel at 3 %; braking at the strut tops
    // moves load onto the nose. Moment balance about the mass centre with
    // the strut-top heights (1.515 m main, 1.65 m support) and arms (0.41 m,
    // 4.41 m): Ns/Nm = (0.41 + 1.515*0.45) / (4.41 - 1.65*0.03).
    const double ratio = (0.41 + 1.515 * 0.45) / (4.41 - 1.65 * 0.03);
    const double fm = 1.0 / (1.0 + ratio), fs = 1.0 - fm;
    const double decel = kG * (0.45 * fm + 0.03 * fs);
    EXPECT_NEAR(a->getPosition().x - x0, v0 * v0 / (2 * decel), 0.05 * v0 * v0 / (2 * decel));
}

TEST(AIAerodynePhysics, HoldsWithBrakesOnASlopeUpToTwoDegrees) {
    for (double deg : {1.0, 2.0}) {
        const double s = deg * M_PI / 180.0;
        auto a = parked();
        a->setWheelBrakeOnOff(true);
        // Ground falling away toward +x.
        a->setSurfaceProp(0.0, Vec(std::sin(s), std::cos(s), 0), Vec(), Vec(), 0.0f, 0.0f);
        a->simulate(10.0);
        const Vec p0 = a->getPosition();
        a->simulate(120.0);
        EXPECT_LT(Math::length(a->getPosition() - p0), 1e-3) << deg;
    }
}

TEST(AIAerodynePhysics, MovesWithAMovingDeck) {
    const Vec deck(8, 0, 0);
    auto a = parked(AIAerodyneInit(), deck);
    a->setSurfaceProp(0.0, Vec(0, 1, 0), deck, Vec(), 0.0f, 0.0f);
    a->setWheelBrakeOnOff(true);
    a->simulate(5.0);  // settling pitches the body, which moves its origin
    const Vec p0 = a->getTimePosition();
    a->simulate(30.0);
    EXPECT_NEAR(a->getVelocity_w().x, 8.0, 1e-3);
    // The host's time, not the last whole step, is what the deck has moved in.
    EXPECT_NEAR(a->getTimePosition().x - p0.x, 8.0 * 30.0, 0.01);
    EXPECT_NEAR(a->getTimePosition().z - p0.z, 0.0, 1e-3);
}

TEST(AIAerodynePhysics, FallsFreelyInTheAirAtTheHighStep) {
    Probe a;
    a.initAirStart(Vec(0, 1000, 0), Vec(), 0, 0, 0);
    levelGround(a);
    // The first step switches to the high step and is charged 0.02 s, which
    // leaves the accumulator at -0.014 s.
    a.simulate(0.006);
    EXPECT_EQ(a.step, 0.02);
    EXPECT_NEAR(a.accumulator, -0.014, 1e-15);
    const double v0 = a.getVelocity_w().y;
    a.simulate(1.024);  // then exactly 50 steps of 0.02 s
    EXPECT_NEAR(a.getVelocity_w().y - v0, -kG * 1.0, 1e-9);
    const Vec g = a.calcGFactor();
    EXPECT_NEAR(g.y, 1.0 - kG / 9.8, 1e-9);  // weightless but for the two divisors
}

// ---------------------------------------------------------------- host post classes

namespace {
// A host's leg: counts its steps and otherwise steps as the library's does.
class CountingPost : public AIGearPost {
public:
    explicit CountingPost(const AIGearPost& p) : AIGearPost(p) {}
    void simulate(double dt) override {
        ++steps;
        AIGearPost::simulate(dt);
    }
    int steps = 0;
};
// A host's leg class that changes nothing.
class PlainDerivedPost : public AIGearPost {
public:
    explicit PlainDerivedPost(const AIGearPost& p) : AIGearPost(p) {}
};
}  // namespace

TEST(AIAerodyneHostPosts, AnOverriddenSimulateRunsInEveryStepInTheAirAndOnTheGround) {
    Probe a;
    a.initAirStart(Vec(0, 2.5, 0), Vec(), 0, 0, 0);
    levelGround(a);
    auto* p = new CountingPost(*a.mainPost1);
    delete a.mainPost1;
    a.mainPost1 = p;
    int steps = 0;
    bool touched = false;
    for (int i = 0; i < 120; ++i) {
        const double before = a.accumulator;
        a.simulate(1.0 / 60);
        steps += int(std::lround((before + 1.0 / 60 - a.accumulator) / a.step));
        touched = touched || p->contactFlag;
    }
    EXPECT_TRUE(touched);  // it fell onto its wheels within the 2 s
    EXPECT_EQ(p->steps, steps);
}

TEST(AIAerodyneHostPosts, DerivedPostsFlyBitForBitAsTheLibrarysOwn) {
    // Fallen from a height, bounced and rolled out: the library's posts take
    // their short ways while hanging still in the air; a host's class takes
    // the virtual call, and both must give the same aircraft.
    Probe own, host;
    for (Probe* m : {&own, &host}) {
        m->initAirStart(Vec(0, 3.0, 0), Vec(4, 0, 0), 0, 0.02f, 0.01f);
        levelGround(*m);
    }
    for (AIGearPost** slot : {&host.mainPost1, &host.mainPost2, &host.supportPost}) {
        AIGearPost* p = new PlainDerivedPost(**slot);
        delete *slot;
        *slot = p;
    }
    for (int i = 0; i < 240; ++i) {
        own.simulate(1.0 / 60);
        host.simulate(1.0 / 60);
    }
    EXPECT_EQ(own.getPosition(), host.getPosition());
    EXPECT_EQ(own.getVelocity_w(), host.getVelocity_w());
    EXPECT_EQ(own.getWheelRotationPhase(1), host.getWheelRotationPhase(1));
    EXPECT_GT(own.getStrutCompression(1), 0.0);
}

// ---------------------------------------------------------------- read-outs

TEST(AIAerodyneReadOuts, GearPostByIndex) {
    AIAerodyneInit pair;
    pair.supportGearPos_l.z = 1.2;
    for (const AIAerodyneInit& r : {AIAerodyneInit(), pair}) {
        Probe a(r, 0.006);
        const bool isPair = a.supportPost2 != nullptr;
        EXPECT_EQ(a.getGearPost(0), a.supportPost);
        EXPECT_EQ(a.getGearPost(1), a.mainPost1);
        EXPECT_EQ(a.getGearPost(2), a.mainPost2);
        EXPECT_LT(a.getGearPost(1)->getPos_l().z, 0.0);  // left
        EXPECT_GT(a.getGearPost(2)->getPos_l().z, 0.0);  // right
        EXPECT_EQ(a.getGearPost(3), a.supportPost2) << isPair;
        if (isPair) {
            EXPECT_EQ(a.getGearPost(3)->getPos_l(), Vec(4.41, -1.86, 1.2));
        }
        // No tail skid on an aerodyne, and nothing past it.
        for (int i : {-1, 4, 5, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
            EXPECT_EQ(a.getGearPost(i), nullptr) << i;
    }
}

TEST(AIAerodyneReadOuts, AtRestTheLegsCarryTheWeightAndNoForceIsLeft) {
    AIAerodyneInit pair;
    pair.supportGearPos_l.z = 1.2;
    for (const AIAerodyneInit& r : {AIAerodyneInit(), pair}) {
        auto a = parked(r);
        a->setFuel(400.0);
        a->simulate(10.0);
        const double W = (r.emptyMass + 400.0) * kG;
        double carried = 0.0;
        for (int i = 0; i < 4; ++i) {
            const AIGearPost* p = a->getGearPost(i);
            if (!p)
                continue;
            EXPECT_TRUE(p->getContactFlag()) << i;
            EXPECT_TRUE(p->getStaticHold()) << i;
            EXPECT_NEAR(p->getWheelSpeed(), 0.0, 1e-3) << i;
            EXPECT_GT(p->getNormalForce(), 0.02 * W) << i;  // every leg stands
            carried += p->getNormalForce();                 // level ground: the normal is world up
        }
        EXPECT_NEAR(carried, W, 0.01 * W);
        // The step integrated next to nothing: weight and gear cancel.
        const DynamicBody* b = a->getDynamicBody();
        EXPECT_LT(Math::length(b->getLastForce_w()), 1e-3 * W);
        EXPECT_LT(Math::length(b->getLastMoment_l()), 1e-3 * W);
        EXPECT_EQ(b->getForceSum_w(), Vec());  // cleared after the step, as before
    }
}

TEST(AIAerodyneReadOuts, InTheAirNoLegCarriesAndTheLastForceIsTheWeight) {
    Probe a;
    a.setFuel(300.0);
    a.initAirStart(Vec(0, 1000, 0), Vec(30, -5, 0), 0.3f, 0.1f, -0.2f);
    levelGround(a);
    a.simulate(1.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(a.getGearPost(i)->getContactFlag()) << i;
        EXPECT_EQ(a.getGearPost(i)->getNormalForce(), 0.0) << i;
    }
    const double W = 10300.0 * kG;
    EXPECT_EQ(a.getDynamicBody()->getLastForce_w(), Vec(0.0, -W, 0.0));
    EXPECT_EQ(a.getDynamicBody()->getLastMoment_l(), Vec());
}

// ---------------------------------------------------------------- steering

TEST(AIAerodyneSteering, CommandIsClampedAndNaNIgnored) {
    AIAerodyneInit pair;
    pair.supportGearPos_l.z = 1.2;
    Probe a(pair, 0.006);
    EXPECT_EQ(a.getSteering(), 0.0);
    const struct {
        double in, out;
    } cases[] = {{0.25, 0.25}, {-2.0, -1.0}, {HUGE_VAL, 1.0}, {kNaN, 1.0}, {-HUGE_VAL, -1.0}, {-0.0, 0.0}};
    for (const auto& c : cases) {
        a.setSteering(c.in);
        EXPECT_EQ(a.getSteering(), c.out) << c.in;
        if (c.out == 0.0) {
            EXPECT_FALSE(std::signbit(a.getSteering())) << c.in;
        }
        // Both legs of the pair, in their own sense (+ to the left).
        EXPECT_EQ(a.supportPost->steeringCmd, -c.out) << c.in;
        EXPECT_EQ(a.supportPost2->steeringCmd, -c.out) << c.in;
    }
}

TEST(AIAerodyneSteering, TheWheelFollowsAtOneFullDeflectionASecond) {
    Probe a;
    a.initAirStart(Vec(0, 1000, 0), Vec(), 0, 0, 0);  // the gear need not touch to steer
    a.simulate(0.02);                                 // the first step picks the 0.02 s step for this height
    a.setSteering(1.0);
    // The cap holds until the lag's own rate (1 - pos) / 0.17 s falls below
    // it, at pos = 0.83: until then it moves 1 per second.
    double last = a.getSteeringPos();
    for (int i = 0; i < 25; ++i) {
        a.simulate(0.02);
        const double pos = a.getSteeringPos();
        EXPECT_NEAR(pos - last, 0.02, 1e-6) << i;
        last = pos;
    }
    EXPECT_NEAR(last, 0.5, 1e-5);
    // Right: the wheel yaws toward +z, which is the negative yaw of the leg.
    EXPECT_NEAR(a.supportPost->relativeYaw, -0.5 * 0.5235988f, 1e-6);
    a.simulate(1.5);  // 0.33 s of cap, then about e^(-1.17 / 0.17) of the rest
    EXPECT_NEAR(a.getSteeringPos(), 1.0, 1e-3);
    a.simulate(3.0);
    EXPECT_EQ(a.getSteeringPos(), 1.0);  // and it settles exactly
    EXPECT_EQ(a.supportPost->relativeYaw, -0.5235988f);
    // Back to the centre at the same rate.
    a.setSteering(0.0);
    a.simulate(0.2);
    EXPECT_NEAR(a.getSteeringPos(), 0.8, 1e-5);
}

TEST(AIAerodyneSteering, FullSteeringTurnsARollingAircraftTheWayItPoints) {
    // Rolling slowly with the nose wheel at its 30 deg limit, the aircraft
    // turns like a bicycle about the main axle: yaw rate = v tan(30 deg) / L,
    // L = 4.41 + 0.41 m from the main axle to the nose wheel. + steers right,
    // so the yaw falls.
    const double L = 4.41 + 0.41;
    for (double s : {1.0, -1.0}) {
        auto a = parked(AIAerodyneInit(), Vec(4, 0, 0));
        a->simulate(1.0);
        a->setSteering(s);
        a->simulate(2.0);
        const double yaw0 = a->getYaw();
        a->simulate(1.0);
        EXPECT_LT(s * (a->getYaw() - yaw0), -0.2) << s;  // turned the way it was steered
        const double v = a->getDynamicBody()->calcSpeedInPoint_l(Vec(-0.41, -1.81, 0.0)).x;
        const double rate = a->getRotateSpeed_w().y;
        EXPECT_NEAR(rate, -s * v * std::tan(M_PI / 6) / L, 0.05 * v * std::tan(M_PI / 6) / L) << s;
    }
}

// ---------------------------------------------------------------- copies

TEST(AIAerodyneCopy, ACopyOwnsItsPartsAndFliesIdentically) {
    AIAerodyneInit pair;
    pair.supportGearPos_l.z = 1.0;
    auto a = parked(pair, Vec(3, 0, 0));
    a->setFuel(300);
    a->simulate(0.5);
    Probe b(*a);
    EXPECT_NE(b.body, a->body);
    for (AIGearPost* p : {b.mainPost1, b.mainPost2, b.supportPost, b.supportPost2}) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->body, b.body);
    }
    for (int i = 0; i < 200; ++i) {
        a->setStickX(std::sin(i * 0.1));
        b.setStickX(std::sin(i * 0.1));
        a->simulate(1.0 / 60);
        b.simulate(1.0 / 60);
    }
    EXPECT_EQ(a->getPosition(), b.getPosition());
    EXPECT_EQ(a->getVelocity_w(), b.getVelocity_w());
    EXPECT_EQ(a->getStrutCompression(0), b.getStrutCompression(0));

    // Independent: braking the copy leaves the source rolling.
    b.setWheelBrakeOnOff(true);
    b.simulate(3.0);
    a->simulate(3.0);
    EXPECT_LT(horizontalSpeed(b), 0.01);
    EXPECT_GT(horizontalSpeed(*a), 0.5);
}

TEST(AIAerodyneCopy, AssignmentCopiesIntoAnExistingModelWithoutSharing) {
    AIAerodyneInit pair;
    pair.supportGearPos_l.z = 1.0;
    auto withPair = parked(pair);
    auto single = parked();
    withPair->simulate(0.3);
    single->simulate(0.7);

    Probe target(pair, 0.006);  // has a pair
    DynamicBody* ownBody = target.body;
    target = *single;           // pair removed
    EXPECT_EQ(target.body, ownBody);
    EXPECT_EQ(target.supportPost2, nullptr);
    EXPECT_EQ(target.getPosition(), single->getPosition());
    target = *withPair;         // pair created, on the target's body
    ASSERT_NE(target.supportPost2, nullptr);
    EXPECT_EQ(target.supportPost2->body, ownBody);
    EXPECT_EQ(target.mainPost1->body, ownBody);
    target = *withPair;         // pair reused
    target = target;            // self-assignment is harmless
    target.simulate(0.1);
    withPair->simulate(0.1);
    EXPECT_EQ(target.getPosition(), withPair->getPosition());
}
