#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/AttitudeMatrix.h"
#include "Tobrin/State.h"
#include "Tobrin/StructureElement.h"
#include "Weather/StandardAtmosphere.h"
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
    using AIHelicopterFM::pedalFade;
    using AIHelicopterFM::rotor;
    using AIHelicopterFM::rotorPhase;
    using AIHelicopterFM::rotorPos_l;
    using AIHelicopterFM::rotorScheme;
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
    // The moment in the body's sums beyond the airframe's and that of the
    // forces: on a level body every force but the airframe's (at the mass
    // centre) acts at the hub, and in tandem as much again at the tail point.
    // What is left is the step's own control, damping and torque moment.
    Vec ownMoment() const {
        const Vec mc = body->massCenter_l;
        const Vec F = body->getForceSum_w() - airplane->force_l;
        Vec M = body->getMomentSum_l() - airplane->moment_l;
        if (rotorScheme == RotorSchemeTandem)
            return M - Math::cross(rotorPos_l - mc, F * 0.5) - Math::cross(airplane->tailPos_l - mc, F * 0.5);
        return M - Math::cross(rotorPos_l - mc, F);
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

TEST(AIHelicopterFM, SupportLegsCastorAndOnlyANoseWheelAheadOfTheOriginGetsATailSkid) {
    struct Case {
        const char* what;
        Vec support;
        bool pair, skid;
    };
    const Case cases[] = {
        {"single nose wheel", Vec(4.41, -1.86, 0.0), false, true},
        {"nose wheel pair", Vec(4.41, -1.86, 1.0), true, true},
        {"nose wheel just ahead of the origin", Vec(0.01, -1.86, 0.0), false, true},
        {"support leg at the origin", Vec(0.0, -1.86, 0.0), false, false},
        {"tail wheel", Vec(-4.0, -1.86, 0.0), false, false},
        {"tail wheel pair", Vec(-4.0, -1.86, -0.8), true, false},
    };
    for (const Case& c : cases) {
        AIHelicopterInit r;
        r.supportGearPos_l = c.support;
        Probe h(r);
        EXPECT_EQ(h.tailGearPost != nullptr, c.skid) << "tail skid, " << c.what;
        if (h.tailGearPost) {
            EXPECT_EQ(h.tailGearPost->pos_l, Vec(-5.0, 0.0, 0.0)) << c.what;
            EXPECT_EQ(h.tailGearPost->wheelRadius, 0.0) << c.what;
        }
        ASSERT_EQ(h.supportPost2 != nullptr, c.pair) << c.what;
        for (const AIGearPost* p : {h.supportPost, h.supportPost2}) {
            if (!p)
                continue;
            EXPECT_EQ(p->yawLim, 1.5707964f) << "support leg castor limit, " << c.what;
            EXPECT_TRUE(p->selfAttitude) << "support leg castors, " << c.what;
        }
    }
}

TEST(AIHelicopterFM, NegativeBladeCountFailsCleanly) {
    AIHelicopterInit bad;
    bad.bladesNum = -1;
    EXPECT_THROW({ AIHelicopterFM h(bad); }, std::invalid_argument);
    Probe h;
    EXPECT_THROW(h.init(bad), std::invalid_argument);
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

TEST(AIHelicopterFM, OnlyEnginesThatRunOrStartAreCoupledToTheRotor) {
    // The rotor system's inertia grows by one engine's share per engaged
    // engine: one whose mode is not 0 (stopped) after its step.
    const struct { int mode0, mode1, engaged; } cases[] = {{1, 1, 2}, {0, 1, 1}, {2, 0, 1}, {0, 0, 0}, {2, 1, 2}};
    for (const auto& c : cases) {
        Probe h;
        airStart(h);
        h.engines[0]->mode = c.mode0;
        h.engines[1]->mode = c.mode1;
        h.frozenStep();
        EXPECT_EQ(h.rotor->enginesEngaged, c.engaged) << "engaged engines with modes " << c.mode0 << " and " << c.mode1;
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

TEST(AIHelicopterFM, YawAuthorityAndDampingFollowSchemeTailAndAirspeed) {
    // Pedal authority Kp and yaw damping Kd: the pedal alone gives a yaw
    // moment of -Kp T / 3, a yaw rate alone -w Kd T / 10 (T the effective
    // thrust); roll and pitch rates are damped by 60000 N m per rad/s. The
    // lost tail of a tail-rotor helicopter also lets the main rotor's torque
    // P / omega through, checked on its own below.
    struct Gains {
        double Kp, Kd;
    };
    auto expected = [](int scheme, bool broken, bool fade, double V) -> Gains {
        if (broken && scheme == RotorSchemeTailRotor)
            return {0.0, 1.2};
        if (broken && scheme == RotorSchemeBalanced) {
            const double Kd = std::max(0.0, 2.0 - V / 44.0);
            return {Kd / 2.0, Kd};
        }
        if (!broken && fade && scheme == RotorSchemeBalanced)
            return {std::max(0.0, 1.0 - V / 88.0), 2.0};
        return {1.0, 2.0};
    };
    const Vec rates(0.05, 0.1, -0.08);
    for (int scheme : {RotorSchemeTailRotor, RotorSchemeBalanced, RotorSchemeTandem}) {
        for (double V : {0.0, 20.0, 44.0, 60.0, 100.0}) {
            Probe h(schemeRecord(scheme));
            h.setFuel(1000);
            h.initAirStart(Vec(0, 500, 0), Vec(V, 0, 0), 0.0f, 0.0f, 0.0f);
            TobrinTest::levelGround(h);
            for (bool broken : {false, true}) {
                for (bool fade : {false, true}) {
                    h.airplane->tailBroken = broken;
                    h.setPedalFade(fade);
                    const Gains g = expected(scheme, broken, fade, V);
                    std::ostringstream what;
                    what << "scheme " << scheme << (broken ? ", tail broken" : ", tail intact")
                         << (fade ? ", pedal fade" : "") << ", " << V << " m/s";

                    // Torque reaction of a lost tail rotor, from this step's power and speed.
                    auto torque = [&h, scheme, broken] {
                        if (!(broken && scheme == RotorSchemeTailRotor))
                            return 0.0;
                        return -h.rotor->omegaSign * h.rotor->shaftPower / std::max(h.rotor->omega, 0.1);
                    };

                    h.setRudder(1.0);
                    h.rudderPos = 1.0;
                    h.body->rotateSpeed_w = Vec();
                    h.frozenStep();
                    double T = h.rotor->thrust * h.getRotorIF();
                    ASSERT_GT(T, 1e4) << what.str();
                    EXPECT_NEAR(h.ownMoment().y - torque(), -g.Kp * T / 3.0, 1e-6 * T)
                        << "pedal authority Kp, " << what.str();

                    h.setRudder(0.0);
                    h.rudderPos = 0.0;
                    h.body->rotateSpeed_w = rates;
                    h.frozenStep();
                    T = h.rotor->thrust * h.getRotorIF();
                    const Vec M = h.ownMoment();
                    EXPECT_NEAR(M.y - torque(), -rates.y * g.Kd * T / 10.0, 1e-6 * T)
                        << "yaw damping Kd, " << what.str();
                    EXPECT_NEAR(M.x, -60000.0 * rates.x, 1e-3) << "roll damping, " << what.str();
                    EXPECT_NEAR(M.z, -60000.0 * rates.z, 1e-3) << "pitch damping, " << what.str();
                }
            }
        }
    }
}

TEST(AIHelicopterFM, LostTailRotorLetsTheMainRotorTorqueThrough) {
    // Q = -omegaSign P / max(omega, 0.1), P the power after the tail share
    // and the transmission loss; nothing once the rotor is destroyed.
    struct Case {
        const char* what;
        double rpm;
        bool fixed, destroyed;
    };
    const Case cases[] = {
        {"turning the positive way", 300.0, false, false},
        {"turning the negative way", -300.0, false, false},
        {"held still: omega taken as 0.1", 300.0, true, false},
        {"destroyed", 300.0, false, true},
    };
    for (const Case& c : cases) {
        AIHelicopterInit r;
        r.rpm = c.rpm;
        Probe h(r);
        airStart(h);
        h.airplane->tailBroken = true;
        h.rotor->fixed = c.fixed;
        h.rotor->destroyed = c.destroyed;
        for (int i = 0; i < 40; ++i)
            h.frozenStep();  // long enough for the rotor to take a step
        const double P = h.rotor->shaftPower, omega = h.rotor->omega;
        ASSERT_GT(P, 1e5) << c.what;
        if (c.fixed || c.destroyed) {
            ASSERT_EQ(omega, 0.0) << c.what;
        }
        const double Q = c.destroyed ? 0.0 : -(c.rpm > 0 ? 1.0 : -1.0) * P / std::max(omega, 0.1);
        EXPECT_NEAR(h.ownMoment().y, Q, 1e-9 * std::max(std::fabs(Q), 1.0))
            << "lost tail's torque reaction, " << c.what;
        if (!c.fixed && !c.destroyed) {
            EXPECT_GT(std::fabs(Q), 5e4) << c.what;
        }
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

TEST(AIHelicopterFM, ApuReadsMinusOneOnlyBeforeItsDelayHasPassed) {
    AIHelicopterInit r;
    r.APU_RPM_Delay = 2.0;
    Probe h(r);
    placeOnGround(h, r, false);
    const struct {
        bool on;
        double startTime;
        double reading;
    } cases[] = {{true, 1.999, -1.0}, {true, 2.0, 0.25}, {true, 2.001, 0.25}, {false, 1.0, 0.25}, {false, 2.0, 0.25}};
    for (const auto& c : cases) {
        h.apuOn = c.on;
        h.startTime = c.startTime;
        h.apuRelativeRPM = 0.25;
        EXPECT_EQ(h.getEngineRelativeRPM(0), c.reading)
            << "APU reading with apuOn " << c.on << " at " << c.startTime << " s of a 2 s delay";
    }
    // The APU spins up only once the clock is strictly past the delay: at
    // the delay itself it still runs down, one step later it runs up.
    h.apuOn = true;
    h.startTime = 2.0;
    h.apuRelativeRPM = 0.5;
    const double dt1 = h.step;
    h.doSimulate();
    EXPECT_NEAR(h.apuRelativeRPM, 0.5 - 0.25 * dt1, 1e-12) << "APU spun up at the edge of its delay";
    ASSERT_GT(h.startTime, 2.0);
    const double dt2 = h.step;
    h.doSimulate();
    EXPECT_NEAR(h.apuRelativeRPM, 0.5 - 0.25 * dt1 + 0.25 * dt2, 1e-12) << "APU did not spin up past its delay";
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

TEST(AIHelicopterFM, WarmUpRunsThreeHundredPassesOfEnginesAndRotor) {
    // The same warm-up run by hand on copies of the engines and the rotor
    // (which act on the same body): engines governed at the start's
    // throttle, the rotor at its pitch, P summed into the rotor without tail
    // share or loss; 0.1 s of each per pass, 300 passes for 30 s.
    for (bool air : {true, false}) {
        Probe h;
        h.setFuel(800);
        AITurboshaft e0(*h.engines[0]), e1(*h.engines[1]);
        AIRotor rotor(*h.rotor);
        const Vec pos = air ? Vec(0, 300, 0) : Vec(0, 2, 0);
        if (air)
            h.initAirStart(pos, Vec(), 0.0f, 0.0f, 0.0f);
        else
            h.initHotStart(pos, 0.0f, Vec());
        for (AITurboshaft* e : {&e0, &e1}) {
            e->mode = 1;
            e->throttle = air ? 0.9 : 0.6;
        }
        rotor.pitch = air ? 0.2879793265790644 : 0.20943951023931956;  // 16.5 and 12 deg
        rotor.heightAboveGround = h.rotor->heightAboveGround;  // the start places the rotor over the ground
        auto pass = [&] {
            double P = 0.0;
            for (AITurboshaft* e : {&e0, &e1}) {
                e->rotorDroop = 1.0 - rotor.omega / rotor.omegaNom;
                e->simulate(0.1);
                P += e->power;
            }
            rotor.shaftPower = P;
            rotor.simulate(0.1);
        };
        for (int i = 0; i < 299; ++i)
            pass();
        const double omega299 = rotor.omega;
        pass();
        const char* start = air ? "air start" : "hot start";
        ASSERT_NE(rotor.omega, omega299) << start << ": the rotor still moves, so the count shows";
        EXPECT_EQ(h.rotor->omega, rotor.omega) << start << ": warm-up pass count (rotor speed)";
        EXPECT_EQ(h.engines[0]->relativeRPM, e0.relativeRPM) << start << ": warm-up pass count (engine speed)";
        EXPECT_EQ(h.engines[1]->power, e1.power) << start << ": warm-up pass count (engine power)";
    }
}

TEST(AIHelicopterFM, ColdStartBrakesTheRotorUntilTheSequenceReleasesIt) {
    Probe h;
    AIHelicopterInit r;
    placeOnGround(h, r, false);
    EXPECT_TRUE(h.rotor->brake);
    h.start();
    h.start();  // ignored while running
    fly(h, 30.0);
    h.start();  // still ignored, 30 s into the sequence
    EXPECT_NEAR(h.startTime, 30.001, 0.01) << "start() restarted a running sequence";
    fly(h, 34.0);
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
    // The skid takes the ground's height and normal as given.
    const Vec n(0.1, 0.98, -0.17);
    h.setSurfaceProp(4.0, n, Vec(), Vec(), 0.0f, 0.0f);
    EXPECT_EQ(h.tailGearPost->surfaceNormal_w, n) << "the tail skid takes the ground's normal";
    EXPECT_EQ(h.tailGearPost->surfaceHeight, 4.0);
    EXPECT_EQ(h.airplane->surfaceNormal_w, n);
}

TEST(AIHelicopterFM, TailSkidPushesUntilTheTailIsGone) {
    // The skid (-5, 0, 0) 5 cm into a surface under it, the legs far above
    // theirs: on a 0.1 m strut the compression is 0.05 m, so the skid pushes
    // 2e6 * 0.05^3 = 250 N. Beyond the skid the body holds the rotor's
    // thrust along the shaft (tilted by the 0.07 rad trim) and the airframe.
    Probe h;
    airStart(h);
    const Vec shaft = Math::row<float, double>(attitudeMatrix(kNoYaw, -0.07f, 0.0f), 1);
    auto skidForce = [&] {
        h.tailGearPost->surfaceHeight = h.getPosition().y + 0.05;
        h.frozenStep();
        return h.getDynamicBody()->getForceSum_w() - h.airplane->force_l - shaft * (h.rotor->thrust * h.getRotorIF());
    };
    const Vec intact = skidForce();
    EXPECT_TRUE(h.tailGearPost->contactFlag);
    EXPECT_NEAR(intact.y, 250.0, 1e-3);
    EXPECT_NEAR(intact.x, 0.0, 1e-3);
    h.setStructureIF(55, 0.0);
    const Vec broken = skidForce();
    EXPECT_NEAR(broken.y, 0.0, 1e-3) << "the tail skid still pushes after the tail is gone";
    EXPECT_NEAR(broken.x, 0.0, 1e-3);
}

TEST(AIHelicopterFM, PrefetchReadsEveryShapeOfHelicopterAndChangesNothing) {
    // Without engines on a tail wheel (so without a tail skid), with a
    // support pair, as it comes (a nose wheel and a tail skid): every part
    // that may be missing is left alone.
    AIHelicopterInit bare, pair, nose;
    bare.enginesNum = 0;
    bare.supportGearPos_l = Vec(-8.0, -1.86, 0.0);
    pair.supportGearPos_l.z = 1.0;
    for (const AIHelicopterInit* r : {&bare, &pair, &nose}) {
        Probe a(*r);
        placeOnGround(a, *r, true);
        fly(a, 0.5);
        Probe b(a);
        EXPECT_EQ(r != &bare, b.tailGearPost != nullptr);
        EXPECT_EQ(r == &pair, b.supportPost2 != nullptr);
        b.prefetch();
        static_cast<const AIAerodyneFM&>(b).prefetch();
        fly(a, 0.5);
        fly(b, 0.5);
        EXPECT_EQ(a.getPosition(), b.getPosition());
        EXPECT_EQ(a.getRotorRPM(), b.getRotorRPM());
    }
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

TEST(AIHelicopterDamage, EveryBladeElementCapsItsBladeOnlyWhenDestroyedAndPresent) {
    // Element, blade, and the cap (0: the blade is lost).
    const struct {
        int element, blade;
        double cap;
    } elements[] = {
        {64, 0, 0.0}, {65, 0, 0.09}, {66, 0, 0.05}, {67, 1, 0.0}, {68, 1, 0.08}, {69, 1, 0.57},
        {70, 2, 0.0}, {71, 2, 0.11}, {72, 2, 0.48}, {73, 3, 0.0}, {74, 3, 0.05}, {75, 3, 0.52},
        {76, 4, 0.0}, {77, 4, 0.08}, {78, 4, 0.57}, {79, 5, 0.0}, {80, 5, 0.12}, {81, 5, 0.46},
    };
    for (const auto& e : elements) {
        const std::string what = "element " + std::to_string(e.element);
        {  // Destroyed, on an intact six-bladed rotor.
            Probe h;
            h.setStructureIF(e.element, 0.0);
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(h.bladeIF[k], k == e.blade ? e.cap : 1.0) << what << " destroyed, blade " << k;
            EXPECT_NEAR(h.getRotorIF(), (5.0 + e.cap) / 6.0, 1e-15) << what;
            EXPECT_FALSE(h.airplane->tailBroken) << what;
        }
        {  // Damaged but not destroyed: nothing.
            Probe h;
            h.setStructureIF(e.element, 0.5);
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(h.bladeIF[k], 1.0) << what << " at 0.5, blade " << k;
        }
        {  // A cap never raises a blade.
            Probe h;
            h.bladeIF[e.blade] = 0.01;
            h.setStructureIF(e.element, 0.0);
            EXPECT_EQ(h.bladeIF[e.blade], std::min(0.01, e.cap)) << what << " raised a damaged blade";
        }
        // A rotor with just too few blades has no such blade; one more and it has.
        for (int n : {e.blade, e.blade + 1}) {
            if (n == 0)
                continue;
            AIHelicopterInit r;
            r.bladesNum = n;
            Probe h(r);
            h.setStructureIF(e.element, 0.0);
            const bool present = n > e.blade;
            for (int k = 0; k < n; ++k) {
                EXPECT_EQ(h.bladeIF[k], present && k == e.blade ? e.cap : 1.0)
                    << what << " on a rotor of " << n << " blades, blade " << k;
            }
            // Blade 2's and blade 3's elements strike the tail of a two-bladed rotor.
            EXPECT_EQ(h.airplane->tailBroken, n == 2 && (e.element == 71 || e.element == 74))
                << what << " on a rotor of " << n << " blades";
        }
        {  // The count is the rotor's: a table longer than the rotor's blades keeps the extra entries.
            Probe h;
            h.rotor->bladesNum = e.blade;
            h.setStructureIF(e.element, 0.0);
            EXPECT_EQ(h.bladeIF[e.blade], 1.0) << what << " acted on a blade the rotor does not have";
        }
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
    // It acts at the hub, like the thrust: no moment is left beyond theirs.
    const Vec left = h.ownMoment();
    EXPECT_NEAR(left.x, 0.0, 1e-6 * K) << "the imbalance force does not act at the hub";
    EXPECT_NEAR(left.y, 0.0, 1e-6 * K) << "the imbalance force does not act at the hub";
    EXPECT_NEAR(left.z, 0.0, 1e-6 * K) << "the imbalance force does not act at the hub";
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

TEST(AIHelicopterReadOuts, BaseInitAfterCastoringKeepsTheSteeringReadOutInRange) {
    // A castoring nose wheel may stand at up to 90 deg; the aerodyne's own
    // init then gives it the 30 deg steering limit. The wheel starts at that
    // limit rather than at three times it (a read-out of 3).
    AIHelicopterInit r;
    Probe h(r);
    h.supportPost->relativeYaw = 1.2f;  // castored to about 69 deg
    h.AIAerodyneFM::init(r);
    EXPECT_EQ(h.supportPost->yawLim, 0.5235988f);
    EXPECT_EQ(h.supportPost->relativeYaw, 0.5235988f);
    EXPECT_EQ(h.getSteeringPos(), -1.0);  // + is to the right, the wheel's yaw + to the left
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

// ---------------------------------------------------------------- the frame's common path

namespace {
// A host's atmosphere: the standard one under another class.
class HostAir : public Weather::StandardAtmosphere {};

// A host's class: one step of its own around the library's.
class CountingHeli : public AIHelicopterFM {
public:
    using AIHelicopterFM::AIHelicopterFM;
    int steps = 0;

protected:
    void doSimulate() override {
        ++steps;
        AIHelicopterFM::doSimulate();
    }
};

struct FrameCase {
    const char* name;
    // Set-up before the flight, and at frame f of it (the host's calls).
    void (*setUp)(AIHelicopterFM& h, HostAir& hostAir);
    void (*atFrame)(AIHelicopterFM& h, int f);
};

void none(AIHelicopterFM&, int) {}
void air(AIHelicopterFM& h, HostAir&) {
    h.setFuel(800.0);
    h.initAirStart(Vec(0.0, 40.0, 0.0), Vec(20.0, 0.0, 0.0), 0.0f, 0.0f, 0.0f);
    TobrinTest::levelGround(h);
}
}  // namespace

// AIHelicopterFM::simulate takes, where it can, a step that tests per frame
// what the full step tests per step: flown both ways (the full one through
// Optimizable::simulate, which steps through doSimulate), every case ends in
// the same bits, also where the common case begins or ends within a flight.
TEST(HelicopterFramePath, FliesAsTheFullStepDoes) {
    const FrameCase cases[] = {
        {"hover in the air", air, none},
        {"controls moved by the host",
         air,
         [](AIHelicopterFM& h, int f) {
             if (f % 40 == 0) {
                 h.setThrottle(0.3 + 0.01 * (f % 7));
                 h.setStickX(0.02 * (f % 5) - 0.04);
                 h.setRudder(f % 3 == 0 ? -0.0 : 0.1);
             }
         }},
        {"dropped onto its wheels",
         [](AIHelicopterFM& h, HostAir&) {
             h.setFuel(800.0);
             h.initAirStart(Vec(0.0, TobrinTest::restingOriginHeight(AIHelicopterInit(), 0.0) + 0.6, 0.0), Vec(), 0.0f,
                            0.0f, 0.0f);
             h.setThrottle(0.0);
             TobrinTest::levelGround(h);
         },
         none},
        {"on the ground",
         [](AIHelicopterFM& h, HostAir&) { placeOnGround(h, AIHelicopterInit(), true); }, none},
        {"cold start with its start sequence",
         [](AIHelicopterFM& h, HostAir&) {
             placeOnGround(h, AIHelicopterInit(), false);
             h.start();
         },
         none},
        {"start sequence stopped within the flight",
         [](AIHelicopterFM& h, HostAir&) {
             placeOnGround(h, AIHelicopterInit(), false);
             h.start();
         },
         [](AIHelicopterFM& h, int f) {
             if (f == 150)
                 h.stop();
         }},
        {"fuel running out within a frame",
         [](AIHelicopterFM& h, HostAir& a) {
             air(h, a);
             h.setFuel(0.3);
         },
         none},
        {"tail broken",
         [](AIHelicopterFM& h, HostAir& a) {
             air(h, a);
             h.setStructureIF(StructureTail, 0.0);
         },
         none},
        {"blade damaged within the flight", air,
         [](AIHelicopterFM& h, int f) {
             if (f == 100)
                 h.setStructureIF(StructureBlade1, 0.0);
         }},
        {"pedal fading", air,
         [](AIHelicopterFM& h, int f) {
             if (f == 60)
                 h.setPedalFade(true);
         }},
        {"frozen for a while", air,
         [](AIHelicopterFM& h, int f) {
             if (f == 50)
                 h.setFreeze(AIFreezeMotion);
             if (f == 80)
                 h.setFreeze(AIFreezeAll);
             if (f == 110)
                 h.setFreeze(AIFreezeNone);
         }},
        {"a host's atmosphere",
         [](AIHelicopterFM& h, HostAir& a) {
             air(h, a);
             h.setAtmosphere(&a);
         },
         none},
        {"a host's step length", air,
         [](AIHelicopterFM& h, int f) {
             if (f == 70)
                 h.step = 0.011;
         }},
    };
    constexpr double kFrame = 1.0 / 60.0;
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // a through its own class, b through the base's (as the C and Python
        // interfaces call it), r the full step through Optimizable's.
        HostAir airA, airB, airR;
        AIHelicopterFM a, b, r;
        c.setUp(a, airA);
        c.setUp(b, airB);
        c.setUp(r, airR);
        for (int f = 0; f < 300; ++f) {
            c.atFrame(a, f);
            c.atFrame(b, f);
            c.atFrame(r, f);
            a.simulate(kFrame);
            static_cast<AIAerodyneFM&>(b).simulate(kFrame);
            static_cast<Optimizable&>(r).simulate(kFrame);
        }
        EXPECT_EQ(saveState(a), saveState(r));
        EXPECT_EQ(saveState(b), saveState(r));
    }
}

// A host's class steps through its own doSimulate, once a step, and flies as
// the library's class does.
TEST(HelicopterFramePath, DerivedClassTakesTheFullPath) {
    CountingHeli h, g;
    AIHelicopterFM ref;
    HostAir unused;
    for (AIHelicopterFM* m : {static_cast<AIHelicopterFM*>(&h), static_cast<AIHelicopterFM*>(&g), &ref})
        air(*m, unused);
    for (int f = 0; f < 60; ++f) {
        h.simulate(1.0 / 60.0);
        static_cast<Optimizable&>(g).simulate(1.0 / 60.0);
        ref.simulate(1.0 / 60.0);
    }
    EXPECT_GT(h.steps, 0);
    EXPECT_EQ(h.steps, g.steps);
    EXPECT_EQ(saveState(h), saveState(ref));
}
