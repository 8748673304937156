#include "Tobrin/AIAerodyneFM.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <typeinfo>

#include "Halvek/Angles.h"
#include "Halvek/Elementary.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Halvek/Atmosphere.h"
#include "kernel/Kernel.h"

namespace Karvex {
namespace Tobrin {

using Vec = Math::Vector<3, double>;
using detail::kGravity;
using detail::kNearStep;

namespace {

constexpr double kGFactorDivisor = 9.8;   // m/s^2, the load-factor unit
constexpr float kSupportYawLim = 0.5235988f;  // pi/6
constexpr double kPayloadAtMassCenter = 99999.9;

inline double clampCmd(double v, double lo, double hi) {
    v = v < hi ? v : hi;
    return v > lo ? v : lo;
}

inline bool finite(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Each component within +-bound.
inline Vec limited(const Vec& v, double bound) {
    return Vec(clampCmd(v.x, -bound, bound), clampCmd(v.y, -bound, bound), clampCmd(v.z, -bound, bound));
}

inline Vec boundedPosition(const Vec& p) { return limited(p, AIAerodyneFM::kMaxCoordinate); }
// A speed beyond the bound keeps its direction. Components are limited first,
// so that an infinite one (a turning deck's term may overflow) gives no NaN.
// Within the bound (the usual case) nothing would change v: its components
// are then within it too, and the root of this very sum is the speed tested.
Vec boundedVelocity(const Vec& v) {
    constexpr double kMaxSpeed = AIAerodyneFM::kMaxSpeed;
    if (v.x * v.x + v.y * v.y + v.z * v.z <= kMaxSpeed * kMaxSpeed) return v;
    const Vec c = limited(v, kMaxSpeed);
    const double speed = Math::length(c);
    return speed > kMaxSpeed ? c * (kMaxSpeed / speed) : c;
}

// A post pointing at a given body: copies of posts keep their source's body.
AIGearPost* clonePost(const AIGearPost* src, DynamicBody* body) {
    if (!src) return nullptr;
    auto* p = new AIGearPost(*src);
    p->body = body;
    return p;
}

// The constructor's step length, until the first step picks its own. One
// that is not a positive finite number would never run a step (or, for the
// body, never finish one), so the model starts at its near-ground step.
inline double usableStep(double s) { return s > 0.0 && s < HUGE_VAL ? s : kNearStep; }

}  // namespace

AIAerodyneFM::AIAerodyneFM(double s) : AIAerodyneFM(AIAerodyneInit(), s) {}

AIAerodyneFM::AIAerodyneFM(const AIAerodyneInit& r, double s)
    : Optimizable(usableStep(s)),
      body(nullptr),
      mainPost1(nullptr),
      mainPost2(nullptr),
      supportPost(nullptr),
      supportPost2(nullptr),
      commonAoA(0.0),
      commonAoS(0.0),
      commonAoAValid(false),
      commonAoSValid(false),
      fuel(0.0),
      appliedFuel(0.0),
      stickXCmd(0.0),
      stickZCmd(0.0),
      rudderCmd(0.0),
      throttleCmd(0.0),
      stickXPos(0.0),
      stickZPos(0.0),
      rudderPos(0.0),
      throttlePos(0.0),
      freeze(AIFreezeNone),
      atmosphere_(currentAtmosphere()),
      hullReach_(0.0),
      hullGate_(0.0),
      hullRise_(0.0),
      hullX_(0.0),
      hullZ_(0.0),
      hullYlo_(0.0),
      hullYhi_(0.0) {
    std::unique_ptr<DynamicBody> b(new DynamicBody(step));
    std::unique_ptr<AIGearPost> m1(new AIGearPost(b.get()));
    std::unique_ptr<AIGearPost> m2(new AIGearPost(b.get()));
    std::unique_ptr<AIGearPost> sp(new AIGearPost(b.get()));
    body = b.release();
    mainPost1 = m1.release();
    mainPost2 = m2.release();
    supportPost = sp.release();
    init(r);
}

AIAerodyneFM::AIAerodyneFM(const AIAerodyneFM& o)
    : Optimizable(o),
      body(nullptr),
      mainPost1(nullptr),
      mainPost2(nullptr),
      supportPost(nullptr),
      supportPost2(nullptr) {
    std::unique_ptr<DynamicBody> b(new DynamicBody(*o.body));
    std::unique_ptr<AIGearPost> m1(clonePost(o.mainPost1, b.get()));
    std::unique_ptr<AIGearPost> m2(clonePost(o.mainPost2, b.get()));
    std::unique_ptr<AIGearPost> sp(clonePost(o.supportPost, b.get()));
    std::unique_ptr<AIGearPost> sp2(clonePost(o.supportPost2, b.get()));
    body = b.release();
    mainPost1 = m1.release();
    mainPost2 = m2.release();
    supportPost = sp.release();
    supportPost2 = sp2.release();
    detail::Kernel::copyValues(*this, o);
}

AIAerodyneFM& AIAerodyneFM::operator=(const AIAerodyneFM& o) {
    if (this == &o) return *this;
    // The one allocation that can fail comes first, so a failure leaves this
    // model as it was.
    std::unique_ptr<AIGearPost> sp2;
    if (o.supportPost2 && !supportPost2) sp2.reset(clonePost(o.supportPost2, body));
    Optimizable::operator=(o);
    *body = *o.body;
    *mainPost1 = *o.mainPost1;
    *mainPost2 = *o.mainPost2;
    *supportPost = *o.supportPost;
    mainPost1->body = mainPost2->body = supportPost->body = body;
    if (!o.supportPost2) {
        delete supportPost2;
        supportPost2 = nullptr;
    } else if (supportPost2) {
        *supportPost2 = *o.supportPost2;
        supportPost2->body = body;
    } else {
        supportPost2 = sp2.release();
    }
    detail::Kernel::copyValues(*this, o);
    return *this;
}

void detail::Kernel::copyValues(AIAerodyneFM& a, const AIAerodyneFM& o) {
    a.commonAoA = o.commonAoA;
    a.commonAoS = o.commonAoS;
    a.commonAoAValid = o.commonAoAValid;
    a.commonAoSValid = o.commonAoSValid;
    a.fuel = o.fuel;
    a.appliedFuel = o.appliedFuel;
    a.stickXCmd = o.stickXCmd;
    a.stickZCmd = o.stickZCmd;
    a.rudderCmd = o.rudderCmd;
    a.throttleCmd = o.throttleCmd;
    a.stickXPos = o.stickXPos;
    a.stickZPos = o.stickZPos;
    a.rudderPos = o.rudderPos;
    a.throttlePos = o.throttlePos;
    a.freeze = o.freeze;
    a.atmosphere_ = o.atmosphere_;
    a.hullReach_ = o.hullReach_;
    a.hullGate_ = o.hullGate_;
    a.hullRise_ = o.hullRise_;
    a.hullX_ = o.hullX_;
    a.hullZ_ = o.hullZ_;
    a.hullYlo_ = o.hullYlo_;
    a.hullYhi_ = o.hullYhi_;
}

AIAerodyneFM::~AIAerodyneFM() {
    delete body;
    delete mainPost1;
    delete mainPost2;
    delete supportPost;
    delete supportPost2;
}

void AIAerodyneFM::init(const AIAerodyneInit& r) {
    // Rigid body from the record; everything else at the state's defaults.
    DynamicState s;
    s.mass = r.emptyMass;
    s.momentOfInertia = r.momentOfInertia;
    s.massCenter = Vec(r.massCenterX, r.massCenterY, 0.0);
    body->init(s);
    // The body now carries no fuel; the next step loads what is on board, so
    // a re-initialised model does not lose its fuel mass.
    appliedFuel = 0.0;

    // Static load per leg, standing with every strut half compressed.
    const Vec& m = r.mainGearPos_l;
    const Vec& sg = r.supportGearPos_l;
    const double W = (r.maxMass + r.emptyMass) * 0.5 * kGravity;
    const double theta =
        Portable::atan((m.y + 0.5 * r.mainStrutLength - sg.y - 0.5 * r.supportStrutLength) / (sg.x - m.x));
    const double am = (m.x - r.massCenterX) * Portable::cos(theta) - m.y * Portable::sin(theta);
    const double as = (sg.x - r.massCenterX) * Portable::cos(theta) - sg.y * Portable::sin(theta);
    const double q = std::fabs(am / as);
    const double Fm = W * 0.5 / (q + 1.0);
    const double Fs = Fm * 2.0 * q;

    // Main legs: cubic springs.
    AIGearPostInit pm;
    const double mz = m.z > 0.0 ? -m.z : m.z;
    pm.strutLength = r.mainStrutLength;
    pm.springPreload = 0.0;
    pm.springStiffness = (Fm - 0.0) / Portable::pow(0.5 * r.mainStrutLength, 3.0);
    pm.springExponent = 3.0;
    pm.damping = 40000.0;
    pm.wheelRadius = r.gearType != 0 ? 0.4 : 0.0;
    pm.pos_l = Vec(m.x, m.y, mz);
    mainPost1->init(pm);
    pm.pos_l = Vec(m.x, m.y, -mz);
    mainPost2->init(pm);

    // Support gear: fifth-power springs.
    AIGearPostInit ps;
    ps.strutLength = r.supportStrutLength;
    ps.springPreload = 0.0;
    ps.springStiffness = (Fs - 0.0) / Portable::pow(0.5 * r.supportStrutLength, 5.0);
    ps.springExponent = 5.0;
    ps.wheelRadius = r.gearType == 2 ? 0.3 : 0.0;
    if (std::fabs(sg.z) > 0.5) {
        // A pair shares the support load.
        ps.springStiffness *= 0.5;
        ps.damping = 10000.0;
        const double sz = sg.z > 0.0 ? -sg.z : sg.z;
        ps.pos_l = Vec(sg.x, sg.y, sz);
        supportPost->init(ps);
        ps.pos_l = Vec(sg.x, sg.y, -sz);
        // A second init that finds the pair already there reconfigures it
        // (keeping its surface and state, like the other legs) instead of
        // leaking or replacing it.
        if (supportPost2)
            supportPost2->init(ps);
        else
            supportPost2 = new AIGearPost(body, ps);
        supportPost2->setAtmosphere(atmosphere_);
        supportPost2->steeringCmd = supportPost->steeringCmd;  // a new pair steers as one
    } else {
        ps.damping = 20000.0;
        ps.pos_l = sg;
        supportPost->init(ps);
        // A record with a single support leg removes a pair an earlier init made.
        delete supportPost2;
        supportPost2 = nullptr;
    }
    // A wheel turned past the new limit (a castoring leg that an earlier
    // helicopter init let swing to 90 deg) starts at the limit, so the
    // steering read-outs stay within -1..1.
    for (AIGearPost* p : {supportPost, supportPost2}) {
        if (!p) continue;
        p->yawLim = kSupportYawLim;
        if (p->relativeYaw > kSupportYawLim) p->relativeYaw = kSupportYawLim;
        if (p->relativeYaw < -kSupportYawLim) p->relativeYaw = -kSupportYawLim;
    }

    // The upper hull: the strut tops mirrored over the body origin.
    hullReach_ = hullX_ = hullZ_ = hullYhi_ = 0.0;
    hullYlo_ = HUGE_VAL;
    for (const AIGearPost* p : {mainPost1, mainPost2, supportPost, supportPost2}) {
        if (!p) continue;
        const Vec& t = p->strutTop_l;
        hullReach_ = std::fmax(hullReach_, Math::length(t));
        hullX_ = std::fmax(hullX_, std::fabs(t.x));
        hullZ_ = std::fmax(hullZ_, std::fabs(t.z));
        hullYlo_ = std::fmin(hullYlo_, std::fabs(t.y));
        hullYhi_ = std::fmax(hullYhi_, std::fabs(t.y));
    }
    detail::Kernel::surfaceReach(*this, mainPost1->surfaceNormal_w);
}

// How high over the surface the hull can reach it: hullGate_ along the
// vertical from the body origin, hullRise_ the most the plane rises within
// the hull's reach. The normal points up.
void detail::Kernel::surfaceReach(AIAerodyneFM& a, const Vec& n) {
    if (!(n.y > 0.0)) return;
    a.hullGate_ = a.hullReach_ * Math::length(n) / n.y;
    a.hullRise_ = a.hullReach_ * std::sqrt(n.x * n.x + n.z * n.z) / n.y;
}

void AIAerodyneFM::setAtmosphere(Weather::IAtmosphere* a) {
    if (!a) return;
    atmosphere_ = a;
    for (AIGearPost* p : {mainPost1, mainPost2, supportPost, supportPost2})
        if (p)
            p->setAtmosphere(a);
}

// ---------------------------------------------------------------- placement

// A placement with a NaN or an infinity in it is refused: the body stays
// where it was. Finite values are limited to the placement bounds.
bool detail::Kernel::placeable(const Vec& pos, const Vec& vel, float yaw, float pitch, float roll) {
    return finite(pos) && finite(vel) && std::isfinite(yaw) && std::isfinite(pitch) && std::isfinite(roll);
}


void AIAerodyneFM::setPositionState(const Vec& pos, const Vec& vel, float yaw, float pitch, float roll) {
    if (!detail::Kernel::placeable(pos, vel, yaw, pitch, roll)) return;
    DynamicState s = body->getDynamicState();
    s.position = boundedPosition(pos);
    s.velocity = boundedVelocity(vel);
    s.yaw = yaw;
    s.pitch = pitch;
    s.roll = roll;
    body->init(s);
}

void AIAerodyneFM::initAirStart(const Vec& pos, const Vec& vel, float yaw, float pitch, float roll) {
    setPositionState(pos, vel, yaw, pitch, roll);
}

void AIAerodyneFM::initHotStart(const Vec& pos, float yaw, const Vec& vel) {
    detail::Kernel::placeOnGear(*this, pos, yaw, vel);
}

// Both ground starts place the body the same way; the helicopter's overrides
// differ, so neither may reach the other through the virtual call.
void AIAerodyneFM::initColdStart(const Vec& pos, float yaw, const Vec& vel) {
    detail::Kernel::placeOnGear(*this, pos, yaw, vel);
}

void detail::Kernel::placeOnGear(AIAerodyneFM& a, const Vec& pos, float yaw, const Vec& vel) {
    if (!placeable(pos, vel, yaw, 0.0f, 0.0f)) return;
    DynamicState s = a.body->getDynamicState();
    s.position = boundedPosition(pos);
    s.velocity = boundedVelocity(vel);
    s.yaw = yaw;
    // Main and support wheels, struts extended, on a level surface together.
    const AIGearPost& m = *a.mainPost1;
    const AIGearPost& g = *a.supportPost;
    const double q = (m.pos_l.y - g.pos_l.y) / (g.pos_l.x - m.pos_l.x);
    s.pitch = Portable::atan(float(q));
    a.body->init(s);
}

// The ground the host reports is checked before any of it is stored: a
// surface with a NaN or an infinity in what it uses (height, normal,
// velocity, and the centre and rate of a turning deck) is refused, and the
// posts keep the last good one. A normal without an upward part (zero,
// horizontal or pointing down) cannot hold an aircraft up and is taken as
// level. Heights and velocities are limited to the placement bounds.
bool detail::Kernel::checkSurfaceFully(double& height, Vec& normal, Vec& velocity, const Vec& surfaceCenter_w,
                                      float surfaceYawRate) {
    if (!std::isfinite(height) || !finite(normal) || !finite(velocity) || !std::isfinite(surfaceYawRate) ||
        (surfaceYawRate != 0.0f && !finite(surfaceCenter_w)))
        return false;
    height = clampCmd(height, -AIAerodyneFM::kMaxCoordinate, AIAerodyneFM::kMaxCoordinate);
    // The gear pushes along the normal as given, so a normal far from unit
    // length (1e219 came through once) scaled every contact force with it.
    // One off by more than 1 % is made of unit length (scaled first, so that
    // its length cannot overflow); a unit normal stays bit for bit.
    // The common case, a normal near unit length, is decided on the squared
    // length (the same 1 %, squared), without the scaling and the root.
    const double len2 = normal.x * normal.x + normal.y * normal.y + normal.z * normal.z;
    if (!(len2 >= 0.9801 && len2 <= 1.0201)) {
        const double big = std::fmax(std::fabs(normal.x), std::fmax(std::fabs(normal.y), std::fabs(normal.z)));
        if (big > 0.0) {
            const Vec u = normal / big;
            const double len = Math::length(u) * big;
            if (!(std::fabs(len - 1.0) <= 0.01)) normal = u / Math::length(u);
        }
    }
    if (!(normal.y > 0.0)) normal = Vec(0.0, 1.0, 0.0);
    velocity = boundedVelocity(velocity);
    return true;
}

void AIAerodyneFM::setSurfaceProp(double height, Vec normal, Vec velocity, Vec surfaceCenter_w, float surfaceYawRate,
                                  float /*surfaceYaw*/) {
    if (!detail::Kernel::checkSurface(height, normal, velocity, surfaceCenter_w, surfaceYawRate)) return;
    detail::Kernel::storeSurface(*this, height, normal, velocity, surfaceCenter_w, surfaceYawRate);
}

// A turning deck moves each contact point at omega x d, omega along +y.
void detail::Kernel::turnSurface(AIAerodyneFM& a, const Vec& surfaceCenter_w, float surfaceYawRate) {
    AIGearPost* posts[4] = {a.mainPost1, a.mainPost2, a.supportPost, a.supportPost2};
    const Vec B = a.body->position_w;
    const Math::Matrix<3, float> M = a.body->getOrientation();
    const double w = double(surfaceYawRate);
    for (AIGearPost* p : posts) {
        if (!p) continue;
        const Vec& pl = p->pos_l;
        const double wx = B.x + M[0][0] * pl.x + M[1][0] * pl.y + M[2][0] * pl.z;
        const double wz = B.z + M[0][2] * pl.x + M[1][2] * pl.y + M[2][2] * pl.z;
        const double dx = wx - surfaceCenter_w.x;
        const double dz = wz - surfaceCenter_w.z;
        p->surfaceVelocity_w.x += w * dz;
        p->surfaceVelocity_w.z += -w * dx;
        // A centre far away makes the deck fast there; no faster than the bound.
        p->surfaceVelocity_w = boundedVelocity(p->surfaceVelocity_w);
    }
}

void AIAerodyneFM::setStructureIF(int, double) {}
void AIAerodyneFM::start() {}
void AIAerodyneFM::stop() {}

// ---------------------------------------------------------------- freeze, load, controls

void AIAerodyneFM::setFreeze(AIFreezeState state) {
    if (state == freeze) return;
    if (state == AIFreezeNone) {
        // Forces gathered while frozen are dropped; one more step runs under
        // the old state (nothing for AIFreezeAll, controls and fuel for
        // AIFreezeMotion), and what it adds is integrated with the next step.
        body->resetForce();
        body->resetMoment();
        doSimulate();
    }
    freeze = state;
}

// Setters limit what they are given (upper bound first); an infinity is
// limited like any other value, a NaN is no command and changes nothing.
void AIAerodyneFM::setPayload(double mass, const Vec& point_l) {
    if (std::isnan(mass) || std::isnan(point_l.x) || std::isnan(point_l.y) || std::isnan(point_l.z)) return;
    const bool atMassCenter = point_l.x == kPayloadAtMassCenter && point_l.y == kPayloadAtMassCenter &&
                              point_l.z == kPayloadAtMassCenter;
    const double d = kMaxPayloadDistance;
    const Vec p = atMassCenter ? body->massCenter_l
                               : Vec(clampCmd(point_l.x, -std::fmin(hullX_, d), std::fmin(hullX_, d)),
                                     clampCmd(point_l.y, -std::fmin(hullYhi_, d), std::fmin(hullYhi_, d)),
                                     clampCmd(point_l.z, -std::fmin(hullZ_, d), std::fmin(hullZ_, d)));
    // The mass the gear was sized for: init gave each leg the spring that
    // carries its share of it at half stroke.
    double sized = 0.0;
    for (const AIGearPost* g : {mainPost1, mainPost2, supportPost, supportPost2})
        if (g)
            sized += g->springStiffness * Portable::pow(0.5 * g->strutLength, g->springExponent);
    sized /= kGravity;
    if (!(sized > 0.0 && sized < HUGE_VAL))
        sized = body->mass;
    double dm = clampCmd(mass, -kMaxPayload, kMaxPayload);
    const double up = kMaxMassShare * sized - body->mass, down = kMinMassShare * sized - body->mass;
    if (dm > 0.0)
        dm = dm < up ? dm : (up > 0.0 ? up : 0.0);
    else if (dm < 0.0)
        dm = dm > down ? dm : (down < 0.0 ? down : 0.0);
    // Mass taken away moves the mass centre away from its point, so far out
    // of the airframe as the mass left is small: the mass centre is kept in
    // the airframe's box too, the point moved along to where it gives that.
    const double m1 = body->mass + dm;
    Vec q = p;
    if (dm != 0.0 && m1 > 0.0) {
        const Vec c = (body->massCenter_l * body->mass + p * dm) / m1;
        const Vec k(clampCmd(c.x, -hullX_, hullX_), clampCmd(c.y, -hullYhi_, hullYhi_), clampCmd(c.z, -hullZ_, hullZ_));
        if (!(k == c))
            q = (k * m1 - body->massCenter_l * body->mass) / dm;
    }
    body->changeMass__MassPos_l__MOI_l(dm, q, Vec());
}

void AIAerodyneFM::setFuel(double f) {
    if (!std::isnan(f)) fuel = clampCmd(f, 0.0, kMaxFuel);
}

void AIAerodyneFM::setStickX(double x) {
    if (!std::isnan(x)) stickXCmd = clampCmd(x, -1.0, 1.0);
}
void AIAerodyneFM::setStickZ(double z) {
    if (!std::isnan(z)) stickZCmd = clampCmd(z, -1.0, 1.0);
}
void AIAerodyneFM::setRudder(double r) {
    if (!std::isnan(r)) rudderCmd = clampCmd(r, -1.0, 1.0);
}
void AIAerodyneFM::setThrottle(double t) {
    if (!std::isnan(t)) throttleCmd = clampCmd(t, 0.0, 1.0);
}

void AIAerodyneFM::setWheelBrakeOnOff(bool on) {
    mainPost2->wheelBrake = on;
    mainPost1->wheelBrake = on;
}

// The legs hold the command in their own sense, + to the left.
void AIAerodyneFM::setSteering(double s) {
    if (std::isnan(s))
        return;
    const double cmd = 0.0 - clampCmd(s, -1.0, 1.0);  // 0 - : no -0 for a centred wheel
    supportPost->steeringCmd = cmd;
    if (supportPost2)
        supportPost2->steeringCmd = cmd;
}

double AIAerodyneFM::getSteering() const { return 0.0 - supportPost->steeringCmd; }

double AIAerodyneFM::getSteeringPos() const { return 0.0 - getSupportGearPostRelativeYaw(); }

// ---------------------------------------------------------------- read-back

Vec AIAerodyneFM::getTimePosition() const {
    const Vec& p = body->position_w;
    const Vec& v = body->velocity_w;
    return Vec(p.x + accumulator * v.x, p.y + accumulator * v.y, p.z + accumulator * v.z);
}

double AIAerodyneFM::getYaw() const { return double(body->getDynamicState().yaw); }
double AIAerodyneFM::getPitch() const { return double(body->getDynamicState().pitch); }
double AIAerodyneFM::getRoll() const { return double(body->getDynamicState().roll); }

double AIAerodyneFM::getCommonAoA() {
    if (!commonAoAValid) {
        calcAnglesOfAttackAndSlipByVector3D(body->getVelocity_l(), &commonAoA, &commonAoS);
        commonAoAValid = commonAoSValid = true;
    }
    return commonAoA;
}

double AIAerodyneFM::getCommonAoS() {
    if (!commonAoSValid) {
        calcAnglesOfAttackAndSlipByVector3D(body->getVelocity_l(), &commonAoA, &commonAoS);
        commonAoAValid = commonAoSValid = true;
    }
    return commonAoS;
}

Vec AIAerodyneFM::calcGFactor() const {
    const Vec a = body->getAcceleration_l();
    const Math::Matrix<3, float> MT = body->getOrientationT();
    return Vec(a.x / kGFactorDivisor + double(MT[1][0]), a.y / kGFactorDivisor + double(MT[1][1]),
               a.z / kGFactorDivisor + double(MT[1][2]));
}

const AIGearPost* detail::Kernel::gearByIndex(const AIAerodyneFM& a, int gear) {
    switch (gear) {
        case 0: return a.supportPost;
        case 1: return a.mainPost1;
        case 2: return a.mainPost2;
        default: return nullptr;
    }
}

const AIGearPost* AIAerodyneFM::getGearPost(int index) const {
    if (index >= 0 && index <= 2)
        return detail::Kernel::gearByIndex(*this, index);
    if (index == 3)
        return supportPost2;
    // The tail skid belongs to the helicopter. No virtual slot may be added
    // to the classes, so the base asks the dynamic type instead.
    if (index == 4)
        if (const auto* h = dynamic_cast<const AIHelicopterFM*>(this))
            return h->getTailGearPost();
    return nullptr;
}

double AIAerodyneFM::getEngineRelativeRPM(int) const { return 0.0; }

double AIAerodyneFM::getStrutCompression(int gear) const {
    const AIGearPost* p = detail::Kernel::gearByIndex(*this, gear);
    return p ? p->getStrutCompression() : 0.0;
}

double AIAerodyneFM::getWheelRotationPhase(int gear) const {
    const AIGearPost* p = detail::Kernel::gearByIndex(*this, gear);
    return p ? p->getWheelRotationPhase() : 0.0;
}

double AIAerodyneFM::getSupportGearPostRelativeYaw() const { return double(supportPost->getRelativeYaw()); }

bool AIAerodyneFM::isGroundMobility() const {
    return mainPost1->wheelRadius > 0.0 && supportPost->wheelIntegrity > 0.5 && mainPost1->wheelIntegrity > 0.5 &&
           mainPost2->wheelIntegrity > 0.5;
}

}  // namespace Tobrin
}  // namespace Karvex
