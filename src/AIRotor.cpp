#include "Tobrin/AIRotor.h"

#include <algorithm>
#include <cmath>

#include "Halvek/Atmosphere.h"
#include "Halvek/Elementary.h"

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
      tandem(false),
      torque(0.0) {}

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

namespace {

// What the blade element and the momentum balance read from the rotor, the
// body and the air: fixed for the whole iteration of one step, so it is worked
// out once per step, each value by the very expression (operands and order)
// the per-pass formulas below would use.
struct Disc {
    double R;            // rotor radius, m
    double U;            // tip speed, m/s, at least kMinTipSpeed
    double axialAir;     // airSpeed * sinInflow
    double W2Base;       // squared relative air without the induced terms, (m/s)^2
    double twoAirSpeed;  // 2 * airSpeed
    double sinInflow;
    double halfRho;     // 0.5 * airDensity
    double halfBlades;  // 0.5 * bladesNum
    double bladeChord;
    double thrustFactor;
    double pitch;
    double momentumMass;  // 2 rho A, kg/m^3 m^2
    double e;             // airSpeed^2
    double a;             // |2 airSpeed sinInflow|
};

// Blade-element state of one trial: the thrust and what the aerodynamic
// torque is made of. Only the last trial's torque is wanted, so the step works
// it out once from these, after the iteration.
struct BladeElement {
    double phi;  // inflow angle at the blade, rad
    double L;    // lift, N: the thrust
    double D;    // drag, N
};

// Blade element for a trial induced velocity v, m/s.
inline BladeElement rotorThrust(const Disc& k, double v) {
    const double axial = k.axialAir - v;
    const double phi = Portable::atan(axial / k.U);
    const double W2 = k.W2Base - k.twoAirSpeed * v * k.sinInflow + v * v;
    const double q = k.halfRho * W2;

    const double alpha = phi + k.pitch;
    const double CL = kLiftSlope * alpha / kRadPerDeg;
    const double CD = kDrag0 + kDrag1 * alpha + kDrag2 * alpha * alpha;
    const double blade = k.halfBlades * q * k.R * k.bladeChord;
    BladeElement b;
    b.phi = phi;
    b.L = CL * blade * k.thrustFactor;
    b.D = CD * blade;
    return b;
}

// Aerodynamic torque about the shaft of a blade element, N m.
inline double rotorTorque(const Disc& k, const BladeElement& b) {
    return k.R * (b.D * Portable::cos(b.phi) - b.L * Portable::sin(b.phi));
}

// Momentum-theory induced velocity for a thrust T, m/s, signed like it.
// bracket: where the last bracket search ended (see below); the rotor keeps
// it from pass to pass and step to step. It says where the search starts
// looking, never what it finds.
inline double rotorInductiveSpeed(const Disc& k, double T, int& bracket) {
    // No disc or no air (a host atmosphere above its table may report a
    // density of 0): nothing to accelerate, no induced flow, and no 0/0.
    if (!(k.momentumMass > 0.0))
        return 0.0;

    const double c = T / k.momentumMass;
    const double d = c * c;
    const double e = k.e;
    const double a = k.a;
    // x^2 ((V|sin| + x)^2 + (V cos)^2) = (T / 2 rho A)^2 as a quartic in x.
    auto f = [&](double x) { return x * x * x * x + a * x * x * x + e * x * x - d; };
    auto df = [&](double x) { return 4.0 * x * x * x + 3.0 * a * x * x + 2.0 * e * x; };

    // Bracket the non-negative root; hi starts Newton whether or not it was
    // found. The bracket moves by its own width, so every lo after the first
    // is the previous hi (both stay even integers, exactly) and takes over its
    // f; so does Newton's start, when the search stopped at a sign change.
    double hi = kBracketWidth, fHi = 0.0;
    bool fHiKnown = false;
    if (std::isfinite(a) && std::isfinite(e) && std::isfinite(d)) {
        // The walk below, without walking: the first n with f(2n) >= 0, found
        // from where the last search ended (docs/proofs.md; pinned state).
        auto fAt = [&](int n) { return f(kBracketWidth * double(n)); };
        int n = std::min(std::max(bracket, 1), kBracketShifts + 1);
        fHi = fAt(n);
        if (n > kBracketShifts || fHi >= 0.0) {
            while (n > 1) {
                const double fBelow = fAt(n - 1);
                if (!(fBelow >= 0.0))
                    break;
                --n;
                fHi = fBelow;
            }
        } else {
            do {
                ++n;
                fHi = fAt(n);
            } while (n <= kBracketShifts && !(fHi >= 0.0));
        }
        bracket = n;
        hi = kBracketWidth * double(n);
        fHiKnown = true;
    } else {
        double lo = 0.0;
        double fLo = f(lo);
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
    }

    double x = hi, xPrev = hi;
    double fx = fHiKnown ? fHi : f(hi);
    int steps = 0;
    for (;;) {
        xPrev = x;
        x = x - fx / df(x);
        ++steps;
        if (!(std::fabs(xPrev - x) > kRootTolerance && steps < kNewtonSteps))
            break;
        fx = f(x);
    }
    // A search that used up its steps (slow near a multiple root at zero
    // thrust) settles between its last two points.
    if (steps == kNewtonSteps)
        x = (x + xPrev) / 2.0;

    return T > 0.0 ? x : -x;
}

// The flow v in [-kFlowBound, kFlowBound] where the induced velocity of the
// thrust at v equals v: that difference is positive at the lower end (air
// driven up through the disc gives a large positive thrust) and negative at
// the upper one. blade: the blade element at the flow found.
inline double bisectFlow(const Disc& k, int& bracket, BladeElement& blade) {
    double lo = -kFlowBound, hi = kFlowBound;
    for (int i = 0; i < kBisections; ++i) {
        const double v = 0.5 * (lo + hi);
        if (rotorInductiveSpeed(k, rotorThrust(k, v).L, bracket) > v)
            lo = v;
        else
            hi = v;
    }
    const double v = 0.5 * (lo + hi);
    blade = rotorThrust(k, v);
    return v;
}

}  // namespace

