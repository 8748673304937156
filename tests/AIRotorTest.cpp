#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Halvek/Atmosphere.h"
#include "Halvek/DynamicBody.h"
#include "Tobrin/AIRotor.h"
#include "common/TestAtmosphere.h"

using Karvex::DynamicBody;
using Karvex::DynamicState;
using Karvex::Tobrin::AIRotor;
using Karvex::Tobrin::AIRotorInit;
using Vec = Math::Vector<3, double>;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;
constexpr double kDt = 0.1;       // the rotor's own step, s
constexpr double kHigh = 100.0;   // m above the ground: no ground effect
constexpr double kFriction = 300.0;  // N m

// Induced velocity from the momentum balance in its physical form,
// x^2 ((V|sin| + x)^2 + (V cos)^2) = (T / 2 rho A)^2, by bisection.
double momentumInducedVelocity(double T, double rho, double diam, double V, double sinI) {
    const double A = kPi * diam * diam / 4.0;
    const double c = std::fabs(T) / (2.0 * rho * A);
    const double axial = V * std::fabs(sinI);
    const double inPlane2 = V * V * (1.0 - sinI * sinI);
    auto g = [&](double x) { return x * x * ((axial + x) * (axial + x) + inPlane2) - c * c; };
    double lo = 0.0, hi = 200.0;
    for (int i = 0; i < 200; ++i) {
        const double m = 0.5 * (lo + hi);
        (g(m) > 0.0 ? hi : lo) = m;
    }
    return T > 0.0 ? lo : -lo;
}

// Blade-element thrust of a rotor r for an induced velocity v, with the
// relative air of speed V at an inflow angle (sinI, cosI) and tip speed U:
// the blade sees U, the axial flow V sinI - v, and 0.015 of the square of
// the in-plane flow V cosI in its dynamic pressure.
double bladeElementThrust(const AIRotor& r, double rho, double U, double V, double sinI, double cosI, double v) {
    const double R = r.diam / 2.0;
    const double axial = V * sinI - v;
    const double W2 = U * U + axial * axial + 0.015 * (V * cosI) * (V * cosI);
    const double alpha = std::atan(axial / U) + r.pitch;
    const double CL = 0.08 * alpha * 180.0 / kPi;
    return 0.5 * CL * r.bladesNum * (0.5 * rho * W2) * R * r.bladeChord * r.thrustFactor;
}

// Thrust and induced velocity that agree, found by bisection on the
// induced velocity (the momentum velocity falls as v grows, so the root is
// unique): the rotor's answer without its fixed-point search.
struct Agreed {
    double thrust, v;
};
Agreed agreedThrust(const AIRotor& r, double rho, double U, double V, double sinI, double cosI) {
    double lo = -60.0, hi = 60.0;
    for (int i = 0; i < 100; ++i) {
        const double m = 0.5 * (lo + hi);
        const double T = bladeElementThrust(r, rho, U, V, sinI, cosI, m);
        (m - momentumInducedVelocity(T, rho, r.diam, V, sinI) > 0.0 ? hi : lo) = m;
    }
    return {bladeElementThrust(r, rho, U, V, sinI, cosI, lo), lo};
}

class RotorTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = sAtmosphere;
        sAtmosphere = &air;
        place();
    }
    void TearDown() override { sAtmosphere = saved_; }

    // Level body at 100 m, moving and turning as asked (world axes).
    void place(Vec velocity = Vec(), float yaw = 0.0f, Vec rotateSpeed = Vec()) {
        DynamicState s;
        s.position = Vec(10.0, kHigh, -20.0);
        s.velocity = velocity;
        s.yaw = yaw;
        s.rotateSpeed = rotateSpeed;
        body.init(s);
    }

    // Default rotor at its nominal speed, 12 degrees collective, high above the ground.
    AIRotor spinning(double pitchDeg = 12.0) {
        AIRotor r(&body);
        r.omega = r.omegaNom;
        r.pitch = pitchDeg * kDeg;
        r.heightAboveGround = kHigh;
        return r;
    }

    // Aerodynamic torque of one step of an unpowered, unbraked, single rotor
    // out of ground effect, read back from its speed change.
    static double aeroTorque(AIRotor r) {
        r.shaftPower = 0.0;
        r.brake = false;
        r.tandem = false;
        const double J = r.enginesEngaged * r.engineInertia + r.rotorInertia;
        const double w0 = r.omega;
        r.simulate(kDt);
        EXPECT_GT(r.omega, 0.0) << "clamped: the torque cannot be read back";
        return -(r.omega - w0) * J / kDt - kFriction;
    }

    TobrinTest::TestAtmosphere air;
    DynamicBody body{0.006};

