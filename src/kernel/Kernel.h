// The stages of the models' steps, one file per class under src/kernel/.
// Each stage is a short function named after what it computes; a model's
// doSimulate is the list of its stages in their order. The operations and
// their order are the models' own, so the stages compute the same bits.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "Halvek/DynamicBody.h"
#include "Halvek/Optimizable.h"
#include "Math/Vector.h"
#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AIGearPost.h"
#include "Tobrin/AIRotor.h"
#include "Tobrin/Kernel.h"

// A stage's definition: the stages of a step are compiled into the one
// function of that step (no call per stage), defined in the same file.
#define TOBRIN_STAGE [[gnu::always_inline]] inline

namespace Karvex {
namespace Tobrin {

class AIHelicopterFM;

namespace detail {

constexpr double kGravity = 9.81;    // m/s^2, the gravity force
constexpr double kNearStep = 0.006;  // s, an aerodyne's step within 15 m of the surface

// What a post's resting test reads of its body: the origin's height and the
// orientation's y column, widened. An owner reads it once for all its legs.
struct BodyColumn {
    const DynamicBody* body;
    double y, m0, m1, m2;
};

// What a common frame knows beyond commonFrame: which posts rested in the
// air in an earlier step of the frame, whether each step's body step falls
// due as one step with nothing left over, and which control channels were
// not at their command at the frame's start.
struct FrameState {
    bool main1 = false, main2 = false, support = false, support2 = false, tail = false;
    bool bodyInStep = false;
    unsigned movingControls = 15u;
};

// Intermediate results of a gear post's full step (GearPostStep.cpp).
struct PostContact;
struct PostSlip;
struct WheelFrame;

struct Kernel {
    // ---- snapshots: every member the state format carries (State.cpp)
    struct State;

    // ---- the gear post's step (GearPostStep.cpp)
    // A post of the library's own class, not a host's class derived from it.
    static bool isOwnPost(const AIGearPost& p);
    static BodyColumn bodyColumn(const DynamicBody* b);
    // A leg hanging in the air with its wheel at rest writes what it wrote
    // last time; false, having changed nothing, where the full step must run
    // (also for a column of another body than the post's own).
    static bool stepResting(AIGearPost& p, const BodyColumn& c);
    // stepResting's tests of what only the post's own full step changes within
    // a step: its body, level ground, a sound wheel at rest, its phase.
    static bool restsInPlace(const AIGearPost& p, const DynamicBody* body);
    // The rest of stepResting, for a post of which restsInPlace holds: the
    // wheel point's height test, then the resting path's writes.
    static bool restAtHeight(AIGearPost& p, const BodyColumn& c);
    static bool clearOfGround(const AIGearPost& p, const BodyColumn& c);
    // The full step, out of line: geometry, wheel, air or strut and tyre.
    static void stepGearPost(AIGearPost& p, double dt);
    static bool stepRestingInFrame(AIGearPost& p, const BodyColumn& c, bool* rested);
    static PostContact contactGeometry(const AIGearPost& p);
    static void turnWheel(AIGearPost& p, double dt);
    static void stepInAir(AIGearPost& p, double dt);
    static PostSlip groundSlip(const AIGearPost& p, const PostContact& c);
    static double strutForce(AIGearPost& p, double d, const PostSlip& s, double dt);
    static void strutStop(AIGearPost& p, const PostSlip& s, double& N, double dt);
    static void holdStatic(AIGearPost& p, const PostSlip& s, double dt);
    static void castor(AIGearPost& p, const PostSlip& s, double dt);
    static WheelFrame wheelFrame(const AIGearPost& p, const PostSlip& s);
    static void tyreFriction(AIGearPost& p, const WheelFrame& f, double N);
    // The force of the last step to the body; a post with none is skipped.
    static void applyPostForces(AIGearPost& p);
    // One step of a post for its owner: the library's own posts past the
    // virtual call, a host's class through its own simulate.
    // `own`: the owner has made sure, once for the frame, that the post is the
    // library's own.
    // `rested`, in a common frame: the post rested in the air in an earlier
    // step of the frame (and still rests in place), kept up to date here.
    static void stepPost(AIGearPost& p, double dt, bool own = false, bool* rested = nullptr);
    // stepPost for an owner's leg with a shared column; true for a leg
    // resting in the air, which has no force to hand over.
    static bool stepLeg(AIGearPost& p, double dt, BodyColumn& column, bool own = false, bool* rested = nullptr);

