// The aerodyne's step as its stages, in their order: control lags, fuel
// mass, then (unless frozen in place) gravity and the gear, a buried body's
// push or the legs' and hull's contacts, and the body's step.
#include <cmath>
#include <initializer_list>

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
constexpr double kHullFriction = 0.5;  // Coulomb friction of the hull points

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

// Depth of a body point W under the plane through (B.x, height, B.z) along
// its unit normal nu.
inline double depthUnder(const Vec& W, const Vec& B, double height, const Vec& nu) {
    return (height - W.y) * nu.y - ((W.x - B.x) * nu.x + (W.z - B.z) * nu.z);
}

}  // namespace

// The step, out of line: the helicopter's step ends with it. `common`: the
// owner made sure for the frame that the aerodyne is not frozen, that its
// legs are the library's own and that its support legs castor.
TOBRIN_STAGE void Kernel::runAerodyne(AIAerodyneFM& a, bool common) {
    const double T = a.step;
    followControls(a, T, common);
    loadFuel(a);
    if (!common && a.freeze == AIFreezeMotion)
        return;
    stepGravityAndGear(a, T, common);
    stepBody(a, T);
}

void Kernel::stepAerodyne(AIAerodyneFM& a) { runAerodyne(a, false); }
void Kernel::stepAerodyneCommon(AIAerodyneFM& a) { runAerodyne(a, true); }