private:
    Weather::IAtmosphere* saved_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- set-up

TEST_F(RotorTest, ConstructionTakesTheDefaultsAndLinks) {
    AIRotor r(&body);
    EXPECT_EQ(r.step, 0.1);
    EXPECT_EQ(r.accumulator, 0.0);
    EXPECT_EQ(r.body, &body);
    EXPECT_EQ(r.atmosphere, &air);
    EXPECT_EQ(r.bladesNum, 6);
    EXPECT_EQ(r.diam, 14.4);
    EXPECT_EQ(r.omegaNom, 31.415926535897928);
    EXPECT_EQ(r.omegaSign, 1);
    EXPECT_EQ(r.rotorInertia, 8300.0);
    EXPECT_EQ(r.engineInertia, 7715.0);
    EXPECT_EQ(r.bladeChord, 0.53);
    EXPECT_EQ(r.thrustFactor, 0.55);
    EXPECT_EQ(r.airDensity, 1.23);
    EXPECT_FALSE(r.tandem || r.brake || r.destroyed || r.fixed);
    EXPECT_EQ(r.omega, 0.0);
    EXPECT_EQ(r.thrust, 0.0);
    EXPECT_EQ(r.getRelativeRPM(), 0.0);

    // The record's defaults are the same rotor.
    AIRotor fromRecord(&body, AIRotorInit());
    EXPECT_EQ(fromRecord.omegaNom, r.omegaNom);
    EXPECT_EQ(fromRecord.diam, r.diam);
}

TEST_F(RotorTest, InitTakesTheRecordAndKeepsTheState) {
    AIRotor r = spinning();
    r.setTandem(true);
    r.simulate(kDt);
    const double omega = r.omega, thrust = r.thrust;

    AIRotorInit p;
    p.bladesNum = 4;
    p.diam = 10.0;
    p.rpm = -450.0;
    p.rotorInertia = 5000.0;
    p.engineInertia = 100.0;
    p.bladeChord = 0.4;
    p.thrustFactor = 0.6;
    r.init(p);
    EXPECT_EQ(r.getBladesNum(), 4);
    EXPECT_EQ(r.getDiam(), 10.0);
    EXPECT_DOUBLE_EQ(r.omegaNom, 450.0 * kPi / 30.0);
    EXPECT_EQ(r.getOmegaSign(), -1);
    EXPECT_EQ(r.rotorInertia, 5000.0);
    EXPECT_EQ(r.engineInertia, 100.0);
    EXPECT_EQ(r.bladeChord, 0.4);
    EXPECT_EQ(r.thrustFactor, 0.6);
    EXPECT_EQ(r.omega, omega);
    EXPECT_EQ(r.thrust, thrust);
    EXPECT_TRUE(r.tandem);
}

TEST_F(RotorTest, CopiesShareTheLinksAndCarryTheState) {
    AIRotor r = spinning();
    r.shaftPower = 2.0e6;
    r.simulate(0.15);
    AIRotor copy(r);
    EXPECT_EQ(copy.body, &body);
    EXPECT_EQ(copy.atmosphere, &air);
    EXPECT_EQ(copy.accumulator, r.accumulator);
    EXPECT_EQ(copy.omega, r.omega);

    AIRotor other(&body);
    other = r;
    other.simulate(0.05);
    r.simulate(0.05);
    EXPECT_EQ(other.omega, r.omega);
    EXPECT_EQ(other.thrust, r.thrust);
}

// ---------------------------------------------------------------- air

TEST_F(RotorTest, ReadsTheAirAtTheBodyAndTurnsTheWindIntoBodyAxes) {
    air.density = 0.9;
    air.wind = Vec(5.0, 0.0, 0.0);
    place(Vec(), 0.5f * float(kPi));  // nose toward world -z, body z along world +x
    AIRotor r = spinning();
    r.heightAboveGround = 7.5;
    r.simulate(kDt);
    EXPECT_EQ(air.lastWindPoint, body.position_w);
    EXPECT_EQ(air.lastStatePoint, body.position_w);
    EXPECT_EQ(air.lastWindHeight, 7.5);
    EXPECT_EQ(r.airDensity, 0.9);
    EXPECT_NEAR(r.wind_l.x, 0.0, 1e-6);
    EXPECT_NEAR(r.wind_l.y, 0.0, 1e-6);
    EXPECT_NEAR(r.wind_l.z, 5.0, 1e-6);
    EXPECT_NEAR(r.airSpeed, 5.0, 1e-6);
    EXPECT_NEAR(r.sinInflow, 0.0, 1e-6);
    EXPECT_NEAR(r.cosInflow, 1.0, 1e-6);
}

