// Snapshots of models and fleets. The layout is docs/state-format.md; every
// field list below is that document's table, in its order. One list per part
// serves all four passes over a snapshot: counting its bytes, writing them,
// checking a snapshot before anything is changed, and reading it into a model.
#include "Tobrin/State.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "Halvek/DynamicBody.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/ModelFleet.h"
#include "kernel/Kernel.h"

namespace Karvex {
namespace Tobrin {

StateError::~StateError() = default;

namespace {

using Vec = Math::Vector<3, double>;

// ---------------------------------------------------------------- format constants

constexpr std::uint8_t kMagic[4] = {'T', 'B', 'S', 'T'};
// The one version this library writes. A reader of a later library keeps
// the reader of every earlier version (see docs/state-format.md).
constexpr std::uint16_t kFormatVersion = 1;
constexpr std::size_t kHeaderBytes = 16;  // magic, version, kind, total size
constexpr std::size_t kCrcBytes = 4;

enum Kind : std::uint16_t {
    kKindAerodyne = 1,
    kKindHelicopter = 2,
    kKindAerodyneFleet = 3,
    kKindHelicopterFleet = 4,
};

const char* kindName(std::uint16_t kind) {
    switch (kind) {
        case kKindAerodyne: return "an aerodyne";
        case kKindHelicopter: return "a helicopter";
        case kKindAerodyneFleet: return "a fleet of aerodynes";
        case kKindHelicopterFleet: return "a fleet of helicopters";
        default: return "an unknown kind of model";
    }
}

// Bits of the parts byte.
constexpr std::uint8_t kSecondSupportLeg = 1;
constexpr std::uint8_t kTailSkid = 2;

// ---------------------------------------------------------------- CRC-32

// CRC-32 as in zlib, PNG and Ethernet (reflected polynomial 0xEDB88320, all
// ones in and out), eight bytes a round through eight tables.
struct CrcTables {
    std::uint32_t t[8][256];
};

constexpr CrcTables makeCrcTables() {
    CrcTables r{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        r.t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
        for (int s = 1; s < 8; ++s)
            r.t[s][i] = (r.t[s - 1][i] >> 8) ^ r.t[0][r.t[s - 1][i] & 0xFFu];
    return r;
}

constexpr CrcTables kCrc = makeCrcTables();

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    const auto& t = kCrc.t;
    for (; n >= 8; p += 8, n -= 8) {
        const std::uint32_t a =
            c ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
        c = t[7][a & 0xFFu] ^ t[6][(a >> 8) & 0xFFu] ^ t[5][(a >> 16) & 0xFFu] ^ t[4][a >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; ++p, --n)
        c = t[0][(c ^ *p) & 0xFFu] ^ (c >> 8);
    return ~c;
}

// ---------------------------------------------------------------- little-endian bytes

// Byte by byte, so that the order is the same on every machine; compilers
// make single loads and stores of these on a little-endian one.
inline void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
inline void put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
inline std::uint16_t get16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
inline std::uint32_t get32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(p[i]) << (8 * i);
    return v;
}
inline std::uint64_t get64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}

// ---------------------------------------------------------------- the four passes

// Each pass is called once per field with the field itself; the field lists
// hand the const passes const parts and the reader the model's own.

// Bytes of the fields, nothing read or written.
struct Counter {
    std::size_t n = 0;
    void mark() {}
    void expectStrutTop() {}
    void expectUnitAttitude() {}
    void operator()(const double&) { n += 8; }
    void operator()(const float&) { n += 4; }
    void operator()(const bool&) { n += 1; }
    void operator()(const std::int16_t&) { n += 2; }
    void operator()(const std::int32_t&) { n += 4; }
    void operator()(const std::uint64_t&) { n += 8; }
    void operator()(const AIFreezeState&) { n += 4; }
    void operator()(const Vec&) { n += 24; }
    template <std::size_t N>
    void operator()(const double (&a)[N]) {
        n += 8 * N;
        (void)a;
    }
    template <std::size_t N, std::size_t M>
    void operator()(const double (&a)[N][M]) {
        n += 8 * N * M;
        (void)a;
    }
};

// Writes the fields into a buffer known to hold them.
struct Writer {
    std::uint8_t* p;
    void mark() {}
    void expectStrutTop() {}
    void expectUnitAttitude() {}
    void operator()(const double& v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        put64(p, b);
        p += 8;
    }
    void operator()(const float& v) {
        std::uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        put32(p, b);
        p += 4;
    }
    void operator()(const bool& v) { *p++ = v ? 1 : 0; }
    void operator()(const std::int16_t& v) {
        put16(p, std::uint16_t(v));
        p += 2;
    }
    void operator()(const std::int32_t& v) {
        put32(p, std::uint32_t(v));
        p += 4;
    }
    void operator()(const std::uint64_t& v) {
        put64(p, v);
        p += 8;
    }
    void operator()(const AIFreezeState& v) { (*this)(std::int32_t(v)); }
    void operator()(const Vec& v) {
        (*this)(v.x);
        (*this)(v.y);
        (*this)(v.z);
    }
    template <std::size_t N>
    void operator()(const double (&a)[N]) {
        for (const double& v : a)
            (*this)(v);
    }
    template <std::size_t N, std::size_t M>
    void operator()(const double (&a)[N][M]) {
        for (const auto& row : a)
            (*this)(row);
    }
};

// Walks a snapshot's fields without storing them: refuses one that ends
// before its fields do, a flag byte that is neither 0 nor 1 (a bool holding
// anything else is no value C++ can have), and the two states no model can
// be in, which the library's own checks assume: a strut top that is not the
// wheel point raised by the stroke, an attitude quaternion not of unit length.
// Both only where the numbers are finite: a model built from a record with a
// NaN in its gear, or whose flight went to NaN, is saved and restored as it is.
struct Checker {
    const std::uint8_t* p;
    const std::uint8_t* end;
    double recent[8] = {};  // the doubles read since the last mark
    int count = 0;
    void take(std::size_t n) {
        if (std::size_t(end - p) < n)
            throw StateError("snapshot is corrupted: its parts do not fit its length");
        p += n;
    }
    void mark() { count = 0; }
    void expectStrutTop() {  // pos_l, strutTop_l, strutLength since the mark
        const double* v = recent;
        const bool finite = std::isfinite(v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6]);
        if (finite && !(v[3] == v[0] && v[4] == v[1] + v[6] && v[5] == v[2]))
            throw StateError("snapshot is corrupted: a strut top is not the wheel point raised by the stroke");
    }
    void expectUnitAttitude() {  // w, x, y, z since the mark
        const double* q = recent;
        const double n2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        if (std::isfinite(n2) && !(std::fabs(n2 - 1.0) < 1e-12))
            throw StateError("snapshot is corrupted: the attitude quaternion is not of unit length");
    }
    void operator()(const double&) {
        take(8);
        if (count < 8) {
            const std::uint64_t b = get64(p - 8);
            std::memcpy(&recent[count++], &b, sizeof b);
        }
    }
    void operator()(const float&) { take(4); }
    void operator()(const bool&) {
        take(1);
        if (p[-1] > 1)
            throw StateError("snapshot is corrupted: a flag is neither 0 nor 1");
    }
    void operator()(const std::int16_t&) { take(2); }
    void operator()(const std::int32_t&) { take(4); }
    void operator()(const std::uint64_t&) { take(8); }
    void operator()(const AIFreezeState&) { take(4); }
    void operator()(const Vec& v) {
        (*this)(v.x);
        (*this)(v.y);
        (*this)(v.z);
    }
    template <std::size_t N>
    void operator()(const double (&)[N]) {
        take(8 * N);
    }
    template <std::size_t N, std::size_t M>
    void operator()(const double (&)[N][M]) {
        take(8 * N * M);
    }
};

// Reads the fields of a snapshot the checker has passed into the model.
struct Reader {
    const std::uint8_t* p;
    void mark() {}
    void expectStrutTop() {}
    void expectUnitAttitude() {}
    void operator()(double& v) {
        const std::uint64_t b = get64(p);
        std::memcpy(&v, &b, sizeof v);
        p += 8;
    }
    void operator()(float& v) {
        const std::uint32_t b = get32(p);
        std::memcpy(&v, &b, sizeof v);
        p += 4;
    }
    void operator()(bool& v) { v = *p++ != 0; }
    void operator()(std::int16_t& v) {
        v = std::int16_t(get16(p));
        p += 2;
    }
    void operator()(std::int32_t& v) {
        v = std::int32_t(get32(p));
        p += 4;
    }
    void operator()(std::uint64_t& v) {
        v = get64(p);
        p += 8;
    }
    void operator()(AIFreezeState& v) {
        std::int32_t i;
        (*this)(i);
        v = AIFreezeState(i);
    }
    void operator()(Vec& v) {
        (*this)(v.x);
        (*this)(v.y);
        (*this)(v.z);
    }
    template <std::size_t N>
    void operator()(double (&a)[N]) {
        for (double& v : a)
            (*this)(v);
    }
    template <std::size_t N, std::size_t M>
    void operator()(double (&a)[N][M]) {
        for (auto& row : a)
            (*this)(row);
    }
};

// What a snapshot's record says the model is made of.
struct Shape {
    std::uint16_t kind = kKindAerodyne;
    bool secondSupportLeg = false;
    bool tailSkid = false;
    std::uint32_t engines = 0;
    std::uint32_t blades = 0;