    // ---- the aerodyne's step (AerodyneStep.cpp)
    static void stepAerodyne(AIAerodyneFM& a);
    // The stages (kernel/AerodyneStages.h); `common`: the owner made sure for
    // the frame that the aerodyne is not frozen, that its legs are the
    // library's own and that its support legs castor.
    static void runAerodyne(AIAerodyneFM& a, bool common, FrameState* frame = nullptr);
    static void followControls(AIAerodyneFM& a, double T, bool common, FrameState* frame);
    // The control channels not at their command (bits: stick x, stick z, rudder, throttle).
    static unsigned movingControls(const AIAerodyneFM& a);
    static void loadFuel(AIAerodyneFM& a);
    static void stepGravityAndGear(AIAerodyneFM& a, double T, bool common, FrameState* frame);
    static void handOverGear(AIAerodyneFM& a, double T, bool rest1, bool rest2, bool restS, double over,
                             bool common, FrameState* frame);
    static void stepBody(AIAerodyneFM& a, double T, FrameState* frame);
    // The body's step length is the owner's and it has no time left over:
    // its simulate(T) for the owner's step T is one step, leaving +0 over.
    static bool bodyInStep(const AIAerodyneFM& a);
    // The body lies under the ground to beyond every strut top: it is
    // pushed out as a whole, and no leg or hull point pushes.
    static bool buried(const AIAerodyneFM& a);
    static bool buriedDeep(const AIAerodyneFM& a);
    static void pushOut(AIAerodyneFM& a, double dt);
    static void hullContact(AIAerodyneFM& a);
    static int hullPointsUnder(const AIAerodyneFM& a, const Math::Vector<3, double>& nu, Math::Vector<3, double>* q,
                               double* depth);

    // ---- the ground report (setSurfaceProp of both models)
    // False for a surface that setSurfaceProp refuses; otherwise limits the
    // height and velocity and makes the normal one that points up.
    static bool checkSurface(double& height, Math::Vector<3, double>& normal, Math::Vector<3, double>& velocity,
                             const Math::Vector<3, double>& surfaceCenter_w, float surfaceYawRate);
    static bool checkSurfaceFully(double& height, Math::Vector<3, double>& normal, Math::Vector<3, double>& velocity,
                                  const Math::Vector<3, double>& surfaceCenter_w, float surfaceYawRate);
    // How high over the surface the hull can reach it (the normal points up).
    static void surfaceReach(AIAerodyneFM& a, const Math::Vector<3, double>& normal);
    // A turning deck: each leg's surface velocity gains the turn at its wheel.
    static void turnSurface(AIAerodyneFM& a, const Math::Vector<3, double>& surfaceCenter_w, float surfaceYawRate);
    // Stores a checked surface in every leg.
    static void storeSurface(AIAerodyneFM& a, double height, const Math::Vector<3, double>& normal,
                             const Math::Vector<3, double>& velocity, const Math::Vector<3, double>& surfaceCenter_w,
                             float surfaceYawRate);

    // ---- the aerodyne's set-up and read-outs (AIAerodyneFM.cpp)
    // Every argument of a placement is finite.
    static bool placeable(const Math::Vector<3, double>& pos, const Math::Vector<3, double>& vel, float yaw,
                          float pitch, float roll);
    // The post with a host gear index (0 support, 1 and 2 main), or null.
    static const AIGearPost* gearByIndex(const AIAerodyneFM& a, int gear);
    static void copyValues(AIAerodyneFM& a, const AIAerodyneFM& o);
    // A ground start: pitched so that main and support wheels touch together.
    static void placeOnGear(AIAerodyneFM& a, const Math::Vector<3, double>& pos, float yaw,
                            const Math::Vector<3, double>& vel);

    // ---- memory
    static void prefetchAerodyneParts(const AIAerodyneFM& a);