TEST_F(RotorTest, InflowAngleFollowsTheRelativeAir) {
    struct Case {
        const char* name;
        Vec velocity_w, wind_w;
        double airSpeed, sinInflow;
    };
    const Case cases[] = {
        {"still air: axial from above", Vec(), Vec(), 0.0, -1.0},
        {"below 0.1 m/s counts as still", Vec(0.05, 0.0, 0.0), Vec(), 0.05, -1.0},
        {"exactly 0.1 m/s counts as still", Vec(0.1, 0.0, 0.0), Vec(), 0.1, -1.0},
        {"0.11 m/s edgewise is moving air", Vec(0.11, 0.0, 0.0), Vec(), 0.11, 0.0},
        {"0.11 m/s descent: air from below", Vec(0.0, -0.11, 0.0), Vec(), 0.11, 1.0},
        {"climb: air from above", Vec(0.0, 5.0, 0.0), Vec(), 5.0, -1.0},
        {"descent: air from below", Vec(0.0, -5.0, 0.0), Vec(), 5.0, 1.0},
        {"level forward flight: edgewise", Vec(40.0, 0.0, 0.0), Vec(), 40.0, 0.0},
        {"flying with the wind is still air", Vec(8.0, 0.0, 3.0), Vec(8.0, 0.0, 3.0), 0.0, -1.0},
        {"shallow descent", Vec(30.0, -4.0, 0.0), Vec(), std::sqrt(916.0), 4.0 / std::sqrt(916.0)},
    };
    for (const Case& c : cases) {
        air.wind = c.wind_w;
        place(c.velocity_w);
        AIRotor r = spinning();
        r.simulate(kDt);
        EXPECT_NEAR(r.airSpeed, c.airSpeed, 1e-12) << c.name;
        EXPECT_NEAR(r.sinInflow, c.sinInflow, 1e-12) << "inflow angle (still-air threshold 0.1 m/s): " << c.name;
        EXPECT_NEAR(r.cosInflow, std::sqrt(1.0 - c.sinInflow * c.sinInflow), 1e-8) << c.name;
    }
}

// ---------------------------------------------------------------- thrust and induced velocity

TEST_F(RotorTest, HoverMatchesAnIndependentSolutionOfBladeElementAndMomentum) {
    // Blade element and momentum theory solved together by bisection for the
    // default rotor at 300 rpm, 12 degrees, rho 1.225, in still air:
    // v_i 17.39403 m/s, T 120720.6 N, Q 100001.9 N m.
    AIRotor r = spinning();
    const double torque = aeroTorque(r);
    r.simulate(kDt);
    EXPECT_NEAR(r.flowVelocity, 17.39403, 0.002);
    EXPECT_NEAR(r.thrust, 120720.6, 60.0);
    EXPECT_NEAR(torque, 100001.9, 50.0);

    // Momentum theory's ideal power is a lower bound of the shaft power; the
    // rest is profile drag (figure of merit about two thirds here).
    const double figureOfMerit = r.thrust * r.flowVelocity / (torque * r.omegaNom);
    EXPECT_GT(figureOfMerit, 0.6);
    EXPECT_LT(figureOfMerit, 0.75);
}

TEST_F(RotorTest, HoverInducedVelocityIsMomentumTheory) {
    const double area = kPi * 14.4 * 14.4 / 4.0;
    for (double rho : {1.225, 0.9}) {
        for (double pitchDeg : {6.0, 12.0, 18.0}) {
            air.density = rho;
            AIRotor r = spinning(pitchDeg);
            r.simulate(kDt);
            ASSERT_GT(r.thrust, 0.0);
            EXPECT_NEAR(r.flowVelocity, std::sqrt(r.thrust / (2.0 * rho * area)), 0.002)
                << "rho " << rho << " pitch " << pitchDeg;
        }
    }
}

TEST_F(RotorTest, ForwardFlightInducedVelocityIsTheMomentumBalance) {
    struct Case {
        Vec velocity_w;
        double pitchDeg;
    };
    const Case cases[] = {
        {Vec(40.0, 0.0, 0.0), 12.0}, {Vec(40.0, 0.0, 0.0), 6.0},  {Vec(20.0, 0.0, 0.0), 12.0},
        {Vec(40.0, 5.0, 0.0), 12.0}, {Vec(30.0, -4.0, 0.0), 12.0}, {Vec(0.0, 0.0, -25.0), 15.0},
    };
    for (const Case& c : cases) {
        place(c.velocity_w);
        AIRotor r = spinning(c.pitchDeg);
        r.simulate(kDt);
        const double expected = momentumInducedVelocity(r.thrust, air.density, r.diam, r.airSpeed, r.sinInflow);
        EXPECT_NEAR(r.flowVelocity, expected, 0.002) << c.velocity_w.x << " " << c.velocity_w.y;
        // Edgewise flow spreads the thrust over more air: less induced velocity than in a hover.
        EXPECT_LT(r.flowVelocity, 17.39) << c.velocity_w.x << " " << c.velocity_w.y;
    }
}