void AIRotor::doSimulate() {
    if (destroyed || fixed) {
        omega = 0.0;
        thrust = 0.0;
        flowVelocity = 0.0;
        torque = 0.0;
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
    cosInflow = Portable::cos(Portable::asin(sinInflow));

    // The iteration's fixed inputs. The yaw rate enters the tip speed as it
    // stands, not scaled by the radius.
    Disc disc;
    disc.R = diam / 2.0;
    disc.U = disc.R * omega - double(omegaSign) * body->getRotateSpeed_l().y;
    if (disc.U < kMinTipSpeed)
        disc.U = kMinTipSpeed;
    disc.axialAir = airSpeed * sinInflow;
    disc.W2Base =
        (kInPlaneShare * cosInflow * cosInflow + sinInflow * sinInflow) * airSpeed * airSpeed + disc.U * disc.U;
    disc.twoAirSpeed = 2.0 * airSpeed;
    disc.sinInflow = sinInflow;
    disc.halfRho = 0.5 * airDensity;
    disc.halfBlades = 0.5 * double(bladesNum);
    disc.bladeChord = bladeChord;
    disc.thrustFactor = thrustFactor;
    disc.pitch = pitch;
    disc.momentumMass = 2.0 * airDensity * (kPi * diam * diam / 4.0);
    disc.e = airSpeed * airSpeed;
    disc.a = std::fabs(2.0 * airSpeed * sinInflow);

    // Thrust and induced velocity that agree: averaging first, then damped
    // steps from the estimate the averaging last started from.
    BladeElement blade{};
    int bracket = bracketHint_;
    double t = kFlowStart;
    double flow = kFlowStart;
    for (int i = 0; i < kPasses; ++i) {
        if (i < kHalvingPasses) {
            t = flow;
            blade = rotorThrust(disc, t);
            flow = (rotorInductiveSpeed(disc, blade.L, bracket) + t) / 2.0;
        } else {
            blade = rotorThrust(disc, t);
            flow = rotorInductiveSpeed(disc, blade.L, bracket);
            t = t + kDamping * (flow - t);
        }
        if (std::fabs(t - flow) <= kFlowTolerance)
            break;
    }
    // With a great many blades or very dense air the thrust reacts so
    // strongly to the flow that the iteration above runs away (to huge values
    // and then NaN). Far beyond any real induced velocity, the flow is found
    // again by bisection, which cannot run away.
    if (!(std::fabs(flow) < kFlowBound) || !std::isfinite(blade.L))
        flow = bisectFlow(disc, bracket, blade);
    thrust = blade.L;
    flowVelocity = flow;
    bracketHint_ = bracket;
    const double Q = rotorTorque(disc, blade);

    // A rotor without a nominal speed cannot be driven, and neither its
    // brake test nor its drive cap is defined: it stays at rest.
    if (!(omegaNom > 0.0)) {
        omega = 0.0;
        torque = tandem ? 2.0 * Q : Q;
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
        k = kGroundEffectMax * Portable::exp(-float(heightAboveGround) / kGroundEffectDecay);
        // Both limits are tested on the double values; the factor itself
        // stays in single precision, the horizontal speed included.
        const Vec& v = body->velocity_w;
        if (std::sqrt(v.x * v.x + v.z * v.z) < kGroundEffectSpeed) {
            const float vx = float(v.x), vz = float(v.z);
            k = k * Portable::cos(kGroundEffectFade * std::sqrt(vx * vx + vz * vz));
        } else {
            k = 0.0f;
        }
    }

    // A step too long for the inertia is taken with the inertia that just
    // reaches the torques' balance (docs/proofs.md; Robustness.FiniteRecordsAndAtmospheresGiveAFiniteState).
    torque = (1.0 - double(k)) * Qa;
    double J = double(enginesEngaged) * engineInertia + Jr;
    const double slow = kSettleSpeed * omegaNom;
    const double settle = step * 2.0 * std::fabs(torque) / (B > slow ? B : slow);
    if (settle > J)
        J = settle;
    omega = std::max(0.0, omega + step * (Qd - torque - Qf) / J);
}

}  // namespace Tobrin
}  // namespace Karvex
