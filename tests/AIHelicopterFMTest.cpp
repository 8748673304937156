#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/AttitudeMatrix.h"
#include "common/Helicopters.h"

using namespace Karvex;
using namespace Karvex::Tobrin;
using TobrinTest::fly;
using TobrinTest::placeOnGround;
using Vec = Math::Vector<3, double>;

namespace {

class Probe : public AIHelicopterFM {
public:
    using AIHelicopterFM::AIHelicopterFM;
    using AIHelicopterFM::airplane;
    using AIHelicopterFM::apuOn;
    using AIHelicopterFM::apuRelativeRPM;
    using AIHelicopterFM::bladeIF;
    using AIHelicopterFM::body;
    using AIHelicopterFM::doSimulate;
    using AIHelicopterFM::engines;
    using AIHelicopterFM::fuel;
    using AIHelicopterFM::mainPost1;
    using AIHelicopterFM::rotor;
    using AIHelicopterFM::rotorPhase;
    using AIHelicopterFM::rotorPos_l;
    using AIHelicopterFM::rudderPos;
    using AIHelicopterFM::startTime;
    using AIHelicopterFM::stickXPos;
    using AIHelicopterFM::stickZPos;
    using AIHelicopterFM::supportPost;
    using AIHelicopterFM::supportPost2;
    using AIHelicopterFM::tailGearPost;
    using AIHelicopterFM::throttlePos;

    double enginePower() const {
        double p = 0;
        for (unsigned i = 0; i < getEnginesNum(); ++i) p += engines[i]->power;
        return p;
    }
    // One step whose forces stay in the body's sums: AIFreezeMotion runs the
    // whole helicopter step but neither integrates nor clears.
    void frozenStep() {
        body->resetForce();
        body->resetMoment();
        freeze = AIFreezeMotion;
        doSimulate();
        freeze = AIFreezeNone;
    }
};

AIHelicopterInit schemeRecord(int scheme) {
    AIHelicopterInit r;
    r.rotorScheme = scheme;
    return r;
}

// Hovering in the air, well clear of the ground, engines and rotor running.
void airStart(AIHelicopterFM& h, double height = 500.0) {
    h.setFuel(1000);
    h.initAirStart(Vec(0, height, 0), Vec(), 0.0f, 0.0f, 0.0f);
    TobrinTest::levelGround(h);
}

}  // namespace

// ---------------------------------------------------------------- assembly

TEST(AIHelicopterFM, DefaultModel) {
    Probe h;
    EXPECT_EQ(h.getEnginesNum(), 2u);
    EXPECT_EQ(h.getEnginesSafeNum(), 2u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h.bladeIF[i], 1.0);
    EXPECT_EQ(h.getRotorIF(), 1.0);
    EXPECT_EQ(h.rotorPos_l, Vec(0.13, 2.0, 0.0));
    EXPECT_EQ(h.getAPU_RPM_Delay(), 0.0);
    EXPECT_EQ(h.getDynamicBody()->mass, 7000.0);
    ASSERT_NE(h.tailGearPost, nullptr);
    EXPECT_EQ(h.tailGearPost->pos_l, Vec(-5.0, 0.0, 0.0));
    EXPECT_EQ(h.tailGearPost->wheelRadius, 0.0);
    EXPECT_EQ(h.tailGearPost->springStiffness, 2000000.0);
    EXPECT_EQ(h.tailGearPost->body, h.body);
    // The support leg castors freely through +-90 deg.
    EXPECT_EQ(h.supportPost->yawLim, 1.5707964f);
    EXPECT_TRUE(h.supportPost->selfAttitude);
    EXPECT_EQ(h.rotor->bladesNum, 6);
    EXPECT_FALSE(h.rotor->tandem);
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_EQ(h.engines[i]->mode, 0);
        EXPECT_EQ(h.engines[i]->body, h.body);
    }
    EXPECT_FALSE(h.getElecPower());
    EXPECT_EQ(h.getEngineRelativeRPM(0), 0.0);
}