    bool operator==(const Shape& o) const {
        return kind == o.kind && secondSupportLeg == o.secondSupportLeg && tailSkid == o.tailSkid &&
               engines == o.engines && blades == o.blades;
    }
    std::size_t bytes() const { return kind == kKindHelicopter ? 9 : 1; }
};

// The variable parts a pass walks: the model's own when saving and reading,
// stand-ins of the right type when checking. Post is AIGearPost or const
// AIGearPost, and so on.
template <class Post, class Engine, class Blade>
struct Parts {
    Post* secondSupportLeg;  // null: none
    Post* tailSkid;          // null: none
    Engine* const* engines;
    std::uint32_t engineCount;
    Blade* blades;
    std::uint32_t bladeCount;
};

using ConstParts = Parts<const AIGearPost, const AITurboshaft, const double>;
using ModelParts = Parts<AIGearPost, AITurboshaft, double>;

}  // namespace

// ---------------------------------------------------------------- field lists

namespace detail {

struct Kernel::State {
    template <class Io, class O>
    static void scheduler(Io& io, O& o) {
        io(o.step);
        io(o.accumulator);
    }

    template <class Io, class P>
    static void postRecord(Io& io, P& p) {
        io.mark();
        io(p.pos_l);
        io(p.strutTop_l);
        io(p.strutLength);
        io.expectStrutTop();
        io(p.springPreload);
        io(p.springStiffness);
        io(p.springExponent);
        io(p.damping);
        io(p.wheelRadius);
        io(p.yawLim);
        io(p.selfAttitude);
    }

