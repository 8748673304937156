// The aerodyne's step (its stages in kernel/AerodyneStages.h) and its rare
// paths: a buried body's push and the hull's contacts.
#include <cmath>
#include <initializer_list>
#include <typeinfo>

#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AIHelicopterFM.h"
#include "kernel/AerodyneStages.h"
#include "kernel/Kernel.h"

namespace Karvex {
namespace Tobrin {
namespace detail {

namespace {

constexpr double kHullFriction = 0.5;  // Coulomb friction of the hull points

// Depth of a body point W under the plane through (B.x, height, B.z) along
// its unit normal nu.
inline double depthUnder(const Vec& W, const Vec& B, double height, const Vec& nu) {
    return (height - W.y) * nu.y - ((W.x - B.x) * nu.x + (W.z - B.z) * nu.z);
}

}  // namespace

// Out of line: the helicopter's full step ends with it.
void Kernel::stepAerodyne(AIAerodyneFM& a) { runAerodyne(a, false); }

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

void AIAerodyneFM::simulate(double dt) {
    if (&typeid(*this) == &typeid(AIHelicopterFM) || typeid(*this) == typeid(AIHelicopterFM))
        static_cast<AIHelicopterFM&>(*this).simulate(dt);
    else
        Optimizable::simulate(dt);
}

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