TEST_F(RotorTest, ThrustInForwardFlightClimbAndDescentIsBladeElementAndMomentumAgreeing) {
    struct Case {
        const char* name;
        Vec velocity_w;
        double relativeSpeed;
    };
    const Case cases[] = {
        {"level at 40 m/s", Vec(40.0, 0.0, 0.0), 1.0},
        // A slow rotor in fast flight, where the in-plane share of the
        // dynamic pressure is worth about 165 N.
        {"level at 60 m/s, rotor at 60 %", Vec(60.0, 0.0, 0.0), 0.6},
        {"sideways at 30 m/s", Vec(0.0, 0.0, 30.0), 1.0},
        {"climb at 5 m/s", Vec(0.0, 5.0, 0.0), 1.0},
        {"climb at 10 m/s, rotor at 80 %", Vec(0.0, 10.0, 0.0), 0.8},
        {"descent at 5 m/s", Vec(0.0, -5.0, 0.0), 1.0},
        {"shallow descent at 30 m/s", Vec(30.0, -4.0, 0.0), 1.0},
    };
    for (const Case& c : cases) {
        place(c.velocity_w);
        AIRotor r = spinning();
        r.omega = c.relativeSpeed * r.omegaNom;
        const AIRotor before = r;
        r.simulate(kDt);
        // The air the disc sees, from the flight path alone (still air, level body).
        const double V = Math::length(c.velocity_w);
        const double sinI = -c.velocity_w.y / V, cosI = std::sqrt(1.0 - sinI * sinI);
        const Agreed a = agreedThrust(before, air.density, 7.2 * before.omega, V, sinI, cosI);
        EXPECT_NEAR(r.thrust, a.thrust, 10.0) << "thrust, " << c.name;
        EXPECT_NEAR(r.flowVelocity, a.v, 0.002) << "induced velocity, " << c.name;
    }
}

TEST_F(RotorTest, SearchRunsTwentyAveragingPassesThenDampedOnesFromTheirLastEstimate) {
    // At a collective of 0.5 deg the averaging passes settle into a cycle
    // between about 0.36 and 2.19 m/s instead of converging, so the damped
    // passes take over; they start from the estimate the last averaging pass
    // began with. The search, written out for a hover in still air, where the
    // momentum velocity is sqrt(|T| / (2 rho A)) with the sign of T.
    const double area = kPi * 14.4 * 14.4 / 4.0;
    auto search = [&](const AIRotor& r) {
        const double U = 7.2 * r.omega;
        auto induced = [&](double T) { return std::copysign(std::sqrt(std::fabs(T) / (2.0 * air.density * area)), T); };
        double t = 11.0, flow = 11.0, T = 0.0;
        for (int i = 0; i < 40; ++i) {
            if (i < 20) {
                t = flow;
                T = bladeElementThrust(r, air.density, U, 0.0, -1.0, 0.0, t);
                flow = (induced(T) + t) / 2.0;
            } else {
                T = bladeElementThrust(r, air.density, U, 0.0, -1.0, 0.0, t);
                flow = induced(T);
                t = t + 0.02 * (flow - t);
            }
            if (std::fabs(t - flow) <= 0.001)
                break;
        }
        return Agreed{T, flow};
    };
    struct Case {
        const char* name;
        double pitchDeg, relativeSpeed;
    };
    const Case cases[] = {
        {"0.5 deg: damped passes", 0.5, 1.0},
        {"0.5 deg, rotor at half speed: damped passes", 0.5, 0.5},
        {"12 deg: converges while averaging", 12.0, 1.0},
    };
    for (const Case& c : cases) {
        AIRotor r = spinning(c.pitchDeg);
        r.omega = c.relativeSpeed * r.omegaNom;
        const Agreed expected = search(r);
        r.simulate(kDt);
        EXPECT_NEAR(r.flowVelocity, expected.v, 1e-4) << "induced-velocity search, " << c.name;
        EXPECT_NEAR(r.thrust, expected.thrust, 1e-4 * std::fabs(expected.thrust) + 0.1) << "thrust, " << c.name;
    }
}