// Castoring support legs (every helicopter's) follow their track instead of
// the steering.
TOBRIN_STAGE void Kernel::followControls(AIAerodyneFM& a, double T, bool common) {
    follow(a.stickXPos, a.stickXCmd, kStickRate, -1.0, 1.0, T);
    follow(a.stickZPos, a.stickZCmd, kStickRate, -1.0, 1.0, T);
    follow(a.rudderPos, a.rudderCmd, kRudderRate, -1.0, 1.0, T);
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
TOBRIN_STAGE void Kernel::stepGravityAndGear(AIAerodyneFM& a, double T, bool common) {
    DynamicBody& body = *a.body;
    const Vec gravity(0.0, -kGravity * body.mass, 0.0);
    BodyColumn column = bodyColumn(&body);
    const bool rest1 = stepLeg(*a.mainPost1, T, column, common);
    const bool rest2 = stepLeg(*a.mainPost2, T, column, common);
    const bool restS = stepLeg(*a.supportPost, T, column, common);
    body.addForce_w(gravity);
    const double over = body.position_w.y - a.mainPost1->surfaceHeight;
    if (over < 0.0 && buriedDeep(a))
        pushOut(a, T);
    else
        handOverGear(a, T, rest1, rest2, restS, over, common);
}

// A leg at rest in the air has a zero force, which would leave the body's
// sums as they are, so it is not handed over. The second support leg reads
// the body afresh (cheaper than keeping the column: bench/README.md).
TOBRIN_STAGE void Kernel::handOverGear(AIAerodyneFM& a, double T, bool rest1, bool rest2, bool restS, double over,
                                       bool common) {
    if (!rest1)
        applyPostForces(*a.mainPost1);
    if (!rest2)
        applyPostForces(*a.mainPost2);
    if (!restS)
        applyPostForces(*a.supportPost);
    if (a.supportPost2) {
        BodyColumn column = bodyColumn(a.body);
        if (!stepLeg(*a.supportPost2, T, column, common))
            applyPostForces(*a.supportPost2);
        // A host's post may have moved the body.
        over = a.body->position_w.y - a.mainPost1->surfaceHeight;
    }
    if (over < a.hullGate_)
        hullContact(a);
}

// One integration, then clear every force added during this step. The stiff
// gear needs the short step only near the ground.
TOBRIN_STAGE void Kernel::stepBody(AIAerodyneFM& a, double T) {
    DynamicBody& body = *a.body;
    body.simulate(T);
    body.resetForce();
    body.resetMoment();
    a.commonAoAValid = false;
    a.commonAoSValid = false;
    const double next = (body.position_w.y - kNearHeight > a.mainPost1->surfaceHeight) ? kHighStep : kNearStep;
    a.step = next;
    body.step = next;
}

// Every strut top lies deeper under the plane (along its normal) than the
// depth from which a stop pushes at its full depenetration speed.
bool Kernel::buriedDeep(const AIAerodyneFM& a) {
    const AIGearPost& g = *a.mainPost1;
    const Vec nu = g.surfaceNormal_w / Math::length(g.surfaceNormal_w);
    const Vec B = a.body->position_w;
    const double deep = AIGearPost::kMaxDepenetrationSpeed / AIGearPost::kDepenetrationRate;
    for (const AIGearPost* p : {a.mainPost1, a.mainPost2, a.supportPost, a.supportPost2}) {
        if (!p)
            continue;
        if (!(depthUnder(a.body->pointToWorld(p->strutTop_l), B, g.surfaceHeight, nu) > deep))
            return false;
    }
    return true;
}

// Under the ground to beyond every strut top (placed there, or the ground
// jumped up under it). The legs and the hull, each pushing its own point
// out at the same speed, turned the body on a long way out (a light nose
// leg and heavy main legs): it comes out as a whole instead, until a strut
// top nears the surface. The legs hand nothing over (a second support leg
// is stepped for its state); the body rises along the normal at the
// depenetration speed, pushed at its mass centre, which halves the gap in
// each step, and its turning is halved in each step too, as the ground
// around it would stop it.
void Kernel::pushOut(AIAerodyneFM& a, double dt) {
    DynamicBody& body = *a.body;
    if (a.supportPost2) {
        BodyColumn column = bodyColumn(&body);
        stepLeg(*a.supportPost2, dt, column);
    }
    for (AIGearPost* p : {a.mainPost1, a.mainPost2, a.supportPost, a.supportPost2})
        if (p) {
            p->force_l = Vec();
            p->normalForce = 0.0;
        }
    if (!(body.mass > 0.0 && dt > 0.0))
        return;
    const AIGearPost& g = *a.mainPost1;
    const Vec n_l = body.toBody(g.surfaceNormal_w / Math::length(g.surfaceNormal_w));
    const double vn = Math::dot(body.calcSpeedInPoint_l(body.massCenter_l) - body.toBody(g.surfaceVelocity_w), n_l);
    const double N = body.mass * 0.5 * (AIGearPost::kMaxDepenetrationSpeed - vn) / dt;
    if (N > 0.0)
        body.addForce_l(n_l * N);
    const Vec I = body.getMomentOfInertia(), w = body.getRotateSpeed_l();
    body.addMoment_l(Vec(I.x * w.x, I.y * w.y, I.z * w.z) * (-0.5 / dt));
}

// The upper hull's points under the plane of the first main leg, by depth
// along its normal nu: each strut top mirrored over the body origin upward,
// and once more fore and aft, (+-x, |y|, z). Returns how many.
int Kernel::hullPointsUnder(const AIAerodyneFM& a, const Vec& nu, Vec* q, double* depth) {
    const AIGearPost& g = *a.mainPost1;
    const Vec B = a.body->position_w;
    int n = 0;
    for (const AIGearPost* p : {a.mainPost1, a.mainPost2, a.supportPost, a.supportPost2}) {
        if (!p)
            continue;
        const Vec& t = p->strutTop_l;
        for (const double x : {t.x, -t.x}) {
            const Vec c(x, std::fabs(t.y), t.z);
            const double d = depthUnder(a.body->pointToWorld(c), B, g.surfaceHeight, nu);
            if (!(d > 0.0))
                continue;
            q[n] = c;
            depth[n++] = d;
        }
    }
    return n;
}

// An aircraft on its side, on its back or on its nose rests on the hull's
// points instead of sinking through the ground. Each has the stop of a
// bottomed strut and slides with Coulomb friction; together they never more
// than halve the sliding speed in a step (each alone would, and a few
// together overshot), and their stops take no more than half the gap to the
// depenetration speed off in a step (the struts' stops add theirs).
void Kernel::hullContact(AIAerodyneFM& a) {
    DynamicBody& body = *a.body;
    const AIGearPost& g = *a.mainPost1;
    // The common case, decided from the hull's extent: its lowest point lies
    // above any height the surface reaches under it.
    const Math::Matrix<3, float> M = body.getOrientation();
    const double drop = a.hullX_ * std::fabs(double(M[0][1])) + a.hullZ_ * std::fabs(double(M[2][1])) -
                        (M[1][1] >= 0.0f ? a.hullYlo_ : a.hullYhi_) * double(M[1][1]);
    if (body.position_w.y - drop > g.surfaceHeight + a.hullRise_)
        return;

    const Vec nu = g.surfaceNormal_w / Math::length(g.surfaceNormal_w);
    const Vec n_l = body.toBody(nu);
    Vec q[8];
    double depth[8];
    const int n = hullPointsUnder(a, nu, q, depth);
    const Vec s_l = body.toBody(g.surfaceVelocity_w);
    const double share = n > 3 ? 0.5 / n : AIGearPost::kStopShare;
    for (int i = 0; i < n; ++i) {
        const Vec r = body.calcSpeedInPoint_l(q[i]) - s_l;
        const double vn = Math::dot(r, n_l);
        const double N = AIGearPost::stopLoad(body, q[i], n_l, depth[i], vn, a.step, share);
        if (!(N > 0.0))
            continue;
        Vec F = n_l * N;
        const Vec slide = r - n_l * vn;
        const double v = Math::length(slide);
        if (v > 0.0) {
            const double most = 0.5 / n * body.effectiveMass_l(q[i], slide / v) * v / a.step;
            const double f = kHullFriction * N < most ? kHullFriction * N : most;
            F -= slide * (f / v);
        }
        body.addForce_l(F, q[i]);
    }
}

void Kernel::prefetchAerodyneParts(const AIAerodyneFM& a) {
    prefetchPart(a.body);
    prefetchPart(a.mainPost1);
    prefetchPart(a.mainPost2);
    prefetchPart(a.supportPost);
    if (a.supportPost2)
        prefetchPart(a.supportPost2);
}

}  // namespace detail

// The step is defined here, beside its stages.
void AIAerodyneFM::doSimulate() {
    if (freeze == AIFreezeAll)
        return;
    detail::Kernel::stepAerodyne(*this);
}

void AIAerodyneFM::prefetch() const {
    detail::prefetchPart(this);
    detail::Kernel::prefetchAerodyneParts(*this);
}

}  // namespace Tobrin
}  // namespace Karvex
