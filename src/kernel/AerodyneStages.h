// The aerodyne's stages, in their order: control lags, fuel mass, then
// (unless frozen in place) gravity and the gear, a buried body's push or the
// legs' and hull's contacts, and the body's step. Included by the aerodyne's
// step and by the helicopter's, whose common step ends with them compiled in.
#pragma once

#include <cmath>

#include "Tobrin/AIAerodyneFM.h"
#include "kernel/Kernel.h"

namespace Karvex {
namespace Tobrin {
namespace detail {

using Vec = Math::Vector<3, double>;

namespace {


constexpr double kLagTime = 0.17;      // s, every control channel
constexpr double kStickRate = 2.9;     // per second
constexpr double kRudderRate = 2.0;    // per second
constexpr double kThrottleRate = 1.0;  // per second
constexpr double kSteeringRate = 1.0;  // fraction of the yaw limit per second (30 deg/s on the aerodyne)
constexpr double kHighStep = 0.02;     // s, higher up
constexpr double kNearHeight = 15.0;   // m

// First-order lag with time constant kLagTime and a rate cap; limits upper
// bound first, then lower.
inline double lag(double pos, double cmd, double rateLimit, double lo, double hi, double T) {
    // A control that has reached its command stays there: the rate below
    // would be a zero and the sums would give pos back (the clamps too, pos
    // being in range). Only a -0 would come back as +0, so it takes the sums.
    if (pos == cmd && !std::signbit(pos))
        return pos;
    double rate = (cmd - pos) / kLagTime;
    rate = rate < rateLimit ? rate : rateLimit;
    rate = rate > -rateLimit ? rate : -rateLimit;
    pos = pos + T * rate;
    pos = pos < hi ? pos : hi;
    pos = pos > lo ? pos : lo;
    return pos;
}

// A control position following its command; one already there is not
// written again (lag would give it back unchanged).
inline void follow(double& pos, double cmd, double rateLimit, double lo, double hi, double T) {
    if (pos == cmd && !std::signbit(pos))
        return;
    pos = lag(pos, cmd, rateLimit, lo, hi, T);
}

// Turns a steered leg's wheel toward its command like the other controls. A
// castoring wheel follows its track instead; a wheel already there (every
// leg that is never steered) costs a comparison.
inline void steer(AIGearPost& p, double T) {
    if (p.selfAttitude)
        return;
    const double lim = double(p.yawLim);
    const float target = float(p.steeringCmd * lim);
    if (p.relativeYaw == target)
        return;
    const float next = float(lag(double(p.relativeYaw), double(target), kSteeringRate * lim, -lim, lim, T));
    // The last bit of the lag's approach is lost to the float: then the wheel is there.
    p.relativeYaw = next == p.relativeYaw ? target : next;
}

}  // namespace

// The step. `common`: the
// owner made sure for the frame that the aerodyne is not frozen, that its
// legs are the library's own and that its support legs castor.
TOBRIN_STAGE void Kernel::runAerodyne(AIAerodyneFM& a, bool common, FrameState* frame) {
    const double T = a.step;
    followControls(a, T, common, frame);
    loadFuel(a);
    if (!common && a.freeze == AIFreezeMotion)
        return;
    stepGravityAndGear(a, T, common, frame);
    stepBody(a, T, frame);
}

// Castoring support legs (every helicopter's) follow their track instead of
// the steering.
TOBRIN_STAGE void Kernel::followControls(AIAerodyneFM& a, double T, bool common, FrameState* frame) {
    const unsigned moving = frame ? frame->movingControls : 15u;
    if (moving & 1u)
        follow(a.stickXPos, a.stickXCmd, kStickRate, -1.0, 1.0, T);
    if (moving & 2u)
        follow(a.stickZPos, a.stickZCmd, kStickRate, -1.0, 1.0, T);
    if (moving & 4u)
        follow(a.rudderPos, a.rudderCmd, kRudderRate, -1.0, 1.0, T);
    if (moving & 8u)
        follow(a.throttlePos, a.throttleCmd, kThrottleRate, 0.0, 1.0, T);
    if (!common && !a.supportPost->selfAttitude) {
        steer(*a.supportPost, T);
        if (a.supportPost2)
            steer(*a.supportPost2, T);
    }
}

// Fuel sits at the mass centre and never moves it.
TOBRIN_STAGE void Kernel::loadFuel(AIAerodyneFM& a) {
    if (!(a.fuel == a.appliedFuel)) {
        a.body->changeMass__MassPos_l__MOI_l(a.fuel - a.appliedFuel, a.body->massCenter_l, Vec());
        a.appliedFuel = a.fuel;
    }
}

// The legs' resting tests share one reading of the body. The body origin's
// height over the surface tells whether the body may be buried; the hull's
// gate reads it too.
TOBRIN_STAGE void Kernel::stepGravityAndGear(AIAerodyneFM& a, double T, bool common, FrameState* frame) {
    DynamicBody& body = *a.body;
    const Vec gravity(0.0, -kGravity * body.mass, 0.0);
    BodyColumn column = bodyColumn(&body);
    const bool rest1 = stepLeg(*a.mainPost1, T, column, common, frame ? &frame->main1 : nullptr);
    const bool rest2 = stepLeg(*a.mainPost2, T, column, common, frame ? &frame->main2 : nullptr);
    const bool restS = stepLeg(*a.supportPost, T, column, common, frame ? &frame->support : nullptr);
    body.addForce_w(gravity);
    const double over = body.position_w.y - a.mainPost1->surfaceHeight;
    if (over < 0.0 && buriedDeep(a))
        pushOut(a, T);
    else
        handOverGear(a, T, rest1, rest2, restS, over, common, frame);
}

// A leg at rest in the air has a zero force, which would leave the body's
// sums as they are, so it is not handed over. The second support leg reads
// the body afresh (cheaper than keeping the column: bench/README.md).
TOBRIN_STAGE void Kernel::handOverGear(AIAerodyneFM& a, double T, bool rest1, bool rest2, bool restS, double over,
                                       bool common, FrameState* frame) {
    if (!rest1)
        applyPostForces(*a.mainPost1);
    if (!rest2)
        applyPostForces(*a.mainPost2);
    if (!restS)
        applyPostForces(*a.supportPost);
    if (a.supportPost2) {
        BodyColumn column = bodyColumn(a.body);
        if (!stepLeg(*a.supportPost2, T, column, common, frame ? &frame->support2 : nullptr))
            applyPostForces(*a.supportPost2);
        // A host's post may have moved the body.
        over = a.body->position_w.y - a.mainPost1->surfaceHeight;
    }
    if (over < a.hullGate_)
        hullContact(a);
}

// One integration, then clear every force added during this step. The stiff
// gear needs the short step only near the ground.
TOBRIN_STAGE void Kernel::stepBody(AIAerodyneFM& a, double T, FrameState* frame) {
    DynamicBody& body = *a.body;
    if (frame && frame->bodyInStep) {
        body.doSimulate();
        body.accumulator = 0.0;
    } else {
        body.simulate(T);
    }
    body.resetForce();
    body.resetMoment();
    a.commonAoAValid = false;
    a.commonAoSValid = false;
    const double next = (body.position_w.y - kNearHeight > a.mainPost1->surfaceHeight) ? kHighStep : kNearStep;
    a.step = next;
    body.step = next;
}

// simulate(T) with step == T > 0 and a zero left over: T is in [0, 60), not
// gathered (T < T fails), the sum T - T is no sum that leaves the time as it
// was, and one step leaves +0 (T - T), which is no step more; the step of the
// body does not change its own length, and the owner's step sets both
// lengths alike after it, so this holds in every step of the frame
// (docs/proofs.md; HelicopterFramePath.FliesAsTheFullStepDoes, "a host's step length").
// A control at its command stays there for the frame: only follow moves it
// within a step, and only the host's setters change a command
// (HelicopterFramePath.FliesAsTheFullStepDoes, "controls moved by the host").
inline unsigned Kernel::movingControls(const AIAerodyneFM& a) {
    const auto at = [](double pos, double cmd) { return pos == cmd && !std::signbit(pos); };
    return (at(a.stickXPos, a.stickXCmd) ? 0u : 1u) | (at(a.stickZPos, a.stickZCmd) ? 0u : 2u) |
           (at(a.rudderPos, a.rudderCmd) ? 0u : 4u) | (at(a.throttlePos, a.throttleCmd) ? 0u : 8u);
}

inline bool Kernel::bodyInStep(const AIAerodyneFM& a) {
    return a.body->step == a.step && a.step > 0.0 && a.step < Optimizable::kMaxFrame && a.body->accumulator == 0.0;
}

}  // namespace detail
}  // namespace Tobrin
}  // namespace Karvex
