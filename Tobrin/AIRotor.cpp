#include "Tobrin/AIRotor.h"

#include <algorithm>
#include <cmath>

#include "Halvek/Atmosphere.h"

namespace Karvex {
namespace Tobrin {

using Vec = Math::Vector<3, double>;

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kRpmPerRadPerSec = 9.549296585513721;  // 30/pi
constexpr double kRadPerDeg = 0.017453292519943295;
constexpr double kStep = 0.1;  // s

// Fixed-point search for the induced velocity.
constexpr double kFlowStart = 11.0;    // m/s, first estimate of every step
constexpr int kHalvingPasses = 20;     // passes that average the estimate with the answer
constexpr int kPasses = 40;            // all passes; the rest move the estimate by kDamping only
constexpr double kDamping = 0.02;
constexpr double kFlowTolerance = 0.001;  // m/s
constexpr double kFlowBound = 1000.0;     // m/s, far beyond any induced velocity
constexpr int kBisections = 60;

// Root of the momentum quartic: bracket, then Newton.
constexpr double kBracketWidth = 2.0;  // m/s
constexpr int kBracketShifts = 30;
constexpr int kNewtonSteps = 20;
constexpr double kRootTolerance = 0.001;  // m/s

constexpr double kMinTipSpeed = 0.001;    // m/s, keeps the inflow angle defined at rest
constexpr double kStillAir = 0.1;         // m/s below which the flow is taken as axial from above
constexpr double kInPlaneShare = 0.015;   // share of the squared in-plane flow in the blade's dynamic pressure
constexpr double kLiftSlope = 0.08;       // per degree
constexpr double kDrag0 = 0.0087, kDrag1 = -0.0216, kDrag2 = 0.4;  // C_D = kDrag0 + kDrag1*a + kDrag2*a^2, a in rad

constexpr double kFriction = 300.0;        // N m, bearings and transmission
constexpr double kBrakeBelow = 0.2;        // relative speed under which the brake grips
constexpr double kOmegaBias = 0.001;       // rad/s, keeps the drive torque finite at rest
constexpr double kDriveCapSlope = 16.5;    // the drive torque is capped below ~6 % of the nominal speed
constexpr double kDriveCapBias = 0.000001;
constexpr double kSettleSpeed = 0.1;       // of the nominal speed: see the torque balance

// Ground effect on the aerodynamic torque, in single precision.
constexpr double kGroundEffectHeight = 15.0;  // m
constexpr float kGroundEffectMax = 0.15f;     // share of the torque saved at zero height in a hover
constexpr float kGroundEffectDecay = 2.7f;    // m
constexpr float kGroundEffectFade = 0.1309f;  // rad per m/s of horizontal speed: gone at 12 m/s
constexpr double kGroundEffectSpeed = 12.0;   // m/s
}  // namespace

AIRotor::AIRotor(DynamicBody* b)
    : Optimizable(kStep),
      pitch(0.0),
      shaftPower(0.0),
      enginesEngaged(0),
      brake(false),
      destroyed(false),
      fixed(false),
      heightAboveGround(0.0),
      atmosphere(currentAtmosphere()),
      body(b),
      thrust(0.0),
      flowVelocity(0.0),
      omega(0.0),
      airSpeed(0.0),
      wind_l(),
      cosInflow(0.0),
      sinInflow(0.0),
      airDensity(1.23),
      bladesNum(6),
      diam(14.4),
      omegaNom(31.415926535897928),
      omegaSign(1),
      rotorInertia(8300.0),
      engineInertia(7715.0),
      bladeChord(0.53),
      thrustFactor(0.55),
      tandem(false) {}

AIRotor::AIRotor(DynamicBody* b, const AIRotorInit& p) : AIRotor(b) { init(p); }

AIRotor::~AIRotor() = default;

void AIRotor::init(const AIRotorInit& p) {
    bladesNum = p.bladesNum;
    diam = p.diam;
    // rpm 0 leaves omegaNom at 0: such a rotor has no speed to be driven to
    // and is held at rest by the step (see the torque balance).
    omegaNom = std::fabs(p.rpm / kRpmPerRadPerSec);
    omegaSign = p.rpm < 0.0 ? -1 : 1;
    rotorInertia = p.rotorInertia;
    engineInertia = p.engineInertia;
    bladeChord = p.bladeChord;
    thrustFactor = p.thrustFactor;
}

double AIRotor::calcRotorThrust(double v, double& torque) {
    const double R = diam / 2.0;
    // The yaw rate enters the tip speed as it stands, not scaled by the radius.
    double U = R * omega - double(omegaSign) * body->getRotateSpeed_l().y;
    if (U < kMinTipSpeed) U = kMinTipSpeed;

    const double axial = airSpeed * sinInflow - v;
    const double phi = std::atan(axial / U);
    const double W2 = (kInPlaneShare * cosInflow * cosInflow + sinInflow * sinInflow) * airSpeed * airSpeed + U * U -
                      2.0 * airSpeed * v * sinInflow + v * v;
    const double q = 0.5 * airDensity * W2;

    const double alpha = phi + pitch;
    const double CL = kLiftSlope * alpha / kRadPerDeg;
    const double CD = kDrag0 + kDrag1 * alpha + kDrag2 * alpha * alpha;
    const double blade = 0.5 * double(bladesNum) * q * R * bladeChord;
    const double L = CL * blade * thrustFactor;
    const double D = CD * blade;

    torque = R * (D * std::cos(phi) - L * std::sin(phi));
    return L;
}

double AIRotor::calcRotorInductiveSpeed(double T) {
    const double A = kPi * diam * diam / 4.0;
    const double m = 2.0 * airDensity * A;
    // No disc or no air (a host atmosphere above its table may report a
    // density of 0): nothing to accelerate, no induced flow, and no 0/0.
    if (!(m > 0.0)) return 0.0;

    const double c = T / m;
    const double d = c * c;
    const double e = airSpeed * airSpeed;
    const double a = std::fabs(2.0 * airSpeed * sinInflow);
    // x^2 ((V|sin| + x)^2 + (V cos)^2) = (T / 2 rho A)^2 as a quartic in x.
    auto f = [&](double x) { return x * x * x * x + a * x * x * x + e * x * x - d; };
    auto df = [&](double x) { return 4.0 * x * x * x + 3.0 * a * x * x + 2.0 * e * x; };

    // Bracket the non-negative root; hi starts Newton whether or not it was
    // found. The bracket moves by its own width, so every lo after the first
    // is the previous hi (both stay even integers, exactly) and takes over its
    // f; so does Newton's start, when the search stopped at a sign change.
    double lo = 0.0, hi = kBracketWidth;
    double fLo = f(lo), fHi = 0.0;
    bool fHiKnown = false;
    for (int shifts = 0; shifts < kBracketShifts; ++shifts) {
        fHi = f(hi);
        if (!(fLo * fHi > 0.0)) {
            fHiKnown = true;
            break;
        }
        lo += kBracketWidth;
        hi += kBracketWidth;
        fLo = fHi;
    }

    double x = hi, xPrev = hi;
    double fx = fHiKnown ? fHi : f(hi);
    int steps = 0;
    for (;;) {
        xPrev = x;
        x = x - fx / df(x);
        ++steps;
        if (!(std::fabs(xPrev - x) > kRootTolerance && steps < kNewtonSteps)) break;
        fx = f(x);
    }
    // A search that used up its steps (slow near a multiple root at zero
    // thrust) settles between its last two points.
    if (steps == kNewtonSteps) x = (x + xPrev) / 2.0;

    return T > 0.0 ? x : -x;
}

// The flow v in [-kFlowBound, kFlowBound] where the induced velocity of the
// thrust at v equals v: that difference is positive at the lower end (air
// driven up through the disc gives a large positive thrust) and negative at
// the upper one.
double AIRotor::bisectFlow(double& thrustOut, double& torque) {
    double lo = -kFlowBound, hi = kFlowBound, Q = 0.0;
    for (int i = 0; i < kBisections; ++i) {
        const double v = 0.5 * (lo + hi);
        if (calcRotorInductiveSpeed(calcRotorThrust(v, Q)) > v) lo = v;
        else
            hi = v;
    }
    const double v = 0.5 * (lo + hi);
    thrustOut = calcRotorThrust(v, torque);
    return v;
}

void AIRotor::doSimulate() {
    if (destroyed || fixed) {
        omega = 0.0;
        thrust = 0.0;
        flowVelocity = 0.0;
        return;
    }

    // Air at the body: wind into body axes, density.
    const Vec w = atmosphere->getWindVelocity(body->position_w, heightAboveGround);
    wind_l = Math::rotate(body->getOrientationT(), w);
    double pressure = 0.0, temperature = 0.0, soundSpeed = 0.0;
    atmosphere->getAirState(body->position_w, &pressure, &temperature, &soundSpeed, &airDensity);
    airDensity = Weather::usableDensity(airDensity);

    // Relative air and the inflow angle against the shaft.
    const Vec r = wind_l - body->getVelocity_l();
    airSpeed = Math::length(r);
    sinInflow = airSpeed > kStillAir ? r.y / airSpeed : -1.0;
    cosInflow = std::cos(std::asin(sinInflow));

    // Thrust and induced velocity that agree: averaging first, then damped
    // steps from the estimate the averaging last started from.
    double Q = 0.0;
    double t = kFlowStart;
    flowVelocity = kFlowStart;
    for (int i = 0; i < kPasses; ++i) {
        if (i < kHalvingPasses) {
            t = flowVelocity;
            thrust = calcRotorThrust(t, Q);
            flowVelocity = (calcRotorInductiveSpeed(thrust) + t) / 2.0;
        } else {
            thrust = calcRotorThrust(t, Q);
            flowVelocity = calcRotorInductiveSpeed(thrust);
            t = t + kDamping * (flowVelocity - t);
        }
        if (std::fabs(t - flowVelocity) <= kFlowTolerance) break;
    }
    // With a great many blades or very dense air the thrust reacts so
    // strongly to the flow that the iteration above runs away (to huge values
    // and then NaN). Far beyond any real induced velocity, the flow is found
    // again by bisection, which cannot run away.
    if (!(std::fabs(flowVelocity) < kFlowBound) || !std::isfinite(thrust)) flowVelocity = bisectFlow(thrust, Q);

    // A rotor without a nominal speed cannot be driven, and neither its
    // brake test nor its drive cap is defined: it stays at rest.
    if (!(omegaNom > 0.0)) {
        omega = 0.0;
        return;
    }

    // Torque balance on the rotor system.
    const double Jr = tandem ? 2.0 * rotorInertia : rotorInertia;
    const double Qa = tandem ? 2.0 * Q : Q;

    // The brake grips only at low speed; its torque is the inertia's number halved.
    const double Qf = (brake && omega / omegaNom < kBrakeBelow) ? Jr / 2.0 : kFriction;

    const double B = omega + kOmegaBias;
    const double Qd = shaftPower * std::min(1.0, kDriveCapSlope * B / omegaNom + kDriveCapBias) / B;

    // Ground effect lowers the aerodynamic torque in a low, slow hover.
    float k = 0.0f;
    if (heightAboveGround < kGroundEffectHeight) {
        k = kGroundEffectMax * std::exp(-float(heightAboveGround) / kGroundEffectDecay);
        // Both limits are tested on the double values; the factor itself
        // stays in single precision, the horizontal speed included.
        const Vec& v = body->velocity_w;
        if (std::sqrt(v.x * v.x + v.z * v.z) < kGroundEffectSpeed) {
            const float vx = float(v.x), vz = float(v.z);
            k = k * std::cos(kGroundEffectFade * std::sqrt(vx * vx + vz * vz));
        } else {
            k = 0.0f;
        }
    }

    // The aerodynamic torque grows about as omega^2, so it changes by about
    // 2*Qa/omega per rad/s. An explicit step longer than J over that rate
    // overshoots the speed where the torques balance, and from twice as long
    // on each step overshoots more than the last: a light rotor, dense air or
    // a great many blades diverged. Such a step is taken with the inertia
    // raised to what just reaches the balance; for any ordinary rotor the
    // bound lies tens of times above its inertia and changes nothing. Below a
    // tenth of the nominal speed the torque no longer follows omega^2 (the
    // inflow carries it), so the rate is taken as at that speed.
    double J = double(enginesEngaged) * engineInertia + Jr;
    const double Qaero = (1.0 - double(k)) * Qa;
    const double slow = kSettleSpeed * omegaNom;
    const double settle = step * 2.0 * std::fabs(Qaero) / (B > slow ? B : slow);
    if (settle > J) J = settle;
    omega = std::max(0.0, omega + step * (Qd - Qaero - Qf) / J);
}

}  // namespace Tobrin
}  // namespace Karvex
