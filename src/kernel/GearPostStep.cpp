// The gear post's step as its stages, in their order: contact geometry, the
// wheel's turn, then in the air the spin-down, or on the ground the slip
// over the ground, the strut (spring, damper, snubber), its stop, the static
// hold, the castor and the tyre's friction.
#include <cmath>

#include "Halvek/Elementary.h"
#include "Tobrin/AIGearPost.h"
#include "kernel/Kernel.h"
#include "platform/Validate.h"

namespace Karvex {
namespace Tobrin {

using Vec = Math::Vector<3, double>;

namespace detail {

namespace {
constexpr double kTwoPi = 6.283185307179586;
// Braking and side friction limit: one unit in the last place below 0.45.
constexpr double kSlideLimit = 0.44999999999999996;
constexpr double kRollLimit = 0.03;   // rolling resistance, fraction of the load
constexpr double kHoldSpeed = 0.1;    // m/s below which a tyre sticks
constexpr double kHoldDrift = 0.01;   // m of drift that breaks a hold
constexpr double kSpinDown = 4.0;     // m/s^2 of rim speed of a free wheel in the air
constexpr double kCastorBack = -1.0;  // m rolled backwards before a castor swings round
// The rebound snubber takes this share of a strut's extension speed beyond
// kReboundSpeed off in each step, on the effective mass at its top: all of
// it (half of it let the bottomed springs of a body coming out of the
// ground push it out about 0.2 m/s faster).
constexpr double kReboundShare = 1.0;
}  // namespace

// What a push of one step of dt seconds needs per m/s of speed change at a
// point of effective mass m: m / dt, or 0 for a step that is not positive.
inline double perStep(double m, double dt) { return dt > 0.0 ? m / dt : 0.0; }

}  // namespace detail

// A stop is a velocity target, not a spring: the load takes a share of the
// gap between the point's speed and the depenetration speed off in each
// step. Reaching a depth stores no energy, so an impact is absorbed and the
// point rises at no more than the target. The share per stop keeps a dozen
// stops on one body (struts and hull, a body buried to its top) from
// overshooting the target together by more than a step's worth.
double AIGearPost::stopLoad(const DynamicBody& b, const Vec& p_l, const Vec& n_l, double depth, double vn, double dt,
                            double share) {
    const double m = b.effectiveMass_l(p_l, n_l);
    if (!(m > 0.0))
        return 0.0;
    return detail::perStep(m, dt) * share * (depenetrationSpeed(depth) - vn);
}

namespace detail {

// Where the wheel point meets the ground plane.
struct PostContact {
    Math::Matrix<3, float> M;  // the body's orientation
    Vec B;                     // the body's origin, world, m
    Vec n;                     // the ground normal, world
    bool sloped;               // the normal leans by more than about 2.6 degrees
    double h;                  // height of the effective surface, m
    double d;                  // penetration of the wheel point below the plane, m
};

// The contact's motion over the ground, body axes.
struct PostSlip {
    double t;     // height of the strut top over the plane, m
    Vec m;        // the ground normal
    double vn;    // speed along the normal, m/s (negative: into the ground)
    Vec g;        // tangential velocity, m/s
    double gLen;  // its magnitude
};

// The tangential velocity in the wheel's own frame, turned by its yaw.
struct WheelFrame {
    float psi;    // the wheel's yaw
    double S, C;  // its sine and cosine (0 and 1 for a straight wheel)
    double u, w;  // along and across the wheel, m/s
};

TOBRIN_STAGE PostContact Kernel::contactGeometry(const AIGearPost& p) {
    TOBRIN_VALIDATE_THAT(
        p.strutTop_l.x == p.pos_l.x && p.strutTop_l.y == p.pos_l.y + p.strutLength && p.strutTop_l.z == p.pos_l.z,
        "the strut top is the wheel point plus the stroke");
    // The wheel point's height, and on a slope its whole position (the same
    // sums as B + rotate(M, pos_l)).
    PostContact c;
    c.M = p.body->getOrientation();
    c.B = p.body->position_w;
    const Vec& pl = p.pos_l;
    const double Wy = c.B.y + (pl.x * double(c.M[0][1]) + pl.y * double(c.M[1][1]) + pl.z * double(c.M[2][1]));
    c.n = p.surfaceNormal_w;
    // A normal with no upward part (ny = 0) counts as level too; a nearly
    // vertical one is not guarded further and gives large slope terms.
    c.sloped = c.n.y < 0.999 && c.n.y != 0.0;

    // Effective surface: a lost wheel drops the leg 1.5 radii, a flat tyre
    // about 0.4 radius and bobs once per turn.
    c.h = p.surfaceHeight;
    if (p.wheelIntegrity < 0.51) {
        if (p.wheelIntegrity == 0.0)
            c.h -= 1.5 * p.wheelRadius;
        else
            c.h -= (0.4 - 0.05 * Portable::sin(p.wheelPhase)) * p.wheelRadius;
    }
    c.d = c.h - Wy;
    if (c.sloped) {
        const Vec W = c.B + Math::rotate(c.M, pl);
        c.d -= ((W.z - c.B.z) * c.n.z + (W.x - c.B.x) * c.n.x) / c.n.y;
    }
    return c;
}

// The wheel turns by last step's rim speed, its phase kept in (0, 2pi]; a
// wheel at rest turns by nothing, and the division is saved.
TOBRIN_STAGE void Kernel::turnWheel(AIGearPost& p, double dt) {
    if (p.wheelRadius > 0.0 && p.wheelSpeed != 0.0)
        p.wheelPhase += p.wheelSpeed / p.wheelRadius * dt;
    if (p.wheelPhase <= 0.0 || p.wheelPhase > kTwoPi) {
        double whole;
        p.wheelPhase = Portable::modf(p.wheelPhase / kTwoPi, &whole) * kTwoPi;
        if (p.wheelPhase <= 0.0)
            p.wheelPhase += kTwoPi;
    }
}

// In the air: no force, the free wheel spins down, a castor recentres.
TOBRIN_STAGE void Kernel::stepInAir(AIGearPost& p, double dt) {
    p.force_l = Vec();
    p.normalForce = 0.0;
    p.contactFlag = false;
    p.strutCompression = 0.0;
    if (p.wheelSpeed > 0.0) {
        const double s = p.wheelSpeed - kSpinDown * dt;
        p.wheelSpeed = s > 0.0 ? s : 0.0;
    } else if (p.wheelSpeed < 0.0) {
        const double s = p.wheelSpeed + kSpinDown * dt;
        p.wheelSpeed = s < 0.0 ? s : 0.0;
    } else {
        p.wheelSpeed = 0.0;
    }
    if (p.selfAttitude)
        p.relativeYaw = 0.0f;
}

// Only a post on the ground needs the velocity of its wheel point and the
// height of its strut top.
TOBRIN_STAGE PostSlip Kernel::groundSlip(const AIGearPost& p, const PostContact& c) {
    const Vec v = p.body->calcSpeedInPoint_l(p.pos_l);
    const Math::Matrix<3, float> MT = p.body->getOrientationT();
    PostSlip s;
    const Vec T = c.B + Math::rotate(c.M, p.strutTop_l);
    s.t = T.y - c.h;
    if (c.sloped)
        s.t += ((T.z - c.B.z) * c.n.z + (T.x - c.B.x) * c.n.x) / c.n.y;

    const Vec ground = Math::rotate(MT, p.surfaceVelocity_w);
    const Vec r = v - ground;
    s.m = Math::rotate(MT, c.n);
    s.vn = Math::dot(s.m, r);
    s.g = r - s.m * s.vn;
    s.gLen = Math::length(s.g);
    return s;
}

// Compression is the share d / (d + t) of the leg below the ground (a top
// as deep as the wheel gives +inf, cut to the stroke; a post without stroke
// gives 0/0, which takes the stroke, so c is 0 and only preload and damper
// push). The damper acts while compressing; a strut extending faster than
// kReboundSpeed is snubbed instead, so that the spring's energy does not
// throw that end of the aircraft up; the snubber never pulls.
TOBRIN_STAGE double Kernel::strutForce(AIGearPost& p, double d, const PostSlip& s, double dt) {
    p.contactFlag = true;
    double c = p.strutLength / (s.t / d + 1.0);
    c = (c < p.strutLength) ? c : p.strutLength;
    if (c < 0.0)
        c = 0.0;
    p.strutCompression = c;

    double N = Portable::pow(c, p.springExponent) * p.springStiffness + p.springPreload;
    if (s.vn < 0.0) {
        N -= s.vn * p.damping;
    } else if (s.vn > AIGearPost::kReboundSpeed && N > 0.0) {
        N -= perStep(p.body->effectiveMass_l(p.strutTop_l, s.m), dt) * kReboundShare *
             (s.vn - AIGearPost::kReboundSpeed);
        if (N < 0.0)
            N = 0.0;
    }
    return N;
}

// Bottomed with the strut top under the ground, the stop carries the
// airframe; the whole leg then pushes no harder than it takes to bring the
// top out at the stop's speed, or at kBottomedRelease where that is slower.
// The stop's load stays out of the tyre's friction (its explicit damper
// would not be stable under it); the leg's load read-out includes it.
TOBRIN_STAGE void Kernel::strutStop(AIGearPost& p, const PostSlip& s, double& N, double dt) {
    if (s.t < 0.0) {
        const double stop = AIGearPost::stopLoad(*p.body, p.strutTop_l, s.m, -s.t, s.vn, dt);
        const double out = AIGearPost::depenetrationSpeed(-s.t);
        const double release = out > AIGearPost::kBottomedRelease ? out : AIGearPost::kBottomedRelease;
        const double most = perStep(p.body->effectiveMass_l(p.strutTop_l, s.m), dt) * (release - s.vn);
        double load = (N > 0.0 ? N : 0.0) + (stop > 0.0 ? stop : 0.0);
        if (load > most)
            load = most > 0.0 ? most : 0.0;
        if (N > load)
            N = load;
        p.force_l = s.m * load;
        p.normalForce = load;
    } else {
        p.force_l = N > 0.0 ? s.m * N : Vec();
        p.normalForce = N > 0.0 ? N : 0.0;
    }
}

// A tyre that has almost stopped is anchored where it stands, until it has
// drifted kHoldDrift.
TOBRIN_STAGE void Kernel::holdStatic(AIGearPost& p, const PostSlip& s, double dt) {
    if (!p.staticHold && s.gLen < kHoldSpeed) {
        p.staticHold = true;
        p.holdOffsetX = -s.g.x * dt;
        p.holdOffsetZ = -s.g.z * dt;
    }
    if (p.staticHold) {
        p.holdOffsetZ += s.g.z * dt;
        p.holdOffsetX += s.g.x * dt;
        if (std::sqrt(p.holdOffsetZ * p.holdOffsetZ + p.holdOffsetX * p.holdOffsetX) > kHoldDrift)
            p.staticHold = false;
    }
}

// A castor follows its track rolling forwards, holds rolling backwards, and
// swings round after a metre of reverse travel.
TOBRIN_STAGE void Kernel::castor(AIGearPost& p, const PostSlip& s, double dt) {
    if (!p.selfAttitude || p.staticHold) {
        p.reverseTravel = 0.0;
        return;
    }
    if (s.g.x < 0.0)
        p.reverseTravel += s.g.x * dt;
    else
        p.reverseTravel = 0.0;
    if (s.g.x > 0.0 || (p.reverseTravel < kCastorBack && p.yawLim > std::fabs(p.relativeYaw))) {
        float a = float(Portable::atan2(-s.g.z, s.g.x));
        a = (a < p.yawLim) ? a : p.yawLim;
        p.relativeYaw = (-p.yawLim > a) ? -p.yawLim : a;
    }
}

TOBRIN_STAGE WheelFrame Kernel::wheelFrame(const AIGearPost& p, const PostSlip& s) {
    WheelFrame f{p.relativeYaw, 0.0, 1.0, s.g.x, s.g.z};
    if (f.psi != 0.0f) {
        f.S = double(Portable::sin(f.psi));
        f.C = double(Portable::cos(f.psi));
        f.u = f.C * s.g.x - f.S * s.g.z;
        f.w = f.S * s.g.x + f.C * s.g.z;
    }
    return f;
}

// Friction as fractions of the strut load: the hold's spring and damper, or
// rolling resistance, braking or skidding and side friction; wet, icy or
// soft ground grips less. The wheel turns at the ground speed along its own
// axis, braked or not.
TOBRIN_STAGE void Kernel::tyreFriction(AIGearPost& p, const WheelFrame& f, double N) {
    double fx, fz;
    if (p.staticHold) {
        // Spring of 4 per metre of drift, damper of 2 per m/s, unclamped.
        fx = -2.0 * (2.0 * p.holdOffsetX + f.u);
        fz = -2.0 * (2.0 * p.holdOffsetZ + f.w);
    } else {
        const bool rolls = p.wheelRadius > 0.0 && !p.wheelBrake;
        const double a = (rolls ? -0.5 : -7.5) * f.u, limit = rolls ? kRollLimit : kSlideLimit;
        fx = a < limit ? a : limit;
        fx = fx > -limit ? fx : -limit;
        const double b = -7.5 * f.w;
        fz = b < kSlideLimit ? b : kSlideLimit;
        fz = fz > -kSlideLimit ? fz : -kSlideLimit;
    }
    double k = 1.0;
    switch (p.atmosphere_->getSurfaceCategory(Vec())) {
        case 1:
            k = double(0.7f);
            break;
        case 2:
            k = double(0.6f);
            break;
        case 3:
            k = double(0.75f);
            break;
        default:
            k = double(1.0f);
            break;
    }
    fx *= k;
    fz *= k;
    if (f.psi == 0.0f) {
        p.force_l.x += fx * N;
        p.force_l.z += fz * N;
    } else {
        p.force_l.x += (f.C * fx + f.S * fz) * N;
        p.force_l.z += (f.C * fz - f.S * fx) * N;
    }
    p.wheelSpeed = f.u;
}

// The full step of a post, out of line: every owner's leg that is not at
// rest in the air comes here.
void Kernel::stepGearPost(AIGearPost& p, double dt) {
    const PostContact c = contactGeometry(p);
    turnWheel(p, dt);
    if (!(c.d > 0.0)) {
        stepInAir(p, dt);
        return;
    }
    const PostSlip s = groundSlip(p, c);
    double N = strutForce(p, c.d, s, dt);
    strutStop(p, s, N, dt);
    holdStatic(p, s, dt);
    castor(p, s, dt);
    tyreFriction(p, wheelFrame(p, s), N);
}

}  // namespace detail

// The post's own step, beside its stages.
void AIGearPost::simulate(double dt) {
    if (!detail::Kernel::stepResting(*this, detail::Kernel::bodyColumn(body)))
        detail::Kernel::stepGearPost(*this, dt);
}

}  // namespace Tobrin
}  // namespace Karvex