TEST_F(RotorTest, FlowVelocityTakesTheSignOfTheThrust) {
    // Negative collective: the rotor pushes air upward.
    AIRotor down = spinning(-6.0);
    down.simulate(kDt);
    ASSERT_LT(down.thrust, 0.0);
    EXPECT_NEAR(down.flowVelocity, -std::sqrt(-down.thrust / (2.0 * air.density * kPi * 7.2 * 7.2)), 0.002);

    // No blades, no thrust: the flow is zero or just below (never positive).
    AIRotor bare = spinning();
    bare.bladesNum = 0;
    bare.simulate(kDt);
    EXPECT_EQ(bare.thrust, 0.0);
    EXPECT_LE(bare.flowVelocity, 0.0);
    EXPECT_GT(bare.flowVelocity, -0.01);
    // At zero thrust in still air the momentum quartic is x^4 = 0: Newton
    // from 2 m/s only shrinks x by a quarter per step, x_n = 2 * 0.75^n,
    // so it uses up its 20 steps and the answer is their last two averaged,
    // (x_19 + x_20) / 2 = 1.75 * 0.75^19, negated for a thrust that is not
    // positive. The averaging passes then close in on it from 11 m/s.
    const double c = -1.75 * std::pow(0.75, 19);
    double flow = 11.0;
    for (int i = 0; i < 20; ++i) {
        const double t = flow;
        flow = (c + t) / 2.0;
        if (std::fabs(t - flow) <= 0.001)
            break;
    }
    EXPECT_NEAR(bare.flowVelocity, flow, 1e-9) << "a root search that used up its steps averages its last two points";
}

TEST_F(RotorTest, EveryStepStartsTheSearchAfresh) {
    place(Vec(40.0, 0.0, 0.0));
    AIRotor a = spinning();
    a.simulate(kDt);
    place();
    AIRotor b = a;
    b.flowVelocity = 55.0;  // a stale estimate must not matter
    a.simulate(kDt);
    b.simulate(kDt);
    EXPECT_EQ(a.thrust, b.thrust);
    EXPECT_EQ(a.flowVelocity, b.flowVelocity);
    EXPECT_EQ(a.omega, b.omega);
}

TEST_F(RotorTest, YawRateChangesTheTipSpeedWithTheDirectionOfRotation) {
    // The body's yaw rate, taken unscaled, is subtracted from the tip speed
    // for a rotor that turns the positive way and added for the other one.
    const double yawRate = 0.8;
    for (double sign : {1.0, -1.0}) {
        AIRotorInit p;
        p.rpm = 300.0 * sign;
        place(Vec(), 0.0f, Vec(0.0, yawRate, 0.0));
        AIRotor turning(&body, p);
        turning.omega = turning.omegaNom;
        turning.pitch = 12.0 * kDeg;
        turning.heightAboveGround = kHigh;
        turning.simulate(kDt);

        place();
        AIRotor still(&body, p);
        still.omega = turning.omegaNom - sign * yawRate / 7.2;
        still.pitch = turning.pitch;
        still.heightAboveGround = kHigh;
        still.simulate(kDt);
        EXPECT_NEAR(turning.thrust, still.thrust, 1e-6 * still.thrust) << sign;
        EXPECT_NEAR(turning.flowVelocity, still.flowVelocity, 1e-9) << sign;
    }
}

TEST_F(RotorTest, NoDiscOrNoAirGivesNoFlowAndNoNaN) {
    air.density = 0.0;
    AIRotor vacuum = spinning();
    vacuum.simulate(kDt);
    // With nothing induced, the averaging passes halve the start estimate
    // until it lies within the search's tolerance of zero.
    EXPECT_EQ(vacuum.thrust, 0.0);
    EXPECT_NEAR(vacuum.flowVelocity, 0.0, 0.001);
    EXPECT_TRUE(std::isfinite(vacuum.omega));

    air.density = 1.225;
    AIRotor noDisc = spinning();
    noDisc.diam = 0.0;
    noDisc.simulate(kDt);
    EXPECT_EQ(noDisc.thrust, 0.0);
    EXPECT_NEAR(noDisc.flowVelocity, 0.0, 0.001);
    EXPECT_TRUE(std::isfinite(noDisc.omega));
}

// ---------------------------------------------------------------- speed