    template <class Io, class P>
    static void postState(Io& io, P& p) {
        io(p.force_l);
        io(p.strutCompression);
        io(p.wheelSpeed);
        io(p.wheelPhase);
        io(p.contactFlag);
        io(p.staticHold);
        io(p.holdOffsetX);
        io(p.holdOffsetZ);
        io(p.relativeYaw);
        io(p.reverseTravel);
        io(p.randomizer.state_);
        io(p.wheelBrake);
        io(p.wheelIntegrity);
        io(p.surfaceHeight);
        io(p.surfaceNormal_w);
        io(p.surfaceVelocity_w);
        io(p.normalForce);
        io(p.steeringCmd);
    }

    // The attitude's matrices and the inverse inertia are worked out from
    // the quaternion and the moments of inertia (bodyCaches), not saved.
    template <class Io, class B>
    static void body(Io& io, B& b) {
        scheduler(io, b);
        io(b.position_w);
        io(b.velocity_w);
        io(b.rotateSpeed_w);
        io(b.mass);
        io(b.massCenter_l);
        io.mark();
        io(b.qw_);
        io(b.qx_);
        io(b.qy_);
        io(b.qz_);
        io.expectUnitAttitude();
        io(b.momentOfInertia_);
        io(b.forceSum_w_);
        io(b.momentSum_l_);
        io(b.acceleration_l_);
        io(b.lastForce_w_);
        io(b.lastMoment_l_);
        io(b.acceleration_w_);
        io(b.accelerationInBody_);
    }

    static void bodyCaches(DynamicBody& b) {
        b.updateOrientationCache();
        b.updateInertiaCache();
    }

    template <class Io, class A>
    static void airframeRecord(Io& io, A& a) {
        io(a.dragCoef0);
        io(a.dragCoef90);
        io(a.dragArea);
        io(a.tailPos_l);
        io(a.hStabLiftFactor);
        io(a.vStabSideFactor);
        io(a.hStabArea);
        io(a.vStabArea);
        io(a.forePos_l);
    }

    template <class Io, class A>
    static void airframeState(Io& io, A& a) {
        scheduler(io, a);
        io(a.force_l);
        io(a.moment_l);
        io(a.wind_l);
        io(a.surfacePoint_w);
        io(a.surfaceNormal_w);
        io(a.tailBroken);
    }