    // ---- the helicopter's step (HelicopterStep.cpp)
    // A frame of simulate: the common step for each step due when commonFrame
    // holds, otherwise the full one.
    static void simulateHelicopter(AIHelicopterFM& h, double dt);
    // What a frame of the common case needs, tested once for the frame; none
    // of it can change within the frame's steps (docs/proofs.md).
    static bool commonFrame(const AIHelicopterFM& h);
    // `common`: commonFrame held at the start of the frame; the stages then
    // skip the tests it made (every call passes a constant).
    static void stepHelicopter(AIHelicopterFM& h, bool common, FrameState* frame = nullptr);
    // Fuel, APU and engines; returns the power at the rotor shaft, W, and
    // counts the engines coupled to it.
    static double stepPowerPlant(AIHelicopterFM& h, double dt, bool plain, int& engaged, bool common);
    // The rotor's inputs, its step, and the phase of its blades.
    static void stepRotor(AIHelicopterFM& h, double shaftPower, int engaged, double dt, bool plain);
    // Thrust along the tilted disc, yaw control and damping, blade shake.
    static void applyRotorForces(AIHelicopterFM& h, double shaftPower, bool common);
    static void yawTerms(AIHelicopterFM& h, const Math::Vector<3, double>& va, double P, double& Kp, double& Kd);
    static void shakeBody(AIHelicopterFM& h);
    // The airframe's forces and the tail skid.
    static void stepAirframeAndTail(AIHelicopterFM& h, double dt, bool plain, bool common, FrameState* frame);
    // The timed start sequence: brake release, engines in turn, settling.
    static void stepStartSequence(AIHelicopterFM& h, double dt);
};

// The rotor's speed as a fraction of nominal. A rotor without a nominal speed
// (a record with rpm 0) reads as stopped rather than 0/0.
inline double relativeSpeed(const AIRotor& r) { return r.omegaNom > 0.0 ? r.omega / r.omegaNom : 0.0; }

// Hands one of a model's steps to a part that steps less often (engines,
// rotor, airframe): the part's own simulate(dt), but without its guards on
// dt in the usual step, in which the time only gathers. `plain` says that
// dt needs none of the guards (0 <= dt < kMaxFrame, so simulate would add it
// as it is). The due step is out of line, so the usual one stays short.
void simulatePart(Optimizable& p, double dt);
inline void stepPart(Optimizable& p, double dt, bool plain) {
    if (!(plain && p.gather(dt)))
        simulatePart(p, dt);
}

// Asks for every 64-byte line of N bytes at p (the last one too when they
// do not start on a line); N is fixed, so the loop unrolls.
template <std::size_t N>
inline void prefetchBytes(const void* p) {
#if defined(__GNUC__)
    const char* c = static_cast<const char*>(p);
    for (std::size_t i = 0; i < N; i += 64)
        __builtin_prefetch(c + i);
    __builtin_prefetch(c + (N - 1));
#else
    (void)p;
#endif
}
template <class T>
inline void prefetchPart(const T* p) {
    prefetchBytes<sizeof(T)>(p);
}

// ---- the gear post's paths that every owner's step compiles in

// Every post of the library points at the type's own record: usually one
// pointer comparison.
inline bool Kernel::isOwnPost(const AIGearPost& p) {
    const std::type_info& t = typeid(p);
    return &t == &typeid(AIGearPost) || t == typeid(AIGearPost);
}

inline BodyColumn Kernel::bodyColumn(const DynamicBody* b) {
    return BodyColumn{b, b->position_w.y, double(b->getOrientation().m[0][1]), double(b->getOrientation().m[1][1]),
                      double(b->getOrientation().m[2][1])};
}

// Writes what the full step would for a wheel at rest in the air (docs/proofs.md;
// GearPost.RestingInTheAirWritesWhatTheFullStepWrites).
inline bool Kernel::stepResting(AIGearPost& p, const BodyColumn& c) {
    return restsInPlace(p, c.body) && restAtHeight(p, c);
}

inline bool Kernel::restsInPlace(const AIGearPost& p, const DynamicBody* body) {
    std::uint64_t speed, phase;
    std::memcpy(&speed, &p.wheelSpeed, sizeof speed);
    std::memcpy(&phase, &p.wheelPhase, sizeof phase);
    constexpr std::uint64_t kTwoPiBits = 0x401921FB54442D18;  // 6.283185307179586
    return !(body != p.body || !(p.surfaceNormal_w.y >= 0.999) || p.wheelIntegrity < 0.51 || (speed << 1) != 0 ||
             phase - 1 >= kTwoPiBits);
}

inline bool Kernel::clearOfGround(const AIGearPost& p, const BodyColumn& c) {
    const double Wy = c.y + (p.pos_l.x * c.m0 + p.pos_l.y * c.m1 + p.pos_l.z * c.m2);
    return !(p.surfaceHeight - Wy > 0.0);
}

inline bool Kernel::restAtHeight(AIGearPost& p, const BodyColumn& c) {
    if (!clearOfGround(p, c))
        return false;
    p.force_l = Math::Vector<3, double>();
    p.normalForce = 0.0;
    p.contactFlag = false;
    p.strutCompression = 0.0;
    p.wheelSpeed = 0.0;
    if (p.selfAttitude)
        p.relativeYaw = 0.0f;
    return true;
}

// A force of zeros (either sign; a NaN counts as a force) is not handed over
// (docs/proofs.md; GearPost.ApplyForcesHandsOverEveryForceButZeros).
inline void Kernel::applyPostForces(AIGearPost& p) {
    std::uint64_t x, y, z;
    std::memcpy(&x, &p.force_l.x, sizeof x);
    std::memcpy(&y, &p.force_l.y, sizeof y);
    std::memcpy(&z, &p.force_l.z, sizeof z);
    if (((x | y | z) << 1) != 0)
        p.body->addForce_l(p.force_l, p.strutTop_l);
}

// A post that rested in an earlier step of the frame rests in place still,
// and holds what the resting path writes: within a frame only its own full
// step writes what restsInPlace reads, and nothing but that step writes other
// values than the resting path's (docs/proofs.md;
// HelicopterFramePath.FliesAsTheFullStepDoes, "dropped onto its wheels").
inline bool Kernel::stepRestingInFrame(AIGearPost& p, const BodyColumn& c, bool* rested) {
    if (!rested)
        return stepResting(p, c);
    if (*rested) {
        if (clearOfGround(p, c))
            return true;
        return *rested = false;
    }
    return *rested = stepResting(p, c);
}

inline void Kernel::stepPost(AIGearPost& p, double dt, bool own, bool* rested) {
    if (!own && !isOwnPost(p))
        p.simulate(dt);
    else if (!stepRestingInFrame(p, bodyColumn(p.body), rested))
        stepGearPost(p, dt);
}

// A host's post, or the atmosphere the full step asks, could have moved the
// body: the next leg reads it afresh, as it would have by itself.
inline bool Kernel::stepLeg(AIGearPost& p, double dt, BodyColumn& column, bool own, bool* rested) {
    if (!own && !isOwnPost(p))
        p.simulate(dt);
    else if (stepRestingInFrame(p, column, rested))
        return true;
    else
        stepGearPost(p, dt);
    column = bodyColumn(column.body);
    return false;
}

inline bool Kernel::buried(const AIAerodyneFM& a) {
    return a.body->position_w.y < a.mainPost1->surfaceHeight && buriedDeep(a);
}

// ---- the ground report

// The usual report passes where the full check would change nothing (docs/proofs.md;
// AIAerodyneFM.SurfaceReportsAtTheEdgesOfTheirBoundsAreStoredAsTheBoundsSay).
inline bool Kernel::checkSurface(double& height, Math::Vector<3, double>& normal, Math::Vector<3, double>& velocity,
                                 const Math::Vector<3, double>& surfaceCenter_w, float surfaceYawRate) {
    const double len2 = normal.x * normal.x + normal.y * normal.y + normal.z * normal.z;
    const double v2 = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
    if (std::fabs(height) <= AIAerodyneFM::kMaxCoordinate && len2 >= 0.9801 && len2 <= 1.0201 && normal.y > 0.0 &&
        v2 <= AIAerodyneFM::kMaxSpeed * AIAerodyneFM::kMaxSpeed && surfaceYawRate == 0.0f)
        return true;
    return checkSurfaceFully(height, normal, velocity, surfaceCenter_w, surfaceYawRate);
}

// The hull's reach depends on the normal only; a host reports the same
// ground frame after frame. Every model has the first three legs.
inline void Kernel::storeSurface(AIAerodyneFM& a, double height, const Math::Vector<3, double>& normal,
                                 const Math::Vector<3, double>& velocity,
                                 const Math::Vector<3, double>& surfaceCenter_w, float surfaceYawRate) {
    if (!(normal == a.mainPost1->surfaceNormal_w))
        surfaceReach(a, normal);
    const Math::Vector<3, double> n = normal;
    const Math::Vector<3, double> v = velocity;
    const auto put = [height, &n, &v](AIGearPost& p) {
        p.surfaceHeight = height;
        p.surfaceNormal_w = n;
        p.surfaceVelocity_w = v;
    };
    put(*a.mainPost1);
    put(*a.mainPost2);
    put(*a.supportPost);
    if (a.supportPost2)
        put(*a.supportPost2);
    if (surfaceYawRate != 0.0f)
        turnSurface(a, surfaceCenter_w, surfaceYawRate);
}

}  // namespace detail
}  // namespace Tobrin
}  // namespace Karvex