TEST_F(RotorTest, ConstantPowerSettlesWhereDriveBalancesAeroTorqueAndFriction) {
    const double power = 3.0e6;  // W, a little under what 300 rpm needs at 12 degrees
    double settled[2];
    int n = 0;
    for (double start : {0.5, 1.2}) {
        AIRotor r = spinning();
        r.omega = start * r.omegaNom;
        r.shaftPower = power;
        r.enginesEngaged = 2;
        r.simulate(120.0);
        const double before = r.omega;
        r.simulate(kDt);
        EXPECT_NEAR(r.omega, before, 1e-9) << start;
        settled[n++] = r.omega;
    }
    EXPECT_NEAR(settled[0], settled[1], 1e-6);
    EXPECT_LT(settled[0], 31.416);
    EXPECT_GT(settled[0], 0.9 * 31.416);

    AIRotor atSpeed = spinning();
    atSpeed.omega = settled[0];
    const double drive = power / (settled[0] + 0.001);
    EXPECT_NEAR(drive, aeroTorque(atSpeed) + kFriction, 1e-6 * drive);
}

TEST_F(RotorTest, WithoutPowerTheRotorSpinsDownToRestAndStaysThere) {
    AIRotor r = spinning();
    double previous = r.omega;
    int steps = 0;
    while (r.omega > 0.0 && steps < 3000) {
        r.simulate(kDt);
        ++steps;
        ASSERT_LT(r.omega, previous) << steps;
        ASSERT_GE(r.omega, 0.0);
        previous = r.omega;
    }
    EXPECT_EQ(r.omega, 0.0);
    // The last few rad/s go against friction alone: far longer than the first half.
    EXPECT_GT(steps, 300);
    r.simulate(10.0);
    EXPECT_EQ(r.omega, 0.0);
    EXPECT_EQ(r.getRelativeRPM(), 0.0);
}

TEST_F(RotorTest, NeverTurnsBackwards) {
    // One step of friction (0.0036 rad/s) or of the brake (0.05 rad/s) would
    // carry these slow rotors through zero.
    AIRotor creeping = spinning();
    creeping.omega = 0.002;
    creeping.simulate(kDt);
    EXPECT_EQ(creeping.omega, 0.0);
    AIRotor braked = spinning();
    braked.omega = 0.03;
    braked.brake = true;
    braked.simulate(kDt);
    EXPECT_EQ(braked.omega, 0.0);

    // At rest in still air without power it stays at rest, brake or not.
    for (bool brake : {false, true}) {
        for (double pitchDeg : {-6.0, 0.0, 12.0, 18.0}) {
            AIRotor rest = spinning(pitchDeg);
            rest.omega = 0.0;
            rest.brake = brake;
            rest.simulate(5.0);
            EXPECT_EQ(rest.omega, 0.0) << pitchDeg << " " << brake;
        }
    }
}

TEST_F(RotorTest, BrakeGripsOnlyBelowAFifthOfTheNominalSpeed) {
    struct Case {
        const char* name;
        double relative;
        bool tandem;
        double friction;  // N m expected with the brake on
    };
    const Case cases[] = {
        {"slow: half the rotor inertia as N m", 0.15, false, 4150.0},
        {"slow tandem: half of twice the inertia", 0.15, true, 8300.0},
        {"just below a fifth", 0.199, false, 4150.0},
        {"just above a fifth the brake slips", 0.201, false, kFriction},
        {"fast: no effect", 0.9, false, kFriction},
    };
    for (const Case& c : cases) {
        AIRotor free = spinning();
        free.omega = c.relative * free.omegaNom;
        free.tandem = c.tandem;
        free.enginesEngaged = 1;
        AIRotor braked = free;
        braked.brake = true;
        free.simulate(kDt);
        braked.simulate(kDt);
        const double J = 7715.0 + (c.tandem ? 2.0 : 1.0) * 8300.0;
        EXPECT_NEAR(braked.omega - free.omega, -kDt * (c.friction - kFriction) / J, 1e-12) << c.name;
        EXPECT_EQ(braked.thrust, free.thrust) << c.name;
    }
}

TEST_F(RotorTest, BrakeStopsASlowRotorQuickly) {
    AIRotor free = spinning();
    free.omega = 0.19 * free.omegaNom;
    AIRotor braked = free;
    braked.brake = true;
    // 5.97 rad/s against at least 4150 N m on 8300 kg m^2: under 12 s.
    free.simulate(12.0);
    braked.simulate(12.0);
    EXPECT_EQ(braked.omega, 0.0);
    EXPECT_GT(free.omega, 1.0);
}

TEST_F(RotorTest, TandemDoublesRotorInertiaAndAeroTorqueOnly) {
    const double power = 2.0e6;
    AIRotor single = spinning();
    single.enginesEngaged = 2;
    single.shaftPower = power;
    AIRotor pair = single;
    pair.setTandem(true);
    const double w0 = single.omega;
    const double Q = aeroTorque(single);

    single.simulate(kDt);
    pair.simulate(kDt);
    EXPECT_EQ(pair.thrust, single.thrust);
    EXPECT_EQ(pair.flowVelocity, single.flowVelocity);

    const double drive = power / (w0 + 0.001);
    const double expected = w0 + kDt * (drive - 2.0 * Q - kFriction) / (2.0 * 7715.0 + 2.0 * 8300.0);
    EXPECT_NEAR(pair.omega, expected, 1e-9);
    EXPECT_NE(pair.omega, single.omega);
}