    template <class Io, class R>
    static void rotorRecord(Io& io, R& r) {
        io(r.bladesNum);
        io(r.diam);
        io(r.omegaNom);
        io(r.omegaSign);
        io(r.rotorInertia);
        io(r.engineInertia);
        io(r.bladeChord);
        io(r.thrustFactor);
        io(r.tandem);
    }

    template <class Io, class R>
    static void rotorState(Io& io, R& r) {
        scheduler(io, r);
        io(r.pitch);
        io(r.shaftPower);
        io(r.enginesEngaged);
        io(r.brake);
        io(r.destroyed);
        io(r.fixed);
        io(r.heightAboveGround);
        io(r.thrust);
        io(r.flowVelocity);
        io(r.omega);
        io(r.airSpeed);
        io(r.wind_l);
        io(r.cosInflow);
        io(r.sinInflow);
        io(r.airDensity);
        io(r.torque);
        io(r.bracketHint_);
    }

    template <class Io, class E>
    static void engineRecord(Io& io, E& e) {
        io(e.powerLimit);
        io(e.powerTable);
        io(e.fuelCoef);
        io(e.rpmCoef);
        io(e.rpmPowerDivisor);
    }

    template <class Io, class E>
    static void engineState(Io& io, E& e) {
        scheduler(io, e);
        io(e.throttle);
        io(e.rotorDroop);
        io(e.mode);
        io(e.failed);
        io(e.power);
        io(e.relativeRPM);
        io(e.fuelFlow);
        io(e.running);
        io(e.tableTemperature);
        io(e.powerCoef);
        io(e.powerSlope);
    }

    // The model's record and state after the shape. M is AIAerodyneFM (or
    // const), H AIHelicopterFM (or const) or null for a plain aerodyne.
    template <class Io, class M, class H, class Pa>
    static void model(Io& io, M& m, H* h, const Pa& parts) {
        // Record: gear and hull, then the helicopter's parts.
        io(m.hullReach_);
        io(m.hullX_);
        io(m.hullZ_);
        io(m.hullYlo_);
        io(m.hullYhi_);
        postRecord(io, *m.mainPost1);
        postRecord(io, *m.mainPost2);
        postRecord(io, *m.supportPost);
        if (parts.secondSupportLeg)
            postRecord(io, *parts.secondSupportLeg);
        if (h) {
            io(h->rotorScheme);
            io(h->rotorPos_l);
            io(h->APU_RPM_Delay);
            if (parts.tailSkid)
                postRecord(io, *parts.tailSkid);
            airframeRecord(io, *h->airplane);
            rotorRecord(io, *h->rotor);
            for (std::uint32_t i = 0; i < parts.engineCount; ++i)
                engineRecord(io, *parts.engines[i]);
        }

        // State: the aerodyne, its body and its legs, then the helicopter.
        scheduler(io, m);
        io(m.commonAoA);
        io(m.commonAoS);
        io(m.commonAoAValid);
        io(m.commonAoSValid);
        io(m.fuel);
        io(m.appliedFuel);
        io(m.stickXCmd);
        io(m.stickZCmd);
        io(m.rudderCmd);
        io(m.throttleCmd);
        io(m.stickXPos);
        io(m.stickZPos);
        io(m.rudderPos);
        io(m.throttlePos);
        io(m.freeze);
        io(m.hullGate_);
        io(m.hullRise_);
        body(io, *m.body);
        postState(io, *m.mainPost1);
        postState(io, *m.mainPost2);
        postState(io, *m.supportPost);
        if (parts.secondSupportLeg)
            postState(io, *parts.secondSupportLeg);
        if (h) {
            io(h->rotorPhase);
            io(h->apuOn);
            io(h->apuRelativeRPM);
            io(h->startTime);
            io(h->pedalFade);
            io(h->rotorIF);
            io(h->tailLost);
            for (std::uint32_t i = 0; i < parts.bladeCount; ++i)
                io(parts.blades[i]);
            if (parts.tailSkid)
                postState(io, *parts.tailSkid);
            airframeState(io, *h->airplane);
            rotorState(io, *h->rotor);
            for (std::uint32_t i = 0; i < parts.engineCount; ++i)
                engineState(io, *parts.engines[i]);
        }
    }

