#include "Tobrin/AIHelicopterFM.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>

#include "Halvek/Elementary.h"
#include "Tobrin/AttitudeMatrix.h"
#include "kernel/Kernel.h"

namespace Karvex {
namespace Tobrin {

using Vec = Math::Vector<3, double>;

namespace {

constexpr double kRadSToRpm = 9.549296585513721;
constexpr double kAirStartPitch = 0.2879793265790644;  // 16.5 deg: the collective at throttle 0.9
constexpr double kHotStartPitch = 0.20943951023931956;  // 12 deg: the collective at throttle 0.6
constexpr float kCastorLim = 1.5707964f;                // pi/2
// What the two lesser elements of each blade leave of it at most (see StructureElement).
constexpr double kBladeDamageCaps[6][2] = {{0.09, 0.05}, {0.08, 0.57}, {0.11, 0.48},
                                           {0.05, 0.52}, {0.08, 0.57}, {0.12, 0.46}};
constexpr float kElecPowerSpeed = 0.08f;

// Parts copied from another model point at this model's body.
template <class T>
T* cloneOnto(const T* src, DynamicBody* body) {
    if (!src) return nullptr;
    T* p = new T(*src);
    p->body = body;
    return p;
}

// Engines and blade table are allocated before anything is released, so an
// allocation failure leaves the model whole.
struct PartSet {
    std::unique_ptr<AIHAirplane> airplane;
    std::unique_ptr<AIRotor> rotor;
    std::unique_ptr<AITurboshaft*[]> engines;
    std::unique_ptr<std::unique_ptr<AITurboshaft>[]> engineOwners;
    std::unique_ptr<AIGearPost> tail;
    std::unique_ptr<double[]> blades;
};

}  // namespace

// ---------------------------------------------------------------- construction

AIHelicopterFM::AIHelicopterFM() : AIHelicopterFM(AIHelicopterInit()) {
    // Differs from construction from a default record only in how the
    // engines were first made, which init replaces anyway.
}

AIHelicopterFM::AIHelicopterFM(const AIHelicopterInit& r)
    : AIAerodyneFM(0.006),
      airplane(nullptr),
      rotor(nullptr),
      engines(nullptr),
      tailGearPost(nullptr),
      rotorPhase(0.0),
      apuOn(false),
      apuRelativeRPM(0.0),
      startTime(0.0),
      pedalFade(false),
      rotorIF(1.0),
      bladeIF(nullptr),
      rotorScheme(r.rotorScheme),
      rotorPos_l(),
      enginesNum(0),
      APU_RPM_Delay(r.APU_RPM_Delay),
      bladeIFCount(0),
      tailLost(false) {
    try {
        checkCounts(r);
        airplane = new AIHAirplane(body);
        rotor = new AIRotor(body);
        engines = new AITurboshaft*[r.enginesNum]();
        enginesNum = r.enginesNum;
        for (std::uint32_t i = 0; i < enginesNum; ++i) engines[i] = new AITurboshaft(body, r);
        init(r);
    } catch (...) {
        // The base is complete and frees itself; what this constructor made
        // must not leak.
        releaseParts();
        throw;
    }
}

AIHelicopterFM::AIHelicopterFM(const AIHelicopterFM& o)
    : AIAerodyneFM(o),
      airplane(nullptr),
      rotor(nullptr),
      engines(nullptr),
      tailGearPost(nullptr),
      bladeIF(nullptr),
      enginesNum(0),
      bladeIFCount(0),
      tailLost(false) {
    try {
        copyParts(o);
    } catch (...) {
        releaseParts();
        throw;
    }
}

AIHelicopterFM& AIHelicopterFM::operator=(const AIHelicopterFM& o) {
    if (this == &o) return *this;
    AIAerodyneFM::operator=(o);
    copyParts(o);
    return *this;
}

AIHelicopterFM::~AIHelicopterFM() { releaseParts(); }

void AIHelicopterFM::releaseParts() {
    delete airplane;
    delete rotor;
    if (engines)
        for (std::uint32_t i = 0; i < enginesNum; ++i) delete engines[i];
    delete[] engines;
    delete tailGearPost;
    delete[] bladeIF;
    airplane = nullptr;
    rotor = nullptr;
    engines = nullptr;
    tailGearPost = nullptr;
    bladeIF = nullptr;
    enginesNum = 0;
    bladeIFCount = 0;
}

// Deep copy of every owned part onto this model's body (the base has already
// copied the body and the gear posts).
void AIHelicopterFM::copyParts(const AIHelicopterFM& o) {
    PartSet n;
    n.airplane.reset(cloneOnto(o.airplane, body));
    n.rotor.reset(cloneOnto(o.rotor, body));
    n.engines.reset(new AITurboshaft*[o.enginesNum]());
    n.engineOwners.reset(new std::unique_ptr<AITurboshaft>[o.enginesNum]);
    for (std::uint32_t i = 0; i < o.enginesNum; ++i) n.engineOwners[i].reset(cloneOnto(o.engines[i], body));
    n.tail.reset(cloneOnto(o.tailGearPost, body));
    n.blades.reset(new double[o.bladeIFCount]);
    for (int i = 0; i < o.bladeIFCount; ++i) n.blades[i] = o.bladeIF[i];

    releaseParts();
    airplane = n.airplane.release();
    rotor = n.rotor.release();
    enginesNum = o.enginesNum;
    for (std::uint32_t i = 0; i < enginesNum; ++i) n.engines[i] = n.engineOwners[i].release();
    engines = n.engines.release();
    tailGearPost = n.tail.release();
    bladeIF = n.blades.release();
    bladeIFCount = o.bladeIFCount;

    rotorPhase = o.rotorPhase;
    apuOn = o.apuOn;
    apuRelativeRPM = o.apuRelativeRPM;
    startTime = o.startTime;
    pedalFade = o.pedalFade;
    rotorIF = o.rotorIF;
    rotorScheme = o.rotorScheme;
    rotorPos_l = o.rotorPos_l;
    APU_RPM_Delay = o.APU_RPM_Delay;
    tailLost = o.tailLost;
}

void AIHelicopterFM::init(const AIHelicopterInit& r) {
    // The helicopter's own parts are allocated first: a failure leaves the
    // model as it was. Counts beyond the bounds are refused before anything
    // is allocated: a negative one would reach new[] as a huge size on some
    // compilers (bad_alloc, or an abort under a sanitizer), and a huge one
    // took seconds and gigabytes before it failed.
    checkCounts(r);
    std::unique_ptr<double[]> blades(new double[r.bladesNum]);
    std::unique_ptr<AITurboshaft*[]> newEngines(new AITurboshaft*[r.enginesNum]());
    std::unique_ptr<std::unique_ptr<AITurboshaft>[]> owners(new std::unique_ptr<AITurboshaft>[r.enginesNum]);
    for (std::uint32_t i = 0; i < r.enginesNum; ++i) {
        owners[i].reset(new AITurboshaft(body, r));
        owners[i]->atmosphere = getAtmosphere();
    }
    // A nose wheel ahead of the origin leaves the tail unprotected: a skid.
    // The support leg (single or pair) will stand at the record's x.
    std::unique_ptr<AIGearPost> tail;
    if (r.supportGearPos_l.x > 0.0) {
        AIGearPostInit p;
        p.pos_l = Vec(r.tailPos_l.x, 0.0, 0.0);
        p.strutLength = 0.1;
        p.springPreload = 0.0;
        p.springStiffness = 2000000.0;
        p.springExponent = 3.0;
        p.damping = 100000.0;
        p.wheelRadius = 0.0;
        tail.reset(new AIGearPost(body, p));
        tail->setAtmosphere(getAtmosphere());
    }

    // Body and gear first: the airframe's fore point depends on them.
    AIAerodyneFM::init(r);
    rotorScheme = r.rotorScheme;
    rotorPos_l = Vec(r.rotorPosX, r.rotorPosY, 0.0);
    airplane->init(r);
    rotor->init(r);
    if (rotorScheme == RotorSchemeTandem) rotor->setTandem(true);

    // Fresh engines, stopped at zero speed.
    if (engines)
        for (std::uint32_t i = 0; i < enginesNum; ++i) delete engines[i];
    delete[] engines;
    enginesNum = r.enginesNum;
    for (std::uint32_t i = 0; i < enginesNum; ++i) newEngines[i] = owners[i].release();
    engines = newEngines.release();

    // The support gear castors freely through +-90 deg.
    for (AIGearPost* p : {supportPost, supportPost2}) {
        if (!p) continue;
        p->setYawLim(kCastorLim);
        p->setSelfAttitude(true);
    }

    delete tailGearPost;
    tailGearPost = tail.release();

    // A whole helicopter again: the body has its boom back (the base's init
    // gave it the record's mass), so the tail, the rotor, the blades and the
    // wheels are whole too. Leaving the old damage in place gave a model
    // with its tail's mass but not its tail, and a rotor that still shook.
    tailLost = false;
    airplane->tailBroken = false;
    rotor->destroyed = false;
    for (AIGearPost* p : {mainPost1, mainPost2, supportPost, supportPost2})
        if (p) p->wheelIntegrity = 1.0;
    delete[] bladeIF;
    bladeIFCount = r.bladesNum;
    bladeIF = blades.release();
    for (int i = 0; i < bladeIFCount; ++i) bladeIF[i] = 1.0;
    rotorIF = 1.0;
}

// The messages name the fields as the C and Python records spell them, the
// way most hosts that see the message wrote them.
void AIHelicopterFM::checkCounts(const AIHelicopterInit& r) {
    if (r.bladesNum < 0) throw std::invalid_argument("blades_num: a negative number of blades");
    if (r.bladesNum > kMaxBlades) throw std::invalid_argument("blades_num: more than 100 blades");
    if (r.enginesNum > kMaxEngines) throw std::invalid_argument("engines_num: more than 64 engines");
}

void AIHelicopterFM::setAtmosphere(Weather::IAtmosphere* a) {
    AIAerodyneFM::setAtmosphere(a);
    partsFollowAtmosphere();
}

// The base's setAtmosphere, reached through an AIAerodyneFM, re-points only
// the base's parts; the helicopter's follow before any of them queries it.
void AIHelicopterFM::partsFollowAtmosphere() {
    Weather::IAtmosphere* a = getAtmosphere();
    airplane->atmosphere = a;
    rotor->atmosphere = a;
    for (std::uint32_t i = 0; i < enginesNum; ++i) engines[i]->atmosphere = a;
    if (tailGearPost) tailGearPost->setAtmosphere(a);
}

// ---------------------------------------------------------------- start modes, surface, power

void AIHelicopterFM::initAirStart(const Vec& pos, const Vec& vel, float yaw, float pitch, float roll) {
    if (!detail::Kernel::placeable(pos, vel, yaw, pitch, roll)) return;
    setPositionState(pos, vel, yaw, pitch, roll);
    // The warm-up needs the rotor's height here, over the ground the legs
    // know (the last one reported, or height 0 before any report), not the
    // height of wherever the body stood before: a fresh model's rotor stands
    // at 0, in full ground effect, however high the air start.
    setRotorHeight(mainPost1->surfaceHeight);
    for (std::uint32_t i = 0; i < enginesNum; ++i) {
        engines[i]->mode = 1;
        engines[i]->throttle = 0.9;
    }
    rotor->pitch = kAirStartPitch;
    warmUp();
}

void AIHelicopterFM::initHotStart(const Vec& pos, float yaw, const Vec& vel) {
    if (!detail::Kernel::placeable(pos, vel, yaw, 0.0f, 0.0f)) return;
    AIAerodyneFM::initHotStart(pos, yaw, vel);
    for (std::uint32_t i = 0; i < enginesNum; ++i) {
        engines[i]->mode = 1;
        engines[i]->throttle = 0.6;
    }
    rotor->pitch = kHotStartPitch;
    warmUp();
}

void AIHelicopterFM::initColdStart(const Vec& pos, float yaw, const Vec& vel) {
    if (!detail::Kernel::placeable(pos, vel, yaw, 0.0f, 0.0f)) return;
    AIAerodyneFM::initColdStart(pos, yaw, vel);
    rotor->brake = true;
}

// 30 s of engine and rotor time, so that the first step starts from a running
// power plant. No tail-rotor share, no transmission loss, no fuel, no force.
void AIHelicopterFM::warmUp() {
    if (rotor->atmosphere != getAtmosphere())
        partsFollowAtmosphere();
    double t = 0.0;
    do {
        double P = 0.0;
        for (std::uint32_t i = 0; i < enginesNum; ++i) {
            engines[i]->rotorDroop = 1.0 - detail::relativeSpeed(*rotor);
            engines[i]->simulate(0.1);
            P += engines[i]->power;
        }
        rotor->shaftPower = P;
        rotor->simulate(0.1);
        t += 0.1;
    } while (t < 30.0);
}

void AIHelicopterFM::setSurfaceProp(double height, Vec normal, Vec velocity, Vec surfaceCenter_w, float surfaceYawRate,
                                    float /*surfaceYaw*/) {
    if (!detail::Kernel::checkSurface(height, normal, velocity, surfaceCenter_w, surfaceYawRate)) return;
    const Vec& B = body->position_w;
    setRotorHeight(height);
    airplane->surfacePoint_w = Vec(B.x, height, B.z);
    airplane->surfaceNormal_w = normal;
    detail::Kernel::storeSurface(*this, height, normal, velocity, surfaceCenter_w, surfaceYawRate);
    // The skid takes the deck's velocity without the turning term.
    if (tailGearPost) {
        tailGearPost->surfaceHeight = height;
        tailGearPost->surfaceNormal_w = normal;
        tailGearPost->surfaceVelocity_w = velocity;
    }
}

// The rotor's height for ground effect and the wind: the body origin's over
// the ground, less 1.65 m, and never below -2 m. Inline: the host reports
// the ground in every frame, and an exported member is otherwise called
// through the symbol table.
inline void AIHelicopterFM::setRotorHeight(double groundHeight) {
    const double hag = body->position_w.y - groundHeight - 1.65;
    rotor->heightAboveGround = hag > -2.0 ? hag : -2.0;
}

void AIHelicopterFM::start() {
    if (startTime == 0.0) startTime = 0.001;
}

void AIHelicopterFM::stop() {
    rotor->brake = true;
    apuOn = false;
    for (std::uint32_t i = 0; i < enginesNum; ++i) engines[i]->mode = 0;
    startTime = 0.0;
}

void AIHelicopterFM::setRotorFixed(bool fixed) { rotor->fixed = fixed; }

// ---------------------------------------------------------------- damage

void AIHelicopterFM::setStructureIF(int element, double integrity) {
    const bool destroyed = integrity == 0.0;
    const int n = rotor->bladesNum < bladeIFCount ? rotor->bladesNum : bladeIFCount;
    auto lose = [&](int k) {
        if (destroyed && n > k) bladeIF[k] = 0.0;
    };
    auto cap = [&](int k, double v) {
        if (destroyed && n > k && bladeIF[k] > v) bladeIF[k] = v;
    };

    if (element >= StructureBlade1 && element <= StructureBladeLast) {
        const int blade = (element - StructureBlade1) / 3, hit = (element - StructureBlade1) % 3;
        // A two-blade rotor's third and fourth blades' second elements are
        // where its blades strike the tail boom.
        if ((element == StructureBlade3 + 1 || element == StructureBlade4 + 1) && destroyed && n == 2)
            airplane->tailBroken = true;
        if (hit == 0)
            lose(blade);
        else
            cap(blade, kBladeDamageCaps[blade][hit - 1]);
    } else {
        switch (element) {
            case StructureEngine1:
                if (enginesNum >= 1) engines[0]->failed = destroyed;
                break;
            case StructureEngine2:
                if (enginesNum >= 2) engines[1]->failed = destroyed;
                break;
            case StructureTail: {
                const bool was = airplane->tailBroken;
                airplane->tailBroken = destroyed;
                // A boom lost, reported repaired and lost again is lost once: its
                // mass is not given back when the flag clears.
                if (destroyed && !was && rotorScheme != RotorSchemeTandem && !tailLost) loseTail();
                break;
            }
            case StructureRotor:
                if (destroyed) rotor->destroyed = true;
                break;
            case StructureSupportWheels:
                supportPost->wheelIntegrity = integrity;
                if (supportPost2) supportPost2->wheelIntegrity = integrity;
                break;
            case StructureMainWheel1: mainPost1->wheelIntegrity = integrity; break;
            case StructureMainWheel2: mainPost2->wheelIntegrity = integrity; break;
            default: break;
        }
    }

    // Rotor integrity: the mean over the blades. A rotor without blades has
    // none to lose and counts as intact, rather than 0/0; it makes no thrust
    // anyway.
    if (bladeIFCount <= 0) {
        rotorIF = 1.0;
        return;
    }
    double sum = 0.0;
    for (int i = 0; i < bladeIFCount; ++i) sum += bladeIF[i];
    rotorIF = sum / bladeIFCount;
    if (rotorIF == 0.0) {
        rotor->destroyed = true;
        stop();
    }
}

void AIHelicopterFM::loseTail() {
    tailLost = true;
    // Mass of the tail boom, growing with the cube of its length.
    const double x = airplane->tailPos_l.x;
    double m = 0.0;
    if (rotorScheme == RotorSchemeTailRotor) m = 100.0 * Portable::pow(x / -10.7, 3.0);
    else if (rotorScheme == RotorSchemeBalanced)
        m = 70.0 * Portable::pow(x / -7.245, 3.0);
    body->changeMass__MassPos_l__MOI_l(-m, airplane->tailPos_l, Vec());

    // A tail wheel goes with the tail: the helicopter sits on a skid at 60 %
    // of the wheel's distance, stiffer by 1/0.6.
    if (supportPost->pos_l.x < 0.0) {
        AIGearPostInit s = supportPost->getAIGearPostState();
        s.pos_l = supportPost->pos_l * 0.6;
        s.springPreload = s.springPreload / 0.6;
        s.springStiffness = s.springStiffness / 0.6;
        s.damping = s.damping / 0.6;
        s.wheelRadius = 0.0;
        supportPost->init(s);
    }
}

// ---------------------------------------------------------------- memory

void AIHelicopterFM::prefetch() const {
    using detail::prefetchPart;
    prefetchPart(this);
    detail::Kernel::prefetchAerodyneParts(*this);
    prefetchPart(airplane);
    prefetchPart(rotor);
    if (enginesNum > 0) {
        detail::prefetchBytes<sizeof(AITurboshaft*)>(engines);
        detail::prefetchBytes<sizeof(AITurboshaft*)>(engines + (enginesNum - 1));
        for (std::uint32_t i = 0; i < enginesNum; ++i)
            prefetchPart(engines[i]);
    }
    if (tailGearPost)
        prefetchPart(tailGearPost);
}

// ---------------------------------------------------------------- outputs

double AIHelicopterFM::getEngineRelativeRPM(int engine) const {
    if (engine < 0 || static_cast<long long>(engine) > static_cast<long long>(enginesNum)) return 0.0;
    if (engine == 0) return (apuOn && APU_RPM_Delay > startTime) ? -1.0 : apuRelativeRPM;
    return engines[engine - 1]->relativeRPM;
}

double AIHelicopterFM::getRotorRPM() const { return rotor->omega * kRadSToRpm; }
double AIHelicopterFM::getRotorRelativeRPM() const { return detail::relativeSpeed(*rotor); }
double AIHelicopterFM::getRotorPhase() const { return rotorPhase; }
double AIHelicopterFM::getFlowVelocity() const { return rotor->flowVelocity; }

bool AIHelicopterFM::getElecPower() const {
    const double limit = double(kElecPowerSpeed);
    for (std::uint32_t i = 0; i < enginesNum; ++i)
        if (engines[i]->relativeRPM > limit) return true;
    return apuRelativeRPM > limit;
}

unsigned int AIHelicopterFM::getEnginesSafeNum() const {
    unsigned int n = 0;
    for (std::uint32_t i = 0; i < enginesNum; ++i)
        if (!engines[i]->failed) ++n;
    return n;
}

bool AIHelicopterFM::getRotorFixed() const { return rotor->fixed; }

const AITurboshaft* AIHelicopterFM::getEngine(int index) const {
    if (index < 1 || static_cast<long long>(index) > static_cast<long long>(enginesNum))
        return nullptr;
    return engines[index - 1];
}

const AIGearPost* AIHelicopterFM::getTailGearPost() const { return airplane->tailBroken ? nullptr : tailGearPost; }

double AIHelicopterFM::getRotorThrust() const {
    const double T = rotor->thrust * rotorIF;
    return rotorScheme == RotorSchemeTandem ? 2.0 * T : T;
}

bool AIHelicopterFM::getTailBroken() const { return rotorScheme == RotorSchemeTailRotor && airplane->tailBroken; }

}  // namespace Tobrin
}  // namespace Karvex