TEST_F(RotorTest, DriveTorqueStaysFiniteFromRest) {
    // From rest the drive is capped near 16.5 P / omegaNom rather than P / 0.001.
    AIRotor r = spinning();
    r.omega = 0.0;
    r.shaftPower = 1.0e6;
    r.enginesEngaged = 2;
    r.simulate(kDt);
    const double J = 2.0 * 7715.0 + 8300.0;
    const double capped = 1.0e6 * (16.5 * 0.001 / r.omegaNom + 0.000001) / 0.001;
    // The torque that a still rotor's air takes is tiny; friction is the rest.
    EXPECT_NEAR(r.omega, kDt * (capped - kFriction) / J, 0.001);
    EXPECT_LT(r.omega, 3.0);
}

// ---------------------------------------------------------------- ground effect

TEST_F(RotorTest, GroundEffectLowersOnlyTheAeroTorqueOfALowSlowRotor) {
    struct Case {
        const char* name;
        double height;
        Vec velocity_w;
        double k;  // share of the aerodynamic torque saved
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"hover at the ground", 0.0, Vec(), 0.15},
        {"hover one decay length up", 2.7, Vec(), 0.15 / std::exp(1.0)},
        {"vertical speed does not count", 0.0, Vec(0.0, -3.0, 0.0), 0.15},
        {"just below 15 m", 14.0, Vec(), 0.15 * std::exp(-14.0 / 2.7)},
        {"at 15 m", 15.0, Vec(), 0.0},
        {"high", 40.0, Vec(), 0.0},
        {"height unknown", nan, Vec(), 0.0},
        {"6 m/s horizontal", 0.0, Vec(3.6, 0.0, 4.8), 0.15 * std::cos(0.1309 * 6.0)},
        {"just below 12 m/s", 0.0, Vec(11.5, 0.0, 0.0), 0.15 * std::cos(0.1309 * 11.5)},
        {"12 m/s horizontal", 0.0, Vec(0.0, 0.0, 12.0), 0.0},
        {"fast", 0.0, Vec(40.0, 0.0, 0.0), 0.0},
    };
    for (const Case& c : cases) {
        place(c.velocity_w);
        AIRotor high = spinning();
        const double Q = aeroTorque(high);
        high.simulate(kDt);

        AIRotor low = spinning();
        low.heightAboveGround = c.height;
        const double w0 = low.omega;
        low.simulate(kDt);
        const double saved = 1.0 + ((low.omega - w0) * 8300.0 / kDt + kFriction) / Q;
        EXPECT_NEAR(saved, c.k, 1e-6) << c.name;
        EXPECT_EQ(low.thrust, high.thrust) << c.name;
        EXPECT_EQ(low.flowVelocity, high.flowVelocity) << c.name;
    }
}

TEST_F(RotorTest, GroundEffectTakesTheHorizontalSpeedInSinglePrecision) {
    // Two hovers over the ground at the same horizontal speed in double
    // precision, so the air the disc sees and its torque are the same, but at
    // horizontal speeds that differ in single precision, where the ground
    // effect factor is worked out.
    const double a = 5.139, b = 7.217;
    const double c = std::sqrt(a * a + b * b);
    ASSERT_EQ(c * c, a * a + b * b);
    auto groundFactor = [](double x, double z) {
        const float fx = float(x), fz = float(z);
        return double(0.15f * std::cos(0.1309f * std::sqrt(fx * fx + fz * fz)));
    };
    const double kOblique = groundFactor(a, b);
    const double kStraight = groundFactor(c, 0.0);
    ASSERT_NE(kOblique, kStraight);

    place(Vec(c, 0.0, 0.0));
    const double Q = aeroTorque(spinning());
    auto lowStep = [&](const Vec& velocity_w) {
        place(velocity_w);
        AIRotor r = spinning();
        r.heightAboveGround = 0.0;
        r.simulate(kDt);
        return r.omega;
    };
    const double oblique = lowStep(Vec(a, 0.0, b));
    const double straight = lowStep(Vec(c, 0.0, 0.0));
    // The torques differ only by the factors' share of the aerodynamic torque.
    const double expected = kDt * (kOblique - kStraight) * Q / 8300.0;
    EXPECT_NEAR(oblique - straight, expected, 0.01 * std::fabs(expected));
}