    static Shape shapeOf(const AIAerodyneFM& m, const AIHelicopterFM* h) {
        Shape s;
        s.kind = h ? kKindHelicopter : kKindAerodyne;
        s.secondSupportLeg = m.supportPost2 != nullptr;
        if (h) {
            s.tailSkid = h->tailGearPost != nullptr;
            s.engines = h->enginesNum;
            s.blades = std::uint32_t(h->bladeIFCount);
        }
        return s;
    }

    static ConstParts partsOf(const AIAerodyneFM& m, const AIHelicopterFM* h) {
        ConstParts p{m.supportPost2, nullptr, nullptr, 0, nullptr, 0};
        if (h) {
            p.tailSkid = h->tailGearPost;
            p.engines = h->engines;
            p.engineCount = h->enginesNum;
            p.blades = h->bladeIF;
            p.bladeCount = std::uint32_t(h->bladeIFCount);
        }
        return p;
    }

    static ModelParts partsOf(AIAerodyneFM& m, AIHelicopterFM* h) {
        ModelParts p{m.supportPost2, nullptr, nullptr, 0, nullptr, 0};
        if (h) {
            p.tailSkid = h->tailGearPost;
            p.engines = h->engines;
            p.engineCount = h->enginesNum;
            p.blades = h->bladeIF;
            p.bladeCount = std::uint32_t(h->bladeIFCount);
        }
        return p;
    }

    // Parts a snapshot needs that the model lacks, made before anything in
    // the model changes (a failed allocation leaves it as it was).
    struct Pending {
        std::unique_ptr<AIGearPost> secondSupportLeg;
        std::unique_ptr<AIGearPost> tailSkid;
        bool enginesChange = false;
        std::unique_ptr<AITurboshaft*[]> engines;                      // the new engine array
        std::unique_ptr<std::unique_ptr<AITurboshaft>[]> addedEngines;  // engines beyond the model's count
        bool bladesChange = false;
        std::unique_ptr<double[]> blades;
    };

    static void prepare(AIAerodyneFM& m, AIHelicopterFM* h, const Shape& s, Pending& n) {
        auto newPost = [&m] {
            std::unique_ptr<AIGearPost> p(new AIGearPost(m.body));
            p->setAtmosphere(m.getAtmosphere());
            return p;
        };
        if (s.secondSupportLeg && !m.supportPost2)
            n.secondSupportLeg = newPost();
        if (!h)
            return;
        if (s.tailSkid && !h->tailGearPost)
            n.tailSkid = newPost();
        if (s.engines != h->enginesNum) {
            n.enginesChange = true;
            n.engines.reset(new AITurboshaft*[s.engines]());
            if (s.engines > h->enginesNum) {
                const std::uint32_t added = s.engines - h->enginesNum;
                n.addedEngines.reset(new std::unique_ptr<AITurboshaft>[added]);
                for (std::uint32_t i = 0; i < added; ++i) {
                    n.addedEngines[i].reset(new AITurboshaft(h->body));
                    n.addedEngines[i]->atmosphere = h->getAtmosphere();
                }
            }
        }
        if (s.blades != std::uint32_t(h->bladeIFCount)) {
            n.bladesChange = true;
            n.blades.reset(new double[s.blades]);
        }
    }

    // Gives the model the parts of the snapshot's shape: what prepare made,
    // and nothing where the snapshot has none. Fails in nothing.
    static void install(AIAerodyneFM& m, AIHelicopterFM* h, const Shape& s, Pending& n) noexcept {
        if (n.secondSupportLeg) {
            m.supportPost2 = n.secondSupportLeg.release();
        } else if (!s.secondSupportLeg && m.supportPost2) {
            delete m.supportPost2;
            m.supportPost2 = nullptr;
        }
        if (!h)
            return;
        if (n.tailSkid) {
            h->tailGearPost = n.tailSkid.release();
        } else if (!s.tailSkid && h->tailGearPost) {
            delete h->tailGearPost;
            h->tailGearPost = nullptr;
        }
        if (n.enginesChange) {
            AITurboshaft** e = n.engines.release();
            const std::uint32_t old = h->enginesNum;
            for (std::uint32_t i = 0; i < s.engines; ++i)
                e[i] = i < old ? h->engines[i] : n.addedEngines[i - old].release();
            for (std::uint32_t i = s.engines; i < old; ++i)
                delete h->engines[i];
            delete[] h->engines;
            h->engines = e;
            h->enginesNum = s.engines;
        }
        if (n.bladesChange) {
            delete[] h->bladeIF;
            h->bladeIF = n.blades.release();
            h->bladeIFCount = int(s.blades);
        }
    }

