#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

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

TEST(AIAerodyneFM, HotStartPitchPutsBothWheelsOnLevelGround) {
    Probe a;
    a.initAirStart(Vec(), Vec(), 0.0f, 0.0f, 0.25f);
    a.initHotStart(Vec(1, 2, 3), 0.5f, Vec(4, 0, 0));
    EXPECT_NEAR(a.getPitch(), std::atan(0.05 / 4.82), 1e-7);
    EXPECT_NEAR(a.getRoll(), 0.25, 1e-7);  // roll kept
    EXPECT_NEAR(a.getYaw(), 0.5, 1e-7);
    EXPECT_EQ(a.getPosition(), Vec(1, 2, 3));
    EXPECT_EQ(a.getVelocity_w(), Vec(4, 0, 0));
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
    // A literal point, each component limited to 100 m from the body origin.
    a.setPayload(200, Vec(99999.9, 0, 99999.9));
    EXPECT_DOUBLE_EQ(a.getDynamicBody()->mass, 10400.0);
    EXPECT_NEAR(a.getDynamicBody()->massCenter_l.z, 200 * 100.0 / 10400.0, 1e-12);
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