// ---------------------------------------------------------------- conditions

TEST_F(RotorTest, DestroyedOrFixedRotorHasNoSpeedThrustOrFlow) {
    for (int flag = 0; flag < 2; ++flag) {
        place(Vec(20.0, 0.0, 0.0));
        AIRotor r = spinning();
        r.shaftPower = 3.0e6;
        r.simulate(kDt);
        ASSERT_GT(r.thrust, 0.0);
        const AIRotor before = r;
        const int queries = (air.airStateCalls + air.windCalls);
        (flag == 0 ? r.destroyed : r.fixed) = true;

        r.simulate(kDt);
        EXPECT_EQ(r.omega, 0.0) << flag;
        EXPECT_EQ(r.thrust, 0.0) << flag;
        EXPECT_EQ(r.flowVelocity, 0.0) << flag;
        EXPECT_EQ(r.getRelativeRPM(), 0.0) << flag;
        // Nothing else moves, and the air is not even asked.
        EXPECT_EQ((air.airStateCalls + air.windCalls), queries) << flag;
        EXPECT_EQ(r.airSpeed, before.airSpeed) << flag;
        EXPECT_EQ(r.wind_l, before.wind_l) << flag;
        EXPECT_EQ(r.sinInflow, before.sinInflow) << flag;
        EXPECT_EQ(r.cosInflow, before.cosInflow) << flag;
        EXPECT_EQ(r.airDensity, before.airDensity) << flag;
        EXPECT_EQ(r.pitch, before.pitch) << flag;
        EXPECT_EQ(r.shaftPower, before.shaftPower) << flag;

        // Released, it spins up again from rest.
        (flag == 0 ? r.destroyed : r.fixed) = false;
        AIRotor fresh = spinning();
        fresh.omega = 0.0;
        fresh.shaftPower = r.shaftPower;
        r.simulate(kDt);
        fresh.simulate(kDt);
        EXPECT_GT(r.omega, 0.0) << flag;
        EXPECT_EQ(r.omega, fresh.omega) << flag;
    }
}

TEST_F(RotorTest, NegativeRpmTurnsTheOtherWayAtAPositiveSpeed) {
    AIRotorInit p;
    p.rpm = -300.0;
    AIRotor r(&body, p);
    EXPECT_EQ(r.getOmegaSign(), -1);
    EXPECT_EQ(r.omegaNom, 31.415926535897928);
    r.pitch = 12.0 * kDeg;
    r.heightAboveGround = kHigh;
    r.shaftPower = 3.0e6;
    r.simulate(30.0);
    EXPECT_GT(r.getOmega(), 0.0);
    EXPECT_GT(r.getRelativeRPM(), 0.0);
    EXPECT_GT(r.getThrust(), 0.0);

    // rpm 0 counts as the positive direction.
    p.rpm = 0.0;
    EXPECT_EQ(AIRotor(&body, p).getOmegaSign(), 1);
}

TEST_F(RotorTest, RotorWithoutNominalSpeedStaysAtRestWithoutNaN) {
    AIRotorInit p;
    p.rpm = 0.0;
    // Powered, braked or not, and in a fast descent that would wind up a free rotor.
    for (bool brake : {false, true}) {
        place(Vec(0.0, -20.0, 0.0));
        AIRotor r(&body, p);
        EXPECT_EQ(r.omegaNom, 0.0);
        r.pitch = 12.0 * kDeg;
        r.heightAboveGround = 3.0;
        r.shaftPower = 3.0e6;
        r.enginesEngaged = 2;
        r.brake = brake;
        for (int i = 0; i < 50; ++i) {
            r.simulate(kDt);
            ASSERT_EQ(r.omega, 0.0) << i;
            ASSERT_EQ(r.getRelativeRPM(), 0.0) << i;
            ASSERT_TRUE(std::isfinite(r.thrust) && std::isfinite(r.flowVelocity)) << i;
        }
    }

    // Reconfigured to rpm 0 while spinning: reads 0 at once and stops at the next step.
    place();
    AIRotor r = spinning();
    r.init(p);
    EXPECT_EQ(r.getRelativeRPM(), 0.0);
    r.simulate(kDt);
    EXPECT_EQ(r.omega, 0.0);

    // A speed that is not a number is no nominal speed either.
    p.rpm = std::numeric_limits<double>::quiet_NaN();
    AIRotor odd(&body, p);
    odd.shaftPower = 1.0e6;
    odd.simulate(1.0);
    EXPECT_EQ(odd.omega, 0.0);
    EXPECT_EQ(odd.getRelativeRPM(), 0.0);
}