    static void finish(AIAerodyneFM& m) { bodyCaches(*m.body); }
};

}  // namespace detail

namespace {

using StateAccess = detail::Kernel::State;

// ---------------------------------------------------------------- one model

struct Header {
    std::uint16_t version;
    std::uint16_t kind;
};

// Checks what every snapshot begins and ends with, of the whole of
// [data, data + size): the magic, the length, the checksum (unless the caller
// has checked a checksum around it) and the version.
Header checkEnvelope(const std::uint8_t* data, std::size_t size, bool checksum) {
    if (!data || size == 0)
        throw StateError("snapshot is empty");
    if (size < kHeaderBytes + kCrcBytes)
        throw StateError("snapshot is too short to be one (" + std::to_string(size) + " bytes)");
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0)
        throw StateError("not a Tobrin snapshot (wrong magic)");
    const std::uint64_t said = get64(data + 8);
    if (said > size)
        throw StateError("snapshot is cut short: " + std::to_string(size) + " of its " + std::to_string(said) +
                         " bytes");
    if (said < size)
        throw StateError("snapshot has " + std::to_string(size - said) + " bytes after its end");
    if (checksum && crc32(data, size - kCrcBytes) != get32(data + size - kCrcBytes))
        throw StateError("snapshot is corrupted (checksum mismatch)");
    Header h{get16(data + 4), get16(data + 6)};
    if (h.version > kFormatVersion)
        throw StateError("snapshot format version " + std::to_string(h.version) +
                         " is newer than this library reads (up to " + std::to_string(kFormatVersion) + ")");
    if (h.version == 0)
        throw StateError("snapshot format version 0 does not exist");
    return h;
}

void writeHeader(std::uint8_t* p, std::uint16_t kind, std::uint64_t total) {
    std::memcpy(p, kMagic, sizeof kMagic);
    put16(p + 4, kFormatVersion);
    put16(p + 6, kind);
    put64(p + 8, total);
}

void writeShape(std::uint8_t* p, const Shape& s) {
    p[0] = std::uint8_t((s.secondSupportLeg ? kSecondSupportLeg : 0) | (s.tailSkid ? kTailSkid : 0));
    if (s.kind == kKindHelicopter) {
        put32(p + 1, s.engines);
        put32(p + 5, s.blades);
    }
}

// A model is a helicopter by its dynamic type; the fleets know theirs.
const AIHelicopterFM* helicopterOf(const AIAerodyneFM& m) { return dynamic_cast<const AIHelicopterFM*>(&m); }
AIHelicopterFM* helicopterOf(AIAerodyneFM& m) { return dynamic_cast<AIHelicopterFM*>(&m); }
AIHelicopterFM* fleetHelicopter(AIHelicopterFM& m) { return &m; }
AIHelicopterFM* fleetHelicopter(AIAerodyneFM&) { return nullptr; }

std::size_t modelBytes(const AIAerodyneFM& m, const AIHelicopterFM* h, const Shape& s) {
    Counter c;
    StateAccess::model(c, m, h, StateAccess::partsOf(m, h));
    return kHeaderBytes + s.bytes() + c.n + kCrcBytes;
}

// Stand-ins for the variable parts while a snapshot is checked: never read,
// never written, only there for the field lists to name.
struct StandIns {
    DynamicBody body{0.006};
    AIGearPost post{&body};
    AITurboshaft engine{&body};
    const AITurboshaft* engines[AIHelicopterFM::kMaxEngines];
    double blades[AIHelicopterFM::kMaxBlades] = {};
    StandIns() {
        for (auto& e : engines)
            e = &engine;
    }
};

const StandIns& standIns() {
    static const StandIns s;
    return s;
}

// The parts a snapshot of that kind names (its header checked).
Shape readShape(const std::uint8_t* data, std::uint16_t kind) {
    const std::uint8_t* p = data + kHeaderBytes;
    Shape s;
    s.kind = kind;
    s.secondSupportLeg = (p[0] & kSecondSupportLeg) != 0;
    if (kind == kKindHelicopter) {
        s.tailSkid = (p[0] & kTailSkid) != 0;
        s.engines = get32(p + 1);
        s.blades = get32(p + 5);
    }
    return s;
}