TEST(AIHelicopterFM, InitRebuildsEnginesTailSkidAndBladesButKeepsTheRest) {
    AIHelicopterInit r = schemeRecord(RotorSchemeTandem);
    r.APU_RPM_Delay = 5.0;
    Probe h(r);
    EXPECT_EQ(h.getAPU_RPM_Delay(), 5.0);
    EXPECT_TRUE(h.rotor->tandem);
    fly(h, 0.2);

    AIHelicopterInit r2;
    r2.enginesNum = 3;
    r2.bladesNum = 4;
    r2.APU_RPM_Delay = 9.0;
    r2.supportGearPos_l = Vec(-4.0, -1.86, 0.0);  // a tail wheel
    h.start();
    h.init(r2);
    EXPECT_EQ(h.getEnginesNum(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(h.engines[i]->mode, 0);
        EXPECT_EQ(h.engines[i]->relativeRPM, 0.0);
    }
    EXPECT_EQ(h.tailGearPost, nullptr);   // no skid behind a tail wheel
    EXPECT_TRUE(h.rotor->tandem);         // a later scheme leaves the flag
    EXPECT_EQ(h.getAPU_RPM_Delay(), 5.0); // only the constructor takes it
    EXPECT_EQ(h.startTime, 0.001);        // the start sequence is kept
    EXPECT_EQ(h.rotor->bladesNum, 4);
    EXPECT_EQ(h.supportPost->yawLim, 1.5707964f);
}

TEST(AIHelicopterFM, NegativeBladeCountFailsCleanly) {
    AIHelicopterInit bad;
    bad.bladesNum = -1;
    EXPECT_THROW({ AIHelicopterFM h(bad); }, std::bad_array_new_length);
    Probe h;
    EXPECT_THROW(h.init(bad), std::bad_array_new_length);
    // The model is left whole and usable.
    EXPECT_EQ(h.getEnginesNum(), 2u);
    airStart(h);
    fly(h, 1.0);
    EXPECT_TRUE(std::isfinite(h.getPosition().y));
}

TEST(AIHelicopterFM, RotorWithoutBladesIsIntactNotNaN) {
    AIHelicopterInit r;
    r.bladesNum = 0;
    Probe h(r);
    h.setStructureIF(64, 0.0);
    EXPECT_EQ(h.getRotorIF(), 1.0);
    EXPECT_FALSE(h.rotor->destroyed);
    airStart(h);
    fly(h, 1.0);
    EXPECT_EQ(h.rotor->thrust, 0.0);  // no blades, no lift
    EXPECT_TRUE(std::isfinite(h.getPosition().y));
}

// ---------------------------------------------------------------- step

TEST(AIHelicopterFM, FrozenHelicopterChangesNothing) {
    Probe h;
    airStart(h);
    h.start();
    h.setFreeze(AIFreezeAll);
    const double fuel = h.getFuel(), phase = h.getRotorPhase(), rpm = h.getRotorRPM();
    fly(h, 2.0);
    EXPECT_EQ(h.getFuel(), fuel);
    EXPECT_EQ(h.getRotorPhase(), phase);
    EXPECT_EQ(h.getRotorRPM(), rpm);
    EXPECT_EQ(h.startTime, 0.001);
}

TEST(AIHelicopterFM, NoFuelStopsEverythingAndCancelsTheStart) {
    Probe h;
    h.initAirStart(Vec(0, 500, 0), Vec(), 0, 0, 0);  // no fuel on board
    h.start();
    h.apuOn = true;
    h.doSimulate();
    EXPECT_EQ(h.engines[0]->mode, 0);
    EXPECT_EQ(h.engines[1]->mode, 0);
    EXPECT_FALSE(h.apuOn);
    EXPECT_EQ(h.startTime, 0.0);
}

TEST(AIHelicopterFM, ShaftPowerSharesByScheme) {
    const struct {
        int scheme;
        double rudder, share;
    } cases[] = {{0, 1.0, 0.98 * 0.9}, {0, -1.0, 0.98 * 0.8}, {0, 0.0, 0.98 * 0.85},
                 {1, 1.0, 0.98},       {2, -1.0, 0.98}};
    for (const auto& c : cases) {
        Probe h(schemeRecord(c.scheme));
        airStart(h);
        h.rudderPos = c.rudder;
        h.doSimulate();
        ASSERT_GT(h.enginePower(), 1e5);
        EXPECT_NEAR(h.rotor->shaftPower, c.share * h.enginePower(), 1e-9 * h.enginePower()) << c.scheme;
    }
}

TEST(AIHelicopterFM, CollectiveFollowsTheThrottle) {
    Probe h;
    airStart(h);
    h.throttlePos = 0.5;
    h.setThrottle(0.5);
    h.doSimulate();
    EXPECT_NEAR(h.rotor->pitch, 10.5 * M_PI / 180.0, 1e-12);
}

TEST(AIHelicopterFM, StickTiltsTheThrustWithinItsClamps) {
    const struct {
        double stickX, stickZ;
        float a, b;
    } cases[] = {{1.0, 0.0, 0.23f, 0.0f}, {-1.0, 0.0, -0.35f, 0.0f}, {0.0, 1.0, -0.07f, 0.2617f}, {0.0, -2.0, -0.07f, -0.35f}};
    for (const auto& c : cases) {
        Probe h;
        airStart(h);
        h.setStickX(c.stickX);
        h.setStickZ(c.stickZ);
        h.stickXPos = c.stickX;  // as if the lag had caught up
        h.stickZPos = c.stickZ;
        h.frozenStep();
        const double T = h.rotor->thrust;
        ASSERT_GT(T, 1e4);
        // Level body at rest in calm air: the airframe adds nothing, so the
        // sum is the rotor's thrust along row 1 of the tilt.
        const Vec F = h.getDynamicBody()->getForceSum_w();
        const float a = c.a, b = c.b;
        EXPECT_NEAR(F.x, -T * std::sin(a) * std::cos(b), 1e-3 * T) << c.stickX << " " << c.stickZ;
        EXPECT_NEAR(F.y, T * std::cos(a) * std::cos(b), 1e-3 * T);
        EXPECT_NEAR(F.z, T * std::sin(b), 1e-3 * T);
    }
}

TEST(AIHelicopterFM, TandemAppliesTheThrustAtBothRotors) {
    Probe single, tandem(schemeRecord(RotorSchemeTandem));
    for (Probe* h : {&single, &tandem}) {
        airStart(*h);
        h->frozenStep();
    }
    const Vec F1 = single.getDynamicBody()->getForceSum_w();
    const Vec F2 = tandem.getDynamicBody()->getForceSum_w();
    const double T = tandem.rotor->thrust;
    // Two equal forces along the tilted shaft: one at the hub, one at the tail point.
    const Vec shaft = Math::row<float, double>(attitudeMatrix(kNoYaw, float(-0.07), 0.0f), 1);
    EXPECT_NEAR(F2.y, 2 * T * shaft.y, 1e-6 * T);
    EXPECT_NEAR(F1.y, single.rotor->thrust * shaft.y, 1e-6 * T);
    const Vec tail = tandem.airplane->tailPos_l;
    const Vec expectedMz = Math::cross(tandem.rotorPos_l, shaft * T) + Math::cross(tail, shaft * T);
    EXPECT_NEAR(tandem.getDynamicBody()->getMomentSum_l().z, expectedMz.z, 1e-6 * T);
}

TEST(AIHelicopterFM, ApuSpeedReadingAndElectricPower) {
    AIHelicopterInit r;
    r.APU_RPM_Delay = 2.0;
    Probe h(r);
    placeOnGround(h, r, false);
    h.start();
    fly(h, 1.0);
    EXPECT_EQ(h.getEngineRelativeRPM(0), -1.0);  // started, not yet turning
    EXPECT_FALSE(h.getElecPower());
    fly(h, 2.0);
    EXPECT_NEAR(h.getEngineRelativeRPM(0), 0.25 * (3.0 - 2.0), 0.01);
    EXPECT_TRUE(h.getElecPower());  // 0.25 > 0.08
    EXPECT_EQ(h.getEngineRelativeRPM(-1), 0.0);
    EXPECT_EQ(h.getEngineRelativeRPM(3), 0.0);
    // The threshold is the float 0.08: exactly 0.08 as a double already counts.
    h.apuRelativeRPM = 0.07999999821186066;
    EXPECT_FALSE(h.getElecPower());
    h.apuRelativeRPM = 0.08;
    EXPECT_TRUE(h.getElecPower());
}

TEST(AIHelicopterFM, RotorPhaseStaysInOneTurn) {
    Probe h;
    airStart(h);
    for (int i = 0; i < 2000; ++i) {
        h.doSimulate();
        ASSERT_GE(h.getRotorPhase(), 0.0);
        ASSERT_LT(h.getRotorPhase(), 2 * M_PI);
    }
}

// ---------------------------------------------------------------- start modes and power

TEST(AIHelicopterFM, AirAndHotStartsWarmThePowerPlantUp) {
    for (bool air : {true, false}) {
        Probe h;
        h.setFuel(800);
        if (air)
            h.initAirStart(Vec(0, 300, 0), Vec(20, 0, 0), 0.1f, 0.05f, 0.0f);
        else
            h.initHotStart(Vec(0, 2, 0), 0.1f, Vec());
        for (unsigned i = 0; i < 2; ++i) {
            EXPECT_EQ(h.engines[i]->mode, 1);
            EXPECT_EQ(h.engines[i]->throttle, air ? 0.9 : 0.6);
            EXPECT_GT(h.engines[i]->relativeRPM, 0.85);
        }
        EXPECT_NEAR(h.rotor->pitch, air ? 16.5 * M_PI / 180 : 12.0 * M_PI / 180, 1e-15);
        // At full governed power the high air-start pitch holds the rotor lower.
        EXPECT_GT(h.getRotorRelativeRPM(), air ? 0.85 : 0.95);
        EXPECT_EQ(h.rotor->enginesEngaged, 0);  // left as it was
        // Fuel, APU, sequence and the placed position are untouched.
        EXPECT_EQ(h.getFuel(), 800.0);
        EXPECT_FALSE(h.apuOn);
        EXPECT_EQ(h.startTime, 0.0);
        EXPECT_EQ(h.getPosition(), air ? Vec(0, 300, 0) : Vec(0, 2, 0));
    }
}

TEST(AIHelicopterFM, AirStartWarmsUpAtItsOwnHeightOverTheGround) {
    // Out of ground effect the warm-up ends where the full governed power of
    // both engines, 2 x 1670 kW (the cap; 2467 kW would be available at
    // 500 m), meets the rotor's torque Q = c w^2 plus 300 N m of friction.
    // c by hand, in a hover: with x = v_i / (R w) the momentum balance
    // x^2 = 0.08 (16.5 - atan x in deg) 1.5 R chord 0.55 (1 + x^2) / (2 pi R^2)
    // gives x = 0.0933, a blade angle of 11.17 deg, C_L = 0.893, C_D = 0.0197;
    // Q = R 3 (rho/2) (R w)^2 (1 + x^2) R chord (C_D cos phi + 0.55 C_L sin|phi|)
    // gives c = 164.2 kg m^2 at rho = 1.1673 kg/m^3, and c w^3 + 300 w = 3.34 MW
    // w = 27.28 rad/s: 0.868 of the nominal 31.42.
    const double outOfGroundEffect = 0.868;
    Probe unreported, reportedFarBelow, reportedJustBelow;
    unreported.initAirStart(Vec(0, 500, 0), Vec(), 0, 0, 0);
    EXPECT_NEAR(unreported.getRotorRelativeRPM(), outOfGroundEffect, 0.002);
    // Ground reported first, far below: the same warm-up.
    TobrinTest::levelGround(reportedFarBelow);
    reportedFarBelow.initAirStart(Vec(0, 500, 0), Vec(), 0, 0, 0);
    EXPECT_EQ(reportedFarBelow.rotor->omega, unreported.rotor->omega);
    EXPECT_NEAR(reportedFarBelow.rotor->heightAboveGround, 498.35, 1e-9);
    // Ground reported with the rotor at its height: in ground effect the
    // torque falls to 0.85, so the speed rises by 0.85^(-1/3) (friction is a
    // quarter of a per cent of the torque and moves this by less than 1e-4).
    TobrinTest::levelGround(reportedJustBelow, 500.0 - 1.65);
    reportedJustBelow.initAirStart(Vec(0, 500, 0), Vec(), 0, 0, 0);
    EXPECT_NEAR(unreported.getRotorRelativeRPM() / reportedJustBelow.getRotorRelativeRPM(), std::cbrt(0.85), 5e-4);
}

TEST(AIHelicopterFM, ColdStartBrakesTheRotorUntilTheSequenceReleasesIt) {
    Probe h;
    AIHelicopterInit r;
    placeOnGround(h, r, false);
    EXPECT_TRUE(h.rotor->brake);
    h.start();
    h.start();  // ignored while running
    fly(h, 64.0);
    EXPECT_TRUE(h.rotor->brake);
    EXPECT_EQ(h.engines[0]->mode, 0);
    fly(h, 1.5);
    EXPECT_FALSE(h.rotor->brake);
    EXPECT_EQ(h.engines[0]->mode, 2);

    h.stop();
    EXPECT_TRUE(h.rotor->brake);
    EXPECT_FALSE(h.apuOn);
    EXPECT_EQ(h.startTime, 0.0);
    EXPECT_EQ(h.engines[0]->mode, 0);
}

TEST(AIHelicopterFM, SurfaceReachesRotorAirframeAndSkid) {
    Probe h;
    h.initAirStart(Vec(3, 10, 4), Vec(), 0, 0, 0);
    h.setSurfaceProp(11.0, Vec(0, 1, 0), Vec(1, 0, 0), Vec(), 0.5f, 0.0f);
    EXPECT_EQ(h.rotor->heightAboveGround, -2.0);
    h.setSurfaceProp(5.0, Vec(0, 1, 0), Vec(1, 0, 0), Vec(), 0.5f, 0.0f);
    EXPECT_NEAR(h.rotor->heightAboveGround, 3.35, 1e-12);
    EXPECT_EQ(h.airplane->surfacePoint_w, Vec(3, 5, 4));
    // The skid takes the deck's velocity without the turning term; the legs add it.
    EXPECT_EQ(h.tailGearPost->surfaceVelocity_w, Vec(1, 0, 0));
    EXPECT_NE(h.mainPost1->surfaceVelocity_w, Vec(1, 0, 0));
}

TEST(AIHelicopterFM, FixedRotorStopsAndRestartsFromRest) {
    Probe h;
    airStart(h);
    h.setRotorFixed(true);
    EXPECT_TRUE(h.getRotorFixed());
    fly(h, 0.2);
    EXPECT_EQ(h.getRotorRPM(), 0.0);
    h.setRotorFixed(false);
    fly(h, 2.0);
    EXPECT_GT(h.getRotorRPM(), 0.0);
}

// ---------------------------------------------------------------- damage

TEST(AIHelicopterDamage, BladeElementsCapOrRemoveBlades) {
    struct Step {
        int element;
        double integrity;
    };
    const struct {
        std::vector<Step> steps;
        double blade0, blade1, rotorIF;
    } cases[] = {
        {{{64, 0.0}}, 0.0, 1.0, 5.0 / 6},
        {{{64, 0.0}, {65, 0.0}}, 0.0, 1.0, 5.0 / 6},
        {{{65, 0.0}, {66, 0.0}}, 0.05, 1.0, 5.05 / 6},
        {{{66, 0.0}, {65, 0.0}}, 0.05, 1.0, 5.05 / 6},
        {{{69, 0.0}}, 1.0, 0.57, 5.57 / 6},
        {{{69, 0.5}, {64, 0.3}}, 1.0, 1.0, 1.0},  // only destroyed elements act
        {{{69, -0.0}}, 1.0, 0.57, 5.57 / 6},      // -0 is destroyed too
    };
    for (const auto& c : cases) {
        Probe h;
        for (const Step& s : c.steps) h.setStructureIF(s.element, s.integrity);
        EXPECT_DOUBLE_EQ(h.bladeIF[0], c.blade0);
        EXPECT_DOUBLE_EQ(h.bladeIF[1], c.blade1);
        EXPECT_NEAR(h.getRotorIF(), c.rotorIF, 1e-15);
    }
}

TEST(AIHelicopterDamage, LosingEveryBladeDestroysTheRotorAndStops) {
    Probe h;
    airStart(h);
    h.start();
    for (int e : {64, 67, 70, 73, 76, 79}) h.setStructureIF(e, 0.0);
    EXPECT_EQ(h.getRotorIF(), 0.0);
    EXPECT_TRUE(h.rotor->destroyed);
    EXPECT_TRUE(h.rotor->brake);
    EXPECT_FALSE(h.apuOn);
    EXPECT_EQ(h.startTime, 0.0);
    EXPECT_EQ(h.engines[0]->mode, 0);
    fly(h, 0.2);
    EXPECT_EQ(h.getRotorRPM(), 0.0);
    // A destroyed rotor stays destroyed, also when reported intact.
    h.setStructureIF(63, 1.0);
    EXPECT_TRUE(h.rotor->destroyed);
}

TEST(AIHelicopterDamage, TwoBladedRotorStrikesTheTail) {
    AIHelicopterInit r;
    r.bladesNum = 2;
    for (int e : {71, 74}) {
        Probe h(r);
        h.setStructureIF(e, 0.0);
        EXPECT_TRUE(h.airplane->tailBroken);
        EXPECT_EQ(h.getDynamicBody()->mass, 7000.0);
        EXPECT_EQ(h.getRotorIF(), 1.0);
    }
    Probe h(r);
    h.setStructureIF(73, 0.0);
    EXPECT_FALSE(h.airplane->tailBroken);
    EXPECT_EQ(h.getRotorIF(), 1.0);
}

TEST(AIHelicopterDamage, TailLossTakesTheBoomsMass) {
    // 100 (5/10.7)^3 = 10.2 kg for a tail rotor, 70 (5/7.245)^3 = 23.0 kg balanced.
    const struct {
        int scheme;
        double lost;
    } cases[] = {{0, 100 * std::pow(5 / 10.7, 3)}, {1, 70 * std::pow(5 / 7.245, 3)}, {2, 0.0}};
    for (const auto& c : cases) {
        Probe h(schemeRecord(c.scheme));
        h.setStructureIF(55, 0.0);
        EXPECT_NEAR(h.getDynamicBody()->mass, 7000.0 - c.lost, 1e-9) << c.scheme;
        if (c.scheme == 0) {
            EXPECT_NEAR(c.lost, 10.2, 0.05);
        }
        if (c.scheme == 1) {
            EXPECT_NEAR(c.lost, 23.0, 0.05);
        }
        if (c.lost > 0) {
            EXPECT_GT(h.getDynamicBody()->massCenter_l.x, 0.0);  // lost at the tail
        }
        h.setStructureIF(55, 0.0);  // once only
        EXPECT_NEAR(h.getDynamicBody()->mass, 7000.0 - c.lost, 1e-9);
        EXPECT_EQ(h.getTailBroken(), c.scheme == 0);
        h.setStructureIF(55, 1.0);  // the flag clears, the mass stays lost
        EXPECT_FALSE(h.airplane->tailBroken);
        EXPECT_NEAR(h.getDynamicBody()->mass, 7000.0 - c.lost, 1e-9);
        h.setStructureIF(55, 0.0);  // lost again: the boom is already gone
        EXPECT_TRUE(h.airplane->tailBroken);
        EXPECT_NEAR(h.getDynamicBody()->mass, 7000.0 - c.lost, 1e-9) << c.scheme;
        // init gives the body its boom back, so the next loss takes it again.
        h.init(schemeRecord(c.scheme));
        EXPECT_EQ(h.getDynamicBody()->mass, 7000.0);
        h.setStructureIF(55, 1.0);
        h.setStructureIF(55, 0.0);
        EXPECT_NEAR(h.getDynamicBody()->mass, 7000.0 - c.lost, 1e-9) << c.scheme;
    }
}

TEST(AIHelicopterDamage, TailLossTakesATailWheelButNotANoseWheel) {
    Probe nose;
    const AIGearPostInit before = nose.supportPost->getAIGearPostState();
    nose.setStructureIF(55, 0.0);
    EXPECT_EQ(nose.supportPost->pos_l, before.pos_l);

    AIHelicopterInit r;
    r.supportGearPos_l = Vec(-6.0, -1.5, 0.0);
    Probe tail(r);
    const AIGearPostInit s = tail.supportPost->getAIGearPostState();
    tail.setStructureIF(55, 0.0);
    const AIGearPost& p = *tail.supportPost;
    EXPECT_EQ(p.pos_l, s.pos_l * 0.6);
    EXPECT_EQ(p.strutTop_l, Vec(s.pos_l.x * 0.6, s.pos_l.y * 0.6 + s.strutLength, 0.0));
    EXPECT_DOUBLE_EQ(p.springStiffness, s.springStiffness / 0.6);
    EXPECT_DOUBLE_EQ(p.damping, s.damping / 0.6);
    EXPECT_EQ(p.wheelRadius, 0.0);
    EXPECT_EQ(p.strutLength, s.strutLength);
    // Repaired and lost again: the skid stays where the first loss put it.
    tail.setStructureIF(55, 1.0);
    tail.setStructureIF(55, 0.0);
    EXPECT_EQ(p.pos_l, s.pos_l * 0.6);
    EXPECT_DOUBLE_EQ(p.springStiffness, s.springStiffness / 0.6);
}

TEST(AIHelicopterDamage, EnginesWheelsAndRotorElements) {
    Probe h;
    h.setStructureIF(11, 0.0);
    EXPECT_TRUE(h.engines[0]->failed);
    EXPECT_EQ(h.getEnginesSafeNum(), 1u);
    h.setStructureIF(11, 1.0);
    EXPECT_FALSE(h.engines[0]->failed);
    EXPECT_EQ(h.getEnginesSafeNum(), 2u);
    h.setStructureIF(12, 0.0);
    EXPECT_TRUE(h.engines[1]->failed);

    AIHelicopterInit one;
    one.enginesNum = 1;
    one.supportGearPos_l.z = 1.0;  // a pair of support legs
    Probe s(one);
    s.setStructureIF(12, 0.0);  // nothing to fail
    EXPECT_EQ(s.getEnginesSafeNum(), 1u);
    s.setStructureIF(83, 0.3);
    EXPECT_EQ(s.supportPost->wheelIntegrity, 0.3);
    EXPECT_EQ(s.supportPost2->wheelIntegrity, 0.3);
    s.setStructureIF(84, 0.0);
    EXPECT_FALSE(s.isGroundMobility());
    s.setStructureIF(63, 0.0);
    EXPECT_TRUE(s.rotor->destroyed);
    s.setStructureIF(40, 0.0);  // not in the table
    EXPECT_EQ(s.getRotorIF(), 1.0);
}

// ---------------------------------------------------------------- the whole helicopter

TEST(AIHelicopterPhysics, GroundStartRunsTheWholeSequence) {
    AIHelicopterInit r;
    Probe h(r);
    placeOnGround(h, r, false);
    const double y0 = h.getPosition().y;
    h.start();
    bool apuRan = false, engine1BeforeEngine0Done = false, apuOffAfterLast = false;
    double lastPassedAt = -1.0;
    for (int s = 0; s < 240; ++s) {
        fly(h, 1.0);
        if (h.getEngineRelativeRPM(0) > 0.9) apuRan = true;
        if (h.getEngineRelativeRPM(2) > 0.0 && h.getEngineRelativeRPM(1) <= 0.7) engine1BeforeEngine0Done = true;
        if (lastPassedAt < 0 && h.getEngineRelativeRPM(2) > 0.7) lastPassedAt = s;
        if (lastPassedAt >= 0 && s > lastPassedAt + 5 && !h.apuOn && h.apuRelativeRPM < 0.9) apuOffAfterLast = true;
        // It stays on its gear throughout.
        ASSERT_NEAR(h.getPosition().y, y0, 0.2) << s;
    }
    EXPECT_TRUE(apuRan);
    EXPECT_FALSE(engine1BeforeEngine0Done);
    EXPECT_GT(lastPassedAt, 65.0 + 35.0);  // engine 0 needs 35 s at 0.02/s to pass 0.7
    EXPECT_TRUE(apuOffAfterLast);
    EXPECT_EQ(h.startTime, 0.0);
    for (unsigned i = 0; i < 2; ++i) EXPECT_EQ(h.engines[i]->mode, 1);
    EXPECT_NEAR(h.getRotorRelativeRPM(), 1.0, 0.05);
    EXPECT_TRUE(h.getElecPower());
}

TEST(AIHelicopterPhysics, HotStartLiftsOffClimbsAndComesBackDown) {
    AIHelicopterInit r;
    Probe h(r);
    placeOnGround(h, r, true);
    fly(h, 5.0);
    // Sits on its gear at zero collective, struts compressed.
    const double y0 = h.getPosition().y;
    EXPECT_NEAR(h.getVelocity_w().y, 0.0, 1e-3);
    EXPECT_GT(h.getStrutCompression(1), 0.2);
    fly(h, 5.0);
    EXPECT_NEAR(h.getPosition().y, y0, 1e-3);

    h.setThrottle(0.8);
    fly(h, 3.0);
    EXPECT_GT(h.getPosition().y, y0 + 2.0);
    EXPECT_GT(h.getVelocity_w().y, 1.0);

    h.setThrottle(0.0);
    fly(h, 20.0);
    // Down again and settled on its gear.
    EXPECT_NEAR(h.getPosition().y, y0, 0.05);
    EXPECT_LT(Math::length(h.getVelocity_w()), 0.05);
    EXPECT_TRUE(h.mainPost1->contactFlag);
}

TEST(AIHelicopterPhysics, FuelExhaustionStopsTheEnginesAndTheRotorWindsDown) {
    Probe h;
    h.setFuel(2.0);
    h.initAirStart(Vec(0, 2000, 0), Vec(), 0, 0, 0);
    TobrinTest::levelGround(h);
    h.setThrottle(0.5);
    const double rpm0 = h.getRotorRPM();
    fly(h, 30.0);
    EXPECT_EQ(h.getFuel(), 0.0);
    EXPECT_EQ(h.engines[0]->mode, 0);
    EXPECT_LT(h.getEngineRelativeRPM(1), h.engines[0]->relativeRPM + 1e-12);
    EXPECT_LT(h.getRotorRPM(), 0.8 * rpm0);
    EXPECT_NEAR(h.getDynamicBody()->mass, 7000.0, 1e-9);  // every kilogram burnt is gone
}

TEST(AIHelicopterPhysics, DamagedBladeForceTurnsWithTheRotor) {
    Probe h;
    airStart(h);
    h.setStructureIF(64, 0.0);
    // Imbalance alone: the difference between the damaged model and a copy
    // with the imbalance switched off (rotorIF at 1 scaled back).
    h.frozenStep();
    const Vec total = h.getDynamicBody()->getForceSum_w();
    const double K = std::pow(h.getRotorRelativeRPM(), 2) * 12000.0 * 14.4;
    const double phi = h.getRotorPhase();
    const Vec rotorF = Math::row<float, double>(attitudeMatrix(kNoYaw, -0.07f, 0.0f), 1) * (h.rotor->thrust * h.getRotorIF());
    const Vec imbalance = total - rotorF;
    EXPECT_NEAR(imbalance.x, K * std::sin(phi), 1e-3 * K);
    EXPECT_NEAR(imbalance.z, K * std::cos(phi), 1e-3 * K);
    EXPECT_NEAR(imbalance.y, 0.0, 1e-3 * K);
    // A quarter turn later the force has turned with the phase.
    for (int i = 0; i < 3; ++i) h.doSimulate();
    h.frozenStep();
    const double phi2 = h.getRotorPhase();
    EXPECT_GT(std::fabs(std::sin(phi2 - phi)), 0.1);
    const Vec imbalance2 = h.getDynamicBody()->getForceSum_w() -
                           Math::row<float, double>(attitudeMatrix(kNoYaw, -0.07f, 0.0f), 1) *
                               (h.rotor->thrust * h.getRotorIF());
    EXPECT_NEAR(imbalance2.x, K * std::sin(phi2), 2e-2 * K);
    EXPECT_NEAR(imbalance2.z, K * std::cos(phi2), 2e-2 * K);
}

TEST(AIHelicopterPhysics, LostTailRotorLetsTheTorqueTurnTheFuselage) {
    for (bool broken : {false, true}) {
        Probe h;
        airStart(h);
        h.setThrottle(0.3);
        h.throttlePos = 0.3;
        if (broken) h.setStructureIF(55, 0.0);
        fly(h, 3.0);
        const double yawRate = h.getRotateSpeed_l().y;
        if (broken) {
            EXPECT_LT(yawRate, -0.1);  // reaction torque -P/omega about +y
        } else {
            EXPECT_NEAR(yawRate, 0.0, 1e-3);
        }
    }
}

TEST(AIHelicopterPhysics, AHoverNeedsThrustEqualToWeight) {
    // With the collective that holds height, the thrust carries the weight:
    // search the throttle by bisection on the climb rate after a few seconds.
    double lo = 0.1, hi = 0.8;
    for (int it = 0; it < 12; ++it) {
        const double t = 0.5 * (lo + hi);
        Probe h;
        airStart(h, 300.0);
        h.setThrottle(t);
        h.throttlePos = t;
        fly(h, 4.0);
        (h.getVelocity_w().y > 0 ? hi : lo) = t;
    }
    Probe h;
    airStart(h, 300.0);
    h.setThrottle(lo);
    h.throttlePos = lo;
    fly(h, 4.0);
    const double W = h.getDynamicBody()->mass * 9.81;
    EXPECT_NEAR(h.rotor->thrust * std::cos(0.07), W, 0.03 * W);
}

// ---------------------------------------------------------------- read-outs

TEST(AIHelicopterReadOuts, PartsByIndex) {
    AIHelicopterInit tailWheel;
    tailWheel.supportGearPos_l = Vec(-4.0, -1.86, 0.0);
    tailWheel.enginesNum = 3;
    Probe nose, tail(tailWheel);
    // Index 4 is the tail skid, reached through the base class too.
    const AIAerodyneFM& base = nose;
    ASSERT_NE(base.getGearPost(4), nullptr);
    EXPECT_EQ(base.getGearPost(4), nose.tailGearPost);
    EXPECT_EQ(nose.getTailGearPost(), nose.tailGearPost);
    EXPECT_EQ(nose.getGearPost(3), nullptr);  // a single nose leg
    EXPECT_EQ(nose.getGearPost(5), nullptr);
    EXPECT_EQ(tail.getGearPost(4), nullptr);  // no skid behind a tail wheel
    EXPECT_EQ(tail.getGearPost(0), tail.supportPost);
    // The skid goes with the tail.
    nose.setStructureIF(55, 0.0);
    EXPECT_EQ(nose.getGearPost(4), nullptr);

    EXPECT_EQ(nose.getRotor(), nose.rotor);
    EXPECT_EQ(nose.getAirframe(), nose.airplane);
    for (Probe* h : {&nose, &tail}) {
        const int n = int(h->getEnginesNum());
        for (int i = 1; i <= n; ++i)
            EXPECT_EQ(h->getEngine(i), h->engines[i - 1]) << i;
        for (int i : {-1, 0, n + 1})
            EXPECT_EQ(h->getEngine(i), nullptr) << i;
    }
}

TEST(AIHelicopterReadOuts, OnTheGroundLegsAndRotorThrustCarryTheWeight) {
    AIHelicopterInit r;
    Probe h(r);
    placeOnGround(h, r, true);
    h.setThrottle(0.25);  // some thrust, not enough to lift
    fly(h, 20.0);
    const double W = h.getDynamicBody()->mass * 9.81;
    double legs = 0.0;
    for (int i = 0; i <= 4; ++i)
        if (const AIGearPost* p = h.getGearPost(i))
            legs += p->getNormalForce();
    const double T = h.getRotorThrust();
    EXPECT_EQ(T, h.getRotor()->getThrust());  // intact, single rotor
    EXPECT_GT(T, 0.2 * W);
    EXPECT_GT(legs, 0.2 * W);
    EXPECT_NEAR(legs + T, W, 0.05 * W);
    // Turning and governed: the engines deliver, the rotor is loaded.
    EXPECT_GT(h.getRotor()->getTorque(), 0.0);
    for (int i = 1; i <= 2; ++i) {
        const AITurboshaft* e = h.getEngine(i);
        EXPECT_EQ(e->getMode(), 1);
        EXPECT_FALSE(e->getFailed());
        EXPECT_GT(e->getPower(), 0.0);
        EXPECT_GT(e->getFuelFlow(), 0.0);
        EXPECT_EQ(e->getRelativeRPM(), h.getEngineRelativeRPM(i));
    }
}

TEST(AIHelicopterReadOuts, TheAirStartEndsInTorqueBalance) {
    // After the warm-up the rotor holds its speed: the shaft power is the
    // speed times the aerodynamic torque and the 300 N m of friction.
    Probe h;
    airStart(h);
    const AIRotor& rotor = *h.getRotor();
    const double P = rotor.getShaftPower();
    ASSERT_GT(P, 1e6);
    EXPECT_NEAR(rotor.getOmega() * (rotor.getTorque() + 300.0), P, 0.005 * P);
    EXPECT_EQ(rotor.getPitch(), 16.5 * M_PI / 180.0);
}

TEST(AIHelicopterReadOuts, StartSequenceAndApu) {
    AIHelicopterInit r;
    r.APU_RPM_Delay = 2.0;
    Probe h(r);
    placeOnGround(h, r, false);
    EXPECT_FALSE(h.isStarting());
    h.start();
    EXPECT_TRUE(h.isStarting());
    fly(h, 1.0);
    EXPECT_TRUE(h.getAPUOn());
    EXPECT_EQ(h.getEngineRelativeRPM(0), -1.0);  // started, not yet turning
    EXPECT_EQ(h.getAPURelativeRPM(), 0.0);
    fly(h, 3.0);
    EXPECT_GT(h.getAPURelativeRPM(), 0.0);
    EXPECT_EQ(h.getAPURelativeRPM(), h.getEngineRelativeRPM(0));
    EXPECT_TRUE(h.getRotor()->getBrake());
    h.stop();
    EXPECT_FALSE(h.isStarting());
    EXPECT_FALSE(h.getAPUOn());
}

TEST(AIHelicopterReadOuts, SteeringLeavesTheCastoringNoseWheelAlone) {
    AIHelicopterInit r;
    Probe steered(r), plain(r);
    for (Probe* h : {&steered, &plain}) {
        h->setFuel(500);
        h->initHotStart(Vec(0, TobrinTest::restingOriginHeight(r, 0.0), 0), 0.0f, Vec(3, 0, 1));
        TobrinTest::levelGround(*h);
    }
    steered.setSteering(1.0);
    EXPECT_EQ(steered.getSteering(), 1.0);  // kept, but not acted on
    fly(steered, 5.0);
    fly(plain, 5.0);
    EXPECT_EQ(steered.getPosition(), plain.getPosition());
    EXPECT_EQ(steered.getYaw(), plain.getYaw());
    EXPECT_EQ(steered.supportPost->relativeYaw, plain.supportPost->relativeYaw);
    EXPECT_NE(plain.supportPost->relativeYaw, 0.0f);  // it castored to its track
}

// ---------------------------------------------------------------- copies

TEST(AIHelicopterCopy, ACopyOwnsEveryPartAndFliesIdentically) {
    AIHelicopterInit r;
    Probe a(r);
    placeOnGround(a, r, true);
    a.setThrottle(0.6);
    fly(a, 2.0);
    a.setStructureIF(64, 0.0);
    Probe b(a);
    EXPECT_NE(b.airplane, a.airplane);
    EXPECT_NE(b.rotor, a.rotor);
    EXPECT_NE(b.engines, a.engines);
    EXPECT_NE(b.bladeIF, a.bladeIF);
    EXPECT_EQ(b.airplane->body, b.body);
    EXPECT_EQ(b.rotor->body, b.body);
    EXPECT_EQ(b.engines[1]->body, b.body);
    EXPECT_EQ(b.tailGearPost->body, b.body);
    for (int i = 0; i < 300; ++i) {
        a.setStickZ(0.2 * std::sin(i * 0.05));
        b.setStickZ(0.2 * std::sin(i * 0.05));
        a.simulate(1.0 / 60);
        b.simulate(1.0 / 60);
    }
    EXPECT_EQ(a.getPosition(), b.getPosition());
    EXPECT_EQ(a.getRotorPhase(), b.getRotorPhase());
    EXPECT_EQ(a.getFuel(), b.getFuel());
    b.stop();
    fly(b, 2.0);
    EXPECT_EQ(a.engines[0]->mode, 1);  // independent
}

TEST(AIHelicopterCopy, AssignmentBetweenDifferentHelicopters) {
    AIHelicopterInit three;
    three.enginesNum = 3;
    three.bladesNum = 4;
    three.supportGearPos_l = Vec(-4, -1.86, 0);
    Probe a(three), b;
    airStart(a);
    fly(a, 0.5);
    b = a;
    EXPECT_EQ(b.getEnginesNum(), 3u);
    EXPECT_EQ(b.tailGearPost, nullptr);
    EXPECT_EQ(b.engines[2]->body, b.body);
    b = b;
    Probe c;
    a = c;  // back to two engines and a skid
    EXPECT_EQ(a.getEnginesNum(), 2u);
    ASSERT_NE(a.tailGearPost, nullptr);
    EXPECT_EQ(a.tailGearPost->body, a.body);
    fly(b, 0.5);
    fly(a, 0.5);
    EXPECT_TRUE(std::isfinite(b.getPosition().y));
}
