#include "Tobrin/AIGearPost.h"

#include <cmath>

#include "Halvek/Atmosphere.h"
#include "Halvek/Elementary.h"
#include "platform/Validate.h"

namespace Karvex {
namespace Tobrin {

using Vec = Math::Vector<3, double>;

namespace {
constexpr double kTwoPi = 6.283185307179586;
// Braking and side friction limit: one unit in the last place below 0.45.
constexpr double kSlideLimit = 0.44999999999999996;
constexpr double kRollLimit = 0.03;    // rolling resistance, fraction of the load
constexpr double kHoldSpeed = 0.1;     // m/s below which a tyre sticks
constexpr double kHoldDrift = 0.01;    // m of drift that breaks a hold
constexpr double kSpinDown = 4.0;      // m/s^2 of rim speed of a free wheel in the air
constexpr double kCastorBack = -1.0;   // m rolled backwards before a castor swings round
// The rebound snubber takes this share of a strut's extension speed beyond
// kReboundSpeed off in each step, on the effective mass at its top: all of
// it (half of it let the bottomed springs of a body coming out of the
// ground push it out about 0.2 m/s faster).
constexpr double kReboundShare = 1.0;

// What a push of one step of dt seconds needs per m/s of speed change at a
// point of effective mass m: m / dt, or 0 for a step that is not positive.
inline double perStep(double m, double dt) { return dt > 0.0 ? m / dt : 0.0; }
}  // namespace

// A stop is a velocity target, not a spring: the load takes a share of the
// gap between the point's speed and the depenetration speed off in each
// step. Reaching a depth stores no energy, so an impact is absorbed and the
// point rises at no more than the target. The share per stop keeps a dozen
// stops on one body (struts and hull, a body buried to its top) from
// overshooting the target together by more than a step's worth.
double AIGearPost::stopLoad(const DynamicBody& b, const Vec& p_l, const Vec& n_l, double depth, double vn, double dt,
                            double share) {
    const double m = b.effectiveMass_l(p_l, n_l);
    if (!(m > 0.0)) return 0.0;
    return perStep(m, dt) * share * (depenetrationSpeed(depth) - vn);
}

AIGearPost::AIGearPost(DynamicBody* b)
    : body(b),
      pos_l(),
      strutTop_l(0.0, 0.1, 0.0),
      springPreload(0.0),
      springStiffness(0.0),
      springExponent(1.0),
      damping(0.0),
      wheelRadius(0.3),
      yawLim(0.0f),
      selfAttitude(false),
      force_l(),
      strutLength(0.1),
      strutCompression(0.0),
      wheelSpeed(0.0),
      wheelPhase(0.0),
      contactFlag(false),
      staticHold(false),
      holdOffsetX(0.0),
      holdOffsetZ(0.0),
      relativeYaw(0.0f),
      reverseTravel(0.0),
      randomizer(),
      wheelBrake(false),
      wheelIntegrity(1.0),
      surfaceHeight(0.0),
      surfaceNormal_w(0.0, 1.0, 0.0),
      surfaceVelocity_w(),
      normalForce(0.0),
      steeringCmd(0.0),
      atmosphere_(currentAtmosphere()) {}

AIGearPost::AIGearPost(DynamicBody* b, const AIGearPostInit& p) : AIGearPost(b) { init(p); }

AIGearPost::~AIGearPost() = default;

void AIGearPost::init(const AIGearPostInit& p) {
    pos_l = p.pos_l;
    strutLength = p.strutLength;
    springPreload = p.springPreload;
    springStiffness = p.springStiffness;
    springExponent = p.springExponent;
    damping = p.damping;
    wheelRadius = p.wheelRadius;
    strutTop_l = Vec(pos_l.x, pos_l.y + strutLength, pos_l.z);
}

void AIGearPost::setYawLim(float lim) {
    float v = (lim < 3.1415927f) ? lim : 3.1415927f;
    yawLim = (v < 0.0f) ? 0.0f : v;
}

void AIGearPost::setRelativeYaw(float r) {
    float v = yawLim * r;
    v = (v < yawLim) ? v : yawLim;
    relativeYaw = (-yawLim > v) ? -yawLim : v;
}

AIGearPostInit AIGearPost::getAIGearPostState() const {
    AIGearPostInit p;
    p.pos_l = pos_l;
    p.strutLength = strutLength;
    p.springPreload = springPreload;
    p.springStiffness = springStiffness;
    p.springExponent = springExponent;
    p.damping = damping;
    p.wheelRadius = wheelRadius;
    return p;
}

void AIGearPost::simulate(double dt) {
    if (!stepResting())
        stepFull(dt);
}

void AIGearPost::stepFull(double dt) {
    TOBRIN_VALIDATE_THAT(strutTop_l.x == pos_l.x && strutTop_l.y == pos_l.y + strutLength && strutTop_l.z == pos_l.z,
                         "the strut top is the wheel point plus the stroke");
    // Wheel point in the world: its height, and on a slope its whole position
    // (the same sums as B + rotate(M, pos_l)).
    const Math::Matrix<3, float> M = body->getOrientation();
    const Vec B = body->position_w;
    const double Wy = B.y + (pos_l.x * double(M[0][1]) + pos_l.y * double(M[1][1]) + pos_l.z * double(M[2][1]));
    const Vec n = surfaceNormal_w;
    // Level ground unless the normal leans by more than about 2.6 degrees. A
    // normal with no upward part (ny = 0) counts as level too; a nearly
    // vertical one is not guarded further and gives large slope terms.
    const bool sloped = n.y < 0.999 && n.y != 0.0;

    // Effective surface: a lost wheel drops the leg 1.5 radii, a flat tyre
    // about 0.4 radius and bobs once per turn.
    double h = surfaceHeight;
    if (wheelIntegrity < 0.51) {
        if (wheelIntegrity == 0.0)
            h -= 1.5 * wheelRadius;
        else
            h -= (0.4 - 0.05 * Portable::sin(wheelPhase)) * wheelRadius;
    }

    // Penetration of the wheel point below the plane.
    double d = h - Wy;
    if (sloped) {
        const Vec W = B + Math::rotate(M, pos_l);
        d -= ((W.z - B.z) * n.z + (W.x - B.x) * n.x) / n.y;
    }

    // Wheel rotation from last step's rim speed, kept in (0, 2pi]. A wheel at
    // rest turns by nothing, and the division is saved.
    if (wheelRadius > 0.0 && wheelSpeed != 0.0) wheelPhase += wheelSpeed / wheelRadius * dt;
    if (wheelPhase <= 0.0 || wheelPhase > kTwoPi) {
        double whole;
        wheelPhase = Portable::modf(wheelPhase / kTwoPi, &whole) * kTwoPi;
        if (wheelPhase <= 0.0) wheelPhase += kTwoPi;
    }

    if (!(d > 0.0)) {
        // In the air: no force, the free wheel spins down, a castor recentres.
        force_l = Vec();
        normalForce = 0.0;
        contactFlag = false;
        strutCompression = 0.0;
        if (wheelSpeed > 0.0) {
            const double s = wheelSpeed - kSpinDown * dt;
            wheelSpeed = s > 0.0 ? s : 0.0;
        } else if (wheelSpeed < 0.0) {
            const double s = wheelSpeed + kSpinDown * dt;
            wheelSpeed = s < 0.0 ? s : 0.0;
        } else {
            wheelSpeed = 0.0;
        }
        if (selfAttitude) relativeYaw = 0.0f;
        return;
    }

    // Only a post on the ground needs the velocity of its wheel point.
    const Vec v = body->calcSpeedInPoint_l(pos_l);
    const Math::Matrix<3, float> MT = body->getOrientationT();

    // Height of the strut top over the plane.
    const Vec T = B + Math::rotate(M, strutTop_l);
    double t = T.y - h;
    if (sloped) t += ((T.z - B.z) * n.z + (T.x - B.x) * n.x) / n.y;

    // Velocity relative to the ground, its normal and tangential parts (body axes).
    const Vec s = Math::rotate(MT, surfaceVelocity_w);
    const Vec r = v - s;
    const Vec m = Math::rotate(MT, n);
    const double vn = Math::dot(m, r);
    const Vec g = r - m * vn;
    const double gLen = Math::length(g);

    // Compression: the share d / (d + t) of the leg that lies below the ground.
    // A strut top exactly as deep as the wheel divides by zero to +inf and is
    // cut to the full stroke. A post without stroke has its top at the wheel,
    // t = -d, and 0/0 here: the NaN fails the comparison and takes the stroke,
    // so c is 0 (a negative stroke also ends at 0) and such a post pushes with
    // its preload and damper only.
    contactFlag = true;
    double c = strutLength / (t / d + 1.0);
    c = (c < strutLength) ? c : strutLength;
    if (c < 0.0) c = 0.0;
    strutCompression = c;

    // Strut force along the normal; the damper acts only while compressing.
    // A strut extending faster than kReboundSpeed is snubbed instead: the
    // spring's energy, stored by a hard landing or a body put under the
    // ground, goes into the snubber rather than into throwing that end of
    // the aircraft up. The snubber only lessens the push, never pulls.
    double N = Portable::pow(c, springExponent) * springStiffness + springPreload;
    if (vn < 0.0) {
        N -= vn * damping;
    } else if (vn > kReboundSpeed && N > 0.0) {
        N -= perStep(body->effectiveMass_l(strutTop_l, m), dt) * kReboundShare * (vn - kReboundSpeed);
        if (N < 0.0) N = 0.0;
    }
    // Bottomed, with the strut top under the ground: the airframe itself
    // would go in, and the stop carries it. The whole leg, spring and stop,
    // then pushes no harder than it takes to bring the top out at the
    // stop's speed in this step, or at the release speed where that is
    // slower (the stiff bottomed spring threw a buried aircraft out at tens
    // of m/s, and let a bottomed nose strut kick the nose up past the
    // tip-back angle; held to the stop's speed alone, a strut whose top sat
    // just under the ground stayed bottomed). The stop's load stays out of the
    // tyre's friction, whose explicit damper would not be stable under it;
    // the leg's load read-out includes it.
    if (t < 0.0) {
        const double stop = stopLoad(*body, strutTop_l, m, -t, vn, dt);
        const double out = depenetrationSpeed(-t);
        const double most =
            perStep(body->effectiveMass_l(strutTop_l, m), dt) * ((out > kBottomedRelease ? out : kBottomedRelease) - vn);
        double load = (N > 0.0 ? N : 0.0) + (stop > 0.0 ? stop : 0.0);
        if (load > most) load = most > 0.0 ? most : 0.0;
        if (N > load) N = load;
        force_l = m * load;
        normalForce = load;
    } else {
        force_l = N > 0.0 ? m * N : Vec();
        normalForce = N > 0.0 ? N : 0.0;
    }

    // Static hold: a tyre that has almost stopped is anchored where it stands.
    if (!staticHold && gLen < kHoldSpeed) {
        staticHold = true;
        holdOffsetX = -g.x * dt;
        holdOffsetZ = -g.z * dt;
    }
    if (staticHold) {
        holdOffsetZ += g.z * dt;
        holdOffsetX += g.x * dt;
        if (std::sqrt(holdOffsetZ * holdOffsetZ + holdOffsetX * holdOffsetX) > kHoldDrift) staticHold = false;
    }

    // Castoring: follow the track rolling forwards, hold rolling backwards,
    // swing round after a metre of reverse travel.
    if (!selfAttitude || staticHold) {
        reverseTravel = 0.0;
    } else {
        if (g.x < 0.0)
            reverseTravel += g.x * dt;
        else
            reverseTravel = 0.0;
        if (g.x > 0.0 || (reverseTravel < kCastorBack && yawLim > std::fabs(relativeYaw))) {
            float a = float(Portable::atan2(-g.z, g.x));
            a = (a < yawLim) ? a : yawLim;
            relativeYaw = (-yawLim > a) ? -yawLim : a;
        }
    }

    // Tangential velocity in the wheel's frame.
    const float psi = relativeYaw;
    double S = 0.0, C = 1.0;
    double u = g.x, w = g.z;
    if (psi != 0.0f) {
        S = double(Portable::sin(psi));
        C = double(Portable::cos(psi));
        u = C * g.x - S * g.z;
        w = S * g.x + C * g.z;
    }

    // Friction as fractions of the load.
    double fx, fz;
    if (staticHold) {
        // Spring of 4 per metre of drift, damper of 2 per m/s, unclamped.
        fx = -2.0 * (2.0 * holdOffsetX + u);
        fz = -2.0 * (2.0 * holdOffsetZ + w);
    } else {
        if (wheelRadius > 0.0 && !wheelBrake) {
            const double a = -0.5 * u;
            fx = a < kRollLimit ? a : kRollLimit;
            fx = fx > -kRollLimit ? fx : -kRollLimit;
        } else {
            const double a = -7.5 * u;
            fx = a < kSlideLimit ? a : kSlideLimit;
            fx = fx > -kSlideLimit ? fx : -kSlideLimit;
        }
        const double b = -7.5 * w;
        fz = b < kSlideLimit ? b : kSlideLimit;
        fz = fz > -kSlideLimit ? fz : -kSlideLimit;
    }

    // Ground surface: wet, icy or soft ground grips less.
    double k = 1.0;
    switch (atmosphere_->getSurfaceCategory(Vec())) {
        case 1: k = double(0.7f); break;
        case 2: k = double(0.6f); break;
        case 3: k = double(0.75f); break;
        default: k = double(1.0f); break;
    }
    fx *= k;
    fz *= k;

    // Friction back into body axes, scaled by the strut load.
    if (psi == 0.0f) {
        force_l.x += fx * N;
        force_l.z += fz * N;
    } else {
        force_l.x += (C * fx + S * fz) * N;
        force_l.z += (C * fz - S * fx) * N;
    }

    // The wheel turns at the ground speed along its own axis, braked or not.
    wheelSpeed = u;
}

}  // namespace Tobrin
}  // namespace Karvex