// The whole check of a model's snapshot at [data, data + size) against the
// model it is to go into; returns its shape. Changes nothing.
Shape checkModel(const AIAerodyneFM& m, const AIHelicopterFM* h, const std::uint8_t* data, std::size_t size,
                 bool checksum) {
    const Header head = checkEnvelope(data, size, checksum);
    const std::uint16_t want = h ? kKindHelicopter : kKindAerodyne;
    if (head.kind != want)
        throw StateError(std::string("snapshot of ") + kindName(head.kind) + " cannot be restored into " +
                         kindName(want));
    const std::uint8_t* p = data + kHeaderBytes;
    const std::uint8_t* end = data + size - kCrcBytes;
    if (std::size_t(end - p) < (h ? 9u : 1u))
        throw StateError("snapshot is corrupted: its parts do not fit its length");
    const Shape s = readShape(data, want);
    if (p[0] & ~std::uint8_t(h ? kSecondSupportLeg | kTailSkid : kSecondSupportLeg))
        throw StateError("snapshot is corrupted: unknown parts");
    if (h) {
        if (s.engines > AIHelicopterFM::kMaxEngines)
            throw StateError("snapshot asks for " + std::to_string(s.engines) + " engines, more than " +
                             std::to_string(AIHelicopterFM::kMaxEngines));
        if (s.blades > std::uint32_t(AIHelicopterFM::kMaxBlades))
            throw StateError("snapshot asks for " + std::to_string(s.blades) + " blades, more than " +
                             std::to_string(AIHelicopterFM::kMaxBlades));
    }
    p += s.bytes();

    const StandIns& in = standIns();
    const ConstParts parts{s.secondSupportLeg ? &in.post : nullptr, s.tailSkid ? &in.post : nullptr, in.engines,
                           s.engines, in.blades, s.blades};
    Checker c{p, end};
    StateAccess::model(c, m, h, parts);
    if (c.p != end)
        throw StateError("snapshot is corrupted: its parts do not fill its length");
    return s;
}

// Reads a checked snapshot into the model, given the parts it needs. Fails in nothing.
void commitModel(AIAerodyneFM& m, AIHelicopterFM* h, const std::uint8_t* data, const Shape& s,
                 StateAccess::Pending& pending) noexcept {
    StateAccess::install(m, h, s, pending);
    Reader r{data + kHeaderBytes + s.bytes()};
    StateAccess::model(r, m, h, StateAccess::partsOf(m, h));
    StateAccess::finish(m);
}

bool needsParts(const AIAerodyneFM& m, const AIHelicopterFM* h, const Shape& s) {
    return !(StateAccess::shapeOf(m, h) == s);
}

}  // namespace

std::size_t saveState(const AIAerodyneFM& model, std::uint8_t* buffer, std::size_t capacity) {
    const AIHelicopterFM* h = helicopterOf(model);
    const Shape s = StateAccess::shapeOf(model, h);
    const std::size_t total = modelBytes(model, h, s);
    if (!buffer || capacity < total)
        return total;
    writeHeader(buffer, s.kind, total);
    writeShape(buffer + kHeaderBytes, s);
    Writer w{buffer + kHeaderBytes + s.bytes()};
    StateAccess::model(w, model, h, StateAccess::partsOf(model, h));
    put32(buffer + total - kCrcBytes, crc32(buffer, total - kCrcBytes));
    return total;
}

std::vector<std::uint8_t> saveState(const AIAerodyneFM& model) {
    std::vector<std::uint8_t> out(saveState(model, nullptr, 0));
    saveState(model, out.data(), out.size());
    return out;
}

void restoreState(AIAerodyneFM& model, const std::uint8_t* data, std::size_t size) {
    AIHelicopterFM* h = helicopterOf(model);
    const Shape s = checkModel(model, h, data, size, true);
    StateAccess::Pending pending;
    if (needsParts(model, h, s))
        StateAccess::prepare(model, h, s, pending);
    commitModel(model, h, data, s, pending);
}

// ---------------------------------------------------------------- fleets

namespace {

template <class Model>
constexpr std::uint16_t fleetKind() {
    return std::is_same<Model, AIHelicopterFM>::value ? kKindHelicopterFleet : kKindAerodyneFleet;
}

// A fleet's snapshot: the header, the number of aircraft, each aircraft's
// own snapshot in turn, the checksum over it all.
constexpr std::size_t kFleetCountBytes = 8;

}  // namespace

template <class Model>
std::size_t ModelFleet<Model>::saveState(std::uint8_t* buffer, std::size_t capacity) const {
    const Busy busy(*this);
    std::size_t total = kHeaderBytes + kFleetCountBytes + kCrcBytes;
    for (const Model& m : models_)
        total += Tobrin::saveState(m, nullptr, 0);
    if (!buffer || capacity < total)
        return total;
    writeHeader(buffer, fleetKind<Model>(), total);
    put64(buffer + kHeaderBytes, models_.size());
    std::uint8_t* p = buffer + kHeaderBytes + kFleetCountBytes;
    for (const Model& m : models_)
        p += Tobrin::saveState(m, p, std::size_t(buffer + total - p));
    put32(buffer + total - kCrcBytes, crc32(buffer, total - kCrcBytes));
    return total;
}

template <class Model>
std::vector<std::uint8_t> ModelFleet<Model>::saveState() const {
    std::vector<std::uint8_t> out(saveState(nullptr, 0));
    saveState(out.data(), out.size());
    return out;
}

template <class Model>
void ModelFleet<Model>::restoreState(const std::uint8_t* data, std::size_t size) {
    const Busy busy(*this);
    const Header head = checkEnvelope(data, size, true);
    if (head.kind != fleetKind<Model>())
        throw StateError(std::string("snapshot of ") + kindName(head.kind) + " cannot be restored into " +
                         kindName(fleetKind<Model>()));
    if (size < kHeaderBytes + kFleetCountBytes + kCrcBytes)
        throw StateError("snapshot is corrupted: its parts do not fit its length");
    const std::uint64_t count = get64(data + kHeaderBytes);
    if (count != models_.size())
        throw StateError("snapshot of a fleet of " + std::to_string(count) + " cannot be restored into a fleet of " +
                         std::to_string(models_.size()));
    const std::uint8_t* const first = data + kHeaderBytes + kFleetCountBytes;
    const std::uint8_t* const end = data + size - kCrcBytes;

    // Every aircraft's snapshot is checked before any aircraft changes; the
    // fleet's checksum stands for theirs.
    const std::uint16_t kind = fleetKind<Model>() == kKindHelicopterFleet ? kKindHelicopter : kKindAerodyne;
    bool partsChange = false;
    const std::uint8_t* p = first;
    for (Model& m : models_) {
        if (end - p < std::ptrdiff_t(kHeaderBytes))
            throw StateError("snapshot is corrupted: its parts do not fit its length");
        const std::uint64_t n = get64(p + 8);
        if (n > std::uint64_t(end - p))
            throw StateError("snapshot is corrupted: its parts do not fit its length");
        const Shape s = checkModel(m, fleetHelicopter(m), p, std::size_t(n), false);
        partsChange = partsChange || needsParts(m, fleetHelicopter(m), s);
        p += n;
    }
    if (p != end)
        throw StateError("snapshot is corrupted: its parts do not fill its length");

    // Parts to rebuild are all made before the first aircraft changes.
    std::unique_ptr<StateAccess::Pending[]> pending;
    if (partsChange) {
        pending.reset(new StateAccess::Pending[models_.size()]);
        p = first;
        for (std::size_t i = 0; i < models_.size(); ++i) {
            Model& m = models_[i];
            const std::size_t n = std::size_t(get64(p + 8));
            const Shape s = readShape(p, kind);
            if (needsParts(m, fleetHelicopter(m), s))
                StateAccess::prepare(m, fleetHelicopter(m), s, pending[i]);
            p += n;
        }
    }

    p = first;
    for (std::size_t i = 0; i < models_.size(); ++i) {
        Model& m = models_[i];
        const std::size_t n = std::size_t(get64(p + 8));
        StateAccess::Pending none;
        commitModel(m, fleetHelicopter(m), p, readShape(p, kind), pending ? pending[i] : none);
        p += n;
    }
}

template std::vector<std::uint8_t> ModelFleet<AIAerodyneFM>::saveState() const;
template std::vector<std::uint8_t> ModelFleet<AIHelicopterFM>::saveState() const;
template std::size_t ModelFleet<AIAerodyneFM>::saveState(std::uint8_t*, std::size_t) const;
template std::size_t ModelFleet<AIHelicopterFM>::saveState(std::uint8_t*, std::size_t) const;
template void ModelFleet<AIAerodyneFM>::restoreState(const std::uint8_t*, std::size_t);
template void ModelFleet<AIHelicopterFM>::restoreState(const std::uint8_t*, std::size_t);

}  // namespace Tobrin
}  // namespace Karvex
