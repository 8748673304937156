// libFuzzer harness: turns its input into a sequence of public calls on the
// flight models and on the parts a host can build on a body of its own, and
// fails on a crash, a sanitizer report, a leak, a hang (libFuzzer's -timeout),
// an exception other than the one the library may throw, an allocation in a
// per-frame call, and a non-finite state of a model whose inputs were all
// sound or refused.
//
// Input layout: byte 0 selects the mode (bit 0: sane) and the atmosphere
// (bit 1: the harness's own, whose values the input sets); then a sequence of
// operations, each an opcode byte followed by its operands. A value is read
// from the input as "a quantity whose sensible range is [lo, hi]": in sane mode
// it lies in that range, in wild mode it may also be NaN, infinite, huge, tiny,
// negative or any bit pattern.
//
// The finite-state invariant holds in both modes. What a setter, a placement
// or setSurfaceProp is given the library refuses (a NaN, an infinity) or
// limits, so such values never exempt a model. Records, atmospheres and the
// members of host-built parts are taken as they come: a value there that is
// not finite or lies outside its physically meaningful range (as this harness
// states it, much wider than the sane one for the fields that matter) marks
// the model, atmosphere or parts unsound, and only sound ones are checked.
//
// Whatever the mode, the harness bounds its own work: a total of simulated
// time per input (a frame longer than the library's 60 s cut counts as 60 s),
// a few warm-ups per input, and counts up to just past the library's bounds.
#include <Tobrin/Tobrin.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "support/AllocationCounter.h"

using namespace Karvex;
using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;

// Every per-frame call is measured with the counting operator new of
// support/AllocationCounter.cpp; one allocation in it is a failure.

namespace {

#define FUZZ_CHECK(cond, what)                                                     \
    do {                                                                           \
        if (!(cond)) {                                                             \
            std::fprintf(stderr, "tobrin_fuzz: %s (%s:%d)\n", what, __FILE__, __LINE__); \
            __builtin_trap();                                                      \
        }                                                                          \
    } while (0)

volatile double gSink;  // keeps the getters' results alive
bool gTrace = false;    // TOBRIN_FUZZ_TRACE set: one line per operation on stderr

// ---------------------------------------------------------------- input

const double kSpecials[] = {0.0,
                            -0.0,
                            std::nan(""),
                            -std::nan(""),
                            HUGE_VAL,
                            -HUGE_VAL,
                            DBL_MAX,
                            -DBL_MAX,
                            DBL_MIN,
                            -DBL_MIN,
                            std::numeric_limits<double>::denorm_min(),
                            1e-300,
                            1e300,
                            -1e300,
                            1.0,
                            -1.0,
                            0.5,
                            1e6,
                            -1e6,
                            99999.9,
                            0.51,
                            0.999,
                            15.0,
                            6.283185307179586};
const int kSpecialInts[] = {0, 1, -1, 2, 3, 5, 6, 7, INT_MIN, INT_MAX, 11, 12, 55, 63, 64, 71, 74, 81, 83, 84, 85, 86};

class Input {
public:
    Input(const std::uint8_t* d, std::size_t n) : p_(d), end_(d + n) {}
    bool sane = false;
    // A record, atmosphere or part value outside its meaningful range was read.
    bool taint = false;

    bool empty() const { return p_ >= end_; }
    std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    std::uint16_t u16() {
        const unsigned lo = byte();
        return std::uint16_t(lo | (unsigned(byte()) << 8));
    }
    std::uint64_t u64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= std::uint64_t(byte()) << (8 * i);
        return v;
    }
    bool flag() { return byte() & 1; }

    // A fraction in [0, 1] that reaches both ends often.
    double unit() {
        const std::uint16_t v = u16();
        if (v < 2048) return 0.0;
        if (v > 63487) return 1.0;
        return (v - 2048) / 61439.0;
    }
    double inRange(double lo, double hi) { return lo + (hi - lo) * unit(); }

    // Reads of values the library takes as they come (parts' members, a
    // host body's state): outside [lo, hi] they are unsound.
    bool strict = false;

    // A quantity whose sensible range is [lo, hi].
    double num(double lo, double hi) {
        const double v = draw(lo, hi);
        if (strict && !(v >= lo && v <= hi)) taint = true;
        return v;
    }
    double draw(double lo, double hi) {
        if (sane) return inRange(lo, hi);
        switch (byte() & 7) {
            case 4: return kSpecials[byte() % (sizeof kSpecials / sizeof kSpecials[0])];
            case 5: {
                const std::uint64_t b = u64();
                double d;
                std::memcpy(&d, &b, sizeof d);
                return d;
            }
            case 6: return inRange(lo, hi) * std::ldexp(1.0, int(byte() % 128) - 64);
            case 7: return -inRange(lo, hi);
            default: return inRange(lo, hi);
        }
    }
    float numf(double lo, double hi) { return float(num(lo, hi)); }
    // A value that the library takes as it comes: drawn as num(lo, hi), and
    // unsound unless finite and within [mlo, mhi].
    double field(double lo, double hi, double mlo, double mhi) {
        const double v = draw(lo, hi);
        if (!(v >= mlo && v <= mhi)) taint = true;
        return v;
    }
    double field(double lo, double hi) { return field(lo, hi, lo, hi); }
    // Log-uniform over [lo, hi] (both > 0), for values whose meaningful range
    // spans decades.
    double decades(double lo, double hi) { return lo * std::pow(hi / lo, unit()); }
    Vec vec(double lo, double hi) {
        const double x = num(lo, hi);
        const double y = num(lo, hi);
        return Vec(x, y, num(lo, hi));
    }
    // An integer whose sensible range is [lo, hi].
    int integer(int lo, int hi) {
        if (sane) return lo + int(u16() % unsigned(hi - lo + 1));
        switch (byte() & 3) {
            case 2: return kSpecialInts[byte() % (sizeof kSpecialInts / sizeof kSpecialInts[0])];
            case 3: return int(std::uint32_t(u16()) | (std::uint32_t(u16()) << 16));
            default: return lo + int(u16() % unsigned(hi - lo + 1));
        }
    }
    // A count that sizes an allocation: bounded in every mode.
    int count(int lo, int hi) { return lo + int(byte() % unsigned(hi - lo + 1)); }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

// A perturbation of a default: within 10 % (and abs) of it when sane; in
// wild mode anything, sound only within that band.
double around(Input& in, double def, double abs = 0.0) {
    const double rel = std::fabs(def) * 0.1 + abs;
    return in.field(def - rel, def + rel);
}
// A field whose meaningful range [lo, hi] is wide: half the time near its
// default as around() gives it, half the time anywhere in that range by
// decades (both modes), and in wild mode also anything else, unsound.
double wide(Input& in, double def, double lo, double hi) {
    if (in.flag()) return around(in, def);
    if (in.sane || in.flag()) return in.decades(lo, hi);
    return in.field(lo, hi, lo, hi);
}
Vec around(Input& in, const Vec& def, double abs) {
    const double x = around(in, def.x, abs);
    const double y = around(in, def.y, abs);
    return Vec(x, y, around(in, def.z, abs));
}

// ---------------------------------------------------------------- atmosphere

class FuzzAtmosphere : public Weather::IAtmosphere {
public:
    double pressure = 101325.0, temperature = 288.15, density = 1.225;
    Vec wind;
    int category = 0;

    void getAirTemperature(const Vec&, double* p, double* t) const override {
        *p = pressure;
        *t = temperature;
    }
    void getAirState(const Vec&, double* p, double* t, double* a, double* rho) const override {
        *p = pressure;
        *t = temperature;
        *a = 340.0;
        *rho = density;
    }
    Vec getWindVelocity(const Vec&, double) const override { return wind; }
    int getSurfaceCategory(Vec) const override { return category; }
};

FuzzAtmosphere gAtmosphere;
bool gAtmosphereSound = true;  // gAtmosphere's values are all finite and meaningful

// Counts drawn around the library's bounds (100 blades, 64 engines): the
// largest it takes, the first it refuses, a huge one, or a small one.
int bladeCount(Input& in) {
    switch (in.byte() & 7) {
        case 0: return 100;
        case 1: return in.sane ? 8 : 101;
        case 2: return in.sane ? in.count(1, 8) : 100000000;
        default: return in.sane ? in.count(1, 8) : in.count(-3, 40);
    }
}
std::uint32_t engineCount(Input& in) {
    switch (in.byte() & 7) {
        case 0: return 64;
        case 1: return in.sane ? 2 : 65;
        case 2: return in.sane ? 3 : 100000000;
        default: return std::uint32_t(in.count(0, in.sane ? 4 : 12));
    }
}
bool countsRefused(int blades, std::uint32_t engines) { return blades < 0 || blades > 100 || engines > 64; }

// ---------------------------------------------------------------- records

AIAerodyneInit aerodyneRecord(Input& in, double emptyMass = 10000.0, double maxMass = 15000.0) {
    AIAerodyneInit r;
    r.emptyMass = around(in, emptyMass);
    r.maxMass = around(in, maxMass);
    r.massCenterX = around(in, 0.0, 0.3);
    r.massCenterY = around(in, 0.0, 0.3);
    r.momentOfInertia = around(in, r.momentOfInertia, 0.0);
    if (in.flag()) {
        // A tail-wheel layout: main legs ahead of the mass centre, the support leg far behind it.
        r.mainGearPos_l = Vec(0.6, -1.81, -1.34);
        r.supportGearPos_l = Vec(-6.0, -1.3, 0.0);
    }
    r.mainGearPos_l = around(in, r.mainGearPos_l, 0.1);
    // Single support leg or a pair.
    r.supportGearPos_l = around(in, r.supportGearPos_l, 0.1);
    if (in.flag()) r.supportGearPos_l.z = in.field(-1.5, 1.5);
    r.mainStrutLength = around(in, r.mainStrutLength);
    r.supportStrutLength = around(in, r.supportStrutLength);
    r.gearType = in.integer(0, 2);
    return r;
}

AIHelicopterInit helicopterRecord(Input& in) {
    AIHelicopterInit r;
    static_cast<AIAerodyneInit&>(r) = aerodyneRecord(in, 7000.0, 12000.0);
    // Rotor.
    r.bladesNum = bladeCount(in);
    // Up to 100 blades are taken, and fly in a hover, but beyond 12 the
    // rotor's response to the body's motion diverges in fast flight: no
    // sound rotor has that many.
    if (r.bladesNum > 12) in.taint = true;
    r.diam = wide(in, r.diam, 7.0, 30.0);
    r.rpm = wide(in, r.rpm, 100.0, 1000.0);
    if (in.flag()) r.rpm = -r.rpm;
    r.rotorInertia = wide(in, r.rotorInertia, 0.01, 1e5);
    r.engineInertia = around(in, r.engineInertia);
    r.bladeChord = around(in, r.bladeChord);
    r.thrustFactor = around(in, r.thrustFactor);
    // Engines.
    for (double& v : r.powerLimit) v = around(in, v);
    for (auto& row : r.powerTable)
        for (double& v : row) v = around(in, v, 1.0);
    for (double& v : r.fuelCoef) v = around(in, v);
    for (double& v : r.rpmCoef) v = around(in, v);
    r.rpmPowerDivisor = around(in, r.rpmPowerDivisor);
    // Airframe.
    r.dragCoef0 = around(in, r.dragCoef0);
    r.dragCoef90 = around(in, r.dragCoef90);
    r.dragArea = around(in, r.dragArea);
    r.tailPos_l = around(in, r.tailPos_l, 0.3);
    r.hStabLiftFactor = around(in, r.hStabLiftFactor);
    r.vStabSideFactor = around(in, r.vStabSideFactor);
    r.hStabArea = around(in, r.hStabArea);
    r.vStabArea = around(in, r.vStabArea);
    // The helicopter's own.
    r.rotorScheme = in.integer(0, 2);
    r.rotorPosX = around(in, r.rotorPosX, 0.2);
    r.rotorPosY = around(in, r.rotorPosY);
    r.enginesNum = engineCount(in);
    // The library takes up to 64 engines; more than 8 of 1670 kW on a 7 t
    // airframe (35 times a real power-to-weight ratio) is not a sound aircraft.
    if (r.enginesNum > 8) in.taint = true;
    r.APU_RPM_Delay = in.field(0.0, 100.0, 0.0, 1e6);
    return r;
}

AIGearPostInit gearRecord(Input& in) {
    AIGearPostInit p;
    p.pos_l = in.vec(-5.0, 5.0);
    p.strutLength = in.num(0.05, 1.0);
    p.springPreload = in.num(0.0, 1e5);
    p.springStiffness = in.num(0.0, 1e9);
    p.springExponent = in.num(1.0, 5.0);
    p.damping = in.num(0.0, 1e5);
    p.wheelRadius = in.num(0.0, 1.0);
    return p;
}

AIRotorInit rotorRecord(Input& in) {
    AIRotorInit r;
    r.bladesNum = in.integer(1, 8);
    r.diam = wide(in, r.diam, 7.0, 30.0);
    r.rpm = wide(in, r.rpm, 100.0, 1000.0);
    if (in.flag()) r.rpm = -r.rpm;
    r.rotorInertia = wide(in, r.rotorInertia, 0.01, 1e5);
    r.engineInertia = around(in, r.engineInertia);
    r.bladeChord = around(in, r.bladeChord);
    r.thrustFactor = around(in, r.thrustFactor);
    return r;
}

AITurboshaftInit engineRecord(Input& in) {
    AITurboshaftInit r;
    for (double& v : r.powerLimit) v = around(in, v);
    for (auto& row : r.powerTable)
        for (double& v : row) v = around(in, v, 1.0);
    for (double& v : r.fuelCoef) v = around(in, v);
    for (double& v : r.rpmCoef) v = around(in, v);
    r.rpmPowerDivisor = around(in, r.rpmPowerDivisor);
    return r;
}

AIHAirplaneInit airframeRecord(Input& in) {
    AIHAirplaneInit r;
    r.dragCoef0 = around(in, r.dragCoef0);
    r.dragCoef90 = around(in, r.dragCoef90);
    r.dragArea = around(in, r.dragArea);
    r.tailPos_l = around(in, r.tailPos_l, 0.3);
    r.hStabLiftFactor = around(in, r.hStabLiftFactor);
    r.vStabSideFactor = around(in, r.vStabSideFactor);
    r.hStabArea = around(in, r.hStabArea);
    r.vStabArea = around(in, r.vStabArea);
    return r;
}

// A model's or a body's step length: sane ones, and in wild mode also zero,
// negative, NaN and infinite ones. Tiny positive steps are left out: a step of
// 1e-300 s asks for 1e300 steps per second, which is work, not a fault.
double stepLength(Input& in) {
    if (in.sane) return in.inRange(0.002, 0.05);
    switch (in.byte() & 7) {
        case 0: return 0.0;
        case 1: return -in.inRange(0.0, 1.0);
        case 2: return std::nan("");
        case 3: return HUGE_VAL;
        case 4: return -HUGE_VAL;
        default: return in.inRange(0.001, 1.0);
    }
}

Vec surfaceNormal(Input& in) {
    if (in.sane || in.flag()) {
        // A unit normal tilted by up to about 40 deg.
        const double tilt = in.inRange(0.0, 0.7), az = in.inRange(0.0, 6.283185307179586);
        return Vec(std::sin(tilt) * std::cos(az), std::cos(tilt), std::sin(tilt) * std::sin(az));
    }
    return in.vec(-1.0, 1.0);
}

// ---------------------------------------------------------------- checks

bool finite(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool bodyFinite(const DynamicBody& b) {
    return finite(b.position_w) && finite(b.velocity_w) && finite(b.rotateSpeed_w) && std::isfinite(b.mass);
}

// ---------------------------------------------------------------- the run

struct Model {
    std::unique_ptr<AIAerodyneFM> m;
    AIHelicopterFM* heli = nullptr;  // m as a helicopter, or null
    double payload = 0.0;            // kg added by setPayload since the last init (sane mode keeps it bounded)
    double emptyMass = 10000.0;      // kg, of its record
    // Every input it took was sound or refused, and so was every atmosphere
    // it flew in: its state must be finite.
    bool sound = true;
    // A gear step has run since the last init. init changes the strokes but
    // keeps the last step's compressions, so until the next gear step the
    // relative compression may lie outside [0, 1].
    bool gearStepped = true;
};

constexpr int kModels = 4;
constexpr int kParts = 2;
constexpr double kSimBudget = 80.0;  // s of simulated time per input, all objects together
constexpr double kFrameCut = 60.0;   // s: the library cuts a longer frame to this
constexpr int kWarmUpBudget = 6;     // air and hot starts of helicopters per input

class Run {
public:
    explicit Run(Input& in) : in_(in) {}

    void go() {
        const std::uint8_t mode = in_.byte();
        in_.sane = mode & 1;
        gAtmosphere = FuzzAtmosphere();
        gAtmosphereSound = true;
        for (auto& a : pool_) a.reset(new FuzzAtmosphere());
        if (mode & 2) sAtmosphere = &gAtmosphere;
        for (auto& b : bodies_) b.reset(new DynamicBody(stepLength(in_)));
        while (!in_.empty()) op();
    }

private:
    Input& in_;
    std::uint64_t building_ = 0;  // allocations of default models built inside the current call
    Model models_[kModels];
    std::unique_ptr<DynamicBody> bodies_[kParts];
    std::unique_ptr<AIGearPost> posts_[kParts];
    std::unique_ptr<AIRotor> rotors_[kParts];
    std::unique_ptr<AITurboshaft> engines_[kParts];
    std::unique_ptr<AIHAirplane> airframes_[kParts];
    double simulated_ = 0.0;
    int warmUps_ = 0;
    Model* touched_ = nullptr;  // the model the current operation works on
    bool partsSound_ = true;    // every input of the parts on the host's bodies was sound
    bool gThermoSound_ = true, gWindSound_ = true;

    // dt of one simulate call, or NaN when the budget is spent.
    double frame() { return charge(frameLength()); }

    // dt itself, or NaN when it does not fit the budget any more.
    double charge(double dt) {
        if (dt > 0.0 && dt < HUGE_VAL) {
            const double work = dt < kFrameCut ? dt : kFrameCut;
            if (simulated_ + work > kSimBudget) return std::nan("");
            simulated_ += work;
        }
        return dt;
    }

    double frameLength() {
        double dt;
        if (in_.sane) {
            switch (in_.byte() & 3) {
                case 0: dt = 1.0 / 60.0; break;
                case 1: dt = in_.inRange(0.0, 0.05); break;
                case 2: dt = in_.inRange(0.0, 2.0); break;
                default: dt = 0.006; break;
            }
        } else {
            switch (in_.byte() & 7) {
                case 0: dt = std::nan(""); break;
                case 1: dt = HUGE_VAL; break;
                case 2: dt = -HUGE_VAL; break;
                case 3: dt = -in_.inRange(0.0, 2.0); break;
                case 4: dt = std::numeric_limits<double>::denorm_min(); break;
                case 5: dt = 1.0 / 60.0; break;
                case 6: {
                    // A paused host handing in the paused time.
                    const double longFrames[] = {61.0, 1e3, 1e9, 1e14, DBL_MAX};
                    dt = longFrames[in_.byte() % 5];
                    break;
                }
                default: dt = in_.inRange(0.0, 2.0); break;
            }
        }
        return dt;
    }

    Model& model() {
        const int k = in_.byte() % kModels;
        if (gTrace) std::fprintf(stderr, "   slot %d\n", k);
        touched_ = &models_[k];
        return models_[k];
    }
    // The model, built with defaults if the slot is empty.
    Model& liveModel() {
        Model& s = model();
        if (!s.m) {
            // Building is not a per-frame call.
            const std::uint64_t before = TobrinTest::allocationCount();
            if (in_.flag()) {
                s.heli = new AIHelicopterFM();
                s.m.reset(s.heli);
            } else {
                s.m.reset(new AIAerodyneFM());
                s.heli = nullptr;
            }
            s.payload = 0.0;
            s.emptyMass = s.heli ? 7000.0 : 10000.0;
            s.sound = true;
            s.gearStepped = true;
            building_ += TobrinTest::allocationCount() - before;
        }
        return s;
    }

    void op() {
        const std::uint8_t code = in_.byte();
        if (gTrace) trace(code);
        bool mayAllocate = false;
        building_ = 0;
        touched_ = nullptr;
        in_.taint = false;
        const std::uint64_t before = TobrinTest::allocationCount();
        if (code < 128) {
            modelOp(code % 32, mayAllocate);
            if (in_.taint && touched_) touched_->sound = false;
        } else {
            in_.strict = true;
            partOp(code % 32, mayAllocate);
            in_.strict = false;
            if (in_.taint) partsSound_ = false;
        }
        const std::uint64_t allocations = TobrinTest::allocationCount() - before - building_;
        FUZZ_CHECK(mayAllocate || allocations == 0, "a per-frame call allocated");
        // A model or part that flew in an unsound atmosphere stays unsound.
        for (Model& s : models_)
            if (s.m && !airSound(s.m->getAtmosphere())) s.sound = false;
        if (!airSound(&gAtmosphere) || !airSound(pool_[0].get()) || !airSound(pool_[1].get())) partsSound_ = false;
        checkSound();
        if (gTrace && in_.taint) std::fprintf(stderr, "   (unsound input)\n");
    }

    // ------------------------------------------------------------ atmospheres

    // The atmospheres a model may hold: the harness's static one, two on the
    // heap that may be deleted and replaced, and the built-in one.
    std::unique_ptr<FuzzAtmosphere> pool_[2];
    bool poolSound_[2] = {true, true};
    Weather::IAtmosphere* atmosphere(int i) {
        switch (i & 3) {
            case 0: return &gAtmosphere;
            case 1: return pool_[0].get();
            case 2: return pool_[1].get();
            default: return defaultAtmosphere();
        }
    }
    bool airSound(const Weather::IAtmosphere* a) const {
        if (a == &gAtmosphere) return gAtmosphereSound;
        for (int i = 0; i < 2; ++i)
            if (a == pool_[i].get()) return poolSound_[i];
        return true;
    }
    // Values of an atmosphere: near a standard day, or anywhere a host's air
    // may be (up to water-dense), or in wild mode anything, unsound.
    void setAir(FuzzAtmosphere& a, bool& sound) {
        in_.taint = false;
        a.temperature = in_.field(200.0, 330.0, 150.0, 400.0);
        a.pressure = in_.field(20000.0, 110000.0, 0.0, 2e5);
        a.density = wide(in_, 1.225, 0.01, 1000.0);
        for (double* w : {&a.wind.x, &a.wind.y, &a.wind.z}) *w = in_.field(-30.0, 30.0, -100.0, 100.0);
        a.category = in_.integer(0, 4);
        if (gTrace)
            std::fprintf(stderr, "   air %a K %a Pa %a kg/m^3 wind %a %a %a\n", a.temperature, a.pressure, a.density,
                         a.wind.x, a.wind.y, a.wind.z);
        sound = !in_.taint;
        in_.taint = false;
    }
    // Re-points every holder of pool entry i elsewhere, then deletes and
    // replaces it: a stale pointer anywhere is a use after free.
    void replaceAir(int i) {
        FuzzAtmosphere* old = pool_[i].get();
        Weather::IAtmosphere* other = atmosphere(in_.byte() % 2 ? 0 : 3);
        for (Model& s : models_) {
            if (!s.m || s.m->getAtmosphere() != old) continue;
            if (s.heli && in_.flag())
                s.heli->setAtmosphere(other);
            else
                s.m->setAtmosphere(other);  // the base's, also on a helicopter
        }
        for (auto& p : posts_)
            if (p && p->getAtmosphere() == old) p->setAtmosphere(other);
        for (auto& r : rotors_)
            if (r && r->atmosphere == old) r->atmosphere = other;
        for (auto& e : engines_)
            if (e && e->atmosphere == old) e->atmosphere = other;
        for (auto& a : airframes_)
            if (a && a->atmosphere == old) a->atmosphere = other;
        if (sAtmosphere == old) sAtmosphere = other;
        pool_[i].reset(new FuzzAtmosphere());
        poolSound_[i] = true;
    }

    void trace(std::uint8_t code) {
        std::fprintf(stderr, "op %s %2d  t=%.3f", code < 128 ? "model" : "part ", code % 32, simulated_);
        for (const Model& s : models_) {
            if (!s.m) {
                std::fprintf(stderr, " | -");
                continue;
            }
            const Vec p = s.m->getPosition();
            std::fprintf(stderr, " | %s y=%.2f x=%.2f", s.heli ? "H" : "A", p.y, p.x);
            if (s.heli) std::fprintf(stderr, " rpm=%.1f", s.heli->getRotorRPM());
        }
        std::fprintf(stderr, "\n");
    }

    static void traceRecord(const AIAerodyneInit& r, double step) {
        std::fprintf(stderr,
                     "   record: emptyMass %a maxMass %a massCenter %a %a inertia %a %a %a main %a %a %a"
                     " support %a %a %a struts %a %a gearType %d step %a\n",
                     r.emptyMass, r.maxMass, r.massCenterX, r.massCenterY, r.momentOfInertia.x, r.momentOfInertia.y,
                     r.momentOfInertia.z, r.mainGearPos_l.x, r.mainGearPos_l.y, r.mainGearPos_l.z,
                     r.supportGearPos_l.x, r.supportGearPos_l.y, r.supportGearPos_l.z, r.mainStrutLength,
                     r.supportStrutLength, int(r.gearType), step);
    }

    bool sound(const Model& s) const { return s.m && s.sound && airSound(s.m->getAtmosphere()); }

    void checkSound() {
        for (const Model& s : models_) {
            if (!sound(s)) continue;
            FUZZ_CHECK(finite(s.m->getPosition()), "non-finite position");
            FUZZ_CHECK(finite(s.m->getVelocity_w()), "non-finite velocity");
            FUZZ_CHECK(finite(s.m->getRotateSpeed_w()), "non-finite rotation speed");
            FUZZ_CHECK(std::isfinite(s.m->getDynamicBody()->mass), "non-finite mass");
        }
    }

    // ------------------------------------------------------------ flight models

    void build(Model& s, bool heli) {
        if (heli) {
            const AIHelicopterInit r = helicopterRecord(in_);
            if (gTrace) {
                traceRecord(r, 0.006);
                std::fprintf(stderr,
                             "   rotor: blades %d diam %a rpm %a inertia %a engine inertia %a chord %a thrust factor %a"
                             " scheme %d engines %u hub %a %a tail %a %a %a\n",
                             r.bladesNum, r.diam, r.rpm, r.rotorInertia, r.engineInertia, r.bladeChord,
                             r.thrustFactor, int(r.rotorScheme), unsigned(r.enginesNum), r.rotorPosX, r.rotorPosY,
                             r.tailPos_l.x, r.tailPos_l.y, r.tailPos_l.z);
            }
            try {
                std::unique_ptr<AIHelicopterFM> h(in_.flag() ? new AIHelicopterFM(r) : new AIHelicopterFM());
                s.heli = h.get();
                s.m.reset(h.release());
                s.emptyMass = r.emptyMass;
            } catch (const std::invalid_argument&) {
                // A count beyond the bounds: the one exception the library throws.
                FUZZ_CHECK(countsRefused(r.bladesNum, r.enginesNum), "invalid_argument for counts in bounds");
                return;
            }
        } else {
            const AIAerodyneInit r = aerodyneRecord(in_);
            const double step = stepLength(in_);
            if (gTrace) traceRecord(r, step);
            switch (in_.byte() % 3) {
                case 0: s.m.reset(new AIAerodyneFM()); break;
                case 1: s.m.reset(new AIAerodyneFM(step)); break;
                default: s.m.reset(new AIAerodyneFM(r, step)); break;
            }
            s.emptyMass = r.emptyMass;
            s.heli = nullptr;
        }
        s.payload = 0.0;
        s.sound = true;
        s.gearStepped = true;
    }

    void copyOrAssign(Model& d, const Model& src, bool assign) {
        if (!src.m) return;
        const bool whole = in_.flag();  // a helicopter as a helicopter, or sliced to its base
        if (!assign || !d.m) {
            if (src.heli && whole) {
                std::unique_ptr<AIHelicopterFM> h(new AIHelicopterFM(*src.heli));
                d.heli = h.get();
                d.m.reset(h.release());
            } else {
                d.m.reset(new AIAerodyneFM(*src.m));
                d.heli = nullptr;
            }
        } else if (d.heli && src.heli && whole) {
            *d.heli = *src.heli;
        } else {
            // Base assignment, slicing either side that is a helicopter.
            AIAerodyneFM& base = *d.m;
            base = *src.m;
        }
        const bool partial = assign && d.heli && !(src.heli && whole);  // a helicopter keeps its own parts
        d.sound = src.sound && (!partial || d.sound);
        d.payload = src.payload;
        d.emptyMass = src.emptyMass;
        d.gearStepped = src.gearStepped;
    }

    // simulate(dt) on a model, noting whether its gear posts take a step.
    void advance(Model& s, double dt) {
        const AIFreezeState f = s.m->getFreeze();
        if (dt >= 0.0 && s.m->accumulator + dt >= s.m->step && f != AIFreezeMotion && f != AIFreezeAll)
            s.gearStepped = true;
        s.m->simulate(dt);
    }

    void modelOp(int code, bool& mayAllocate) {
        switch (code) {
            case 0:  // construct
            case 1: {
                mayAllocate = true;
                build(model(), code == 1);
                break;
            }
            case 2: {  // copy or assign between slots (also onto itself)
                mayAllocate = true;
                Model& d = model();
                const Model& s = model();
                copyOrAssign(d, s, in_.flag());
                break;
            }
            case 3: {  // destroy
                mayAllocate = true;
                Model& s = model();
                s.m.reset();
                s.heli = nullptr;
                break;
            }
            case 4: {  // init again
                mayAllocate = true;
                Model& s = liveModel();
                if (s.heli && in_.flag()) {
                    const AIHelicopterInit r = helicopterRecord(in_);
                    try {
                        s.heli->init(r);
                        s.emptyMass = r.emptyMass;
                    } catch (const std::invalid_argument&) {
                        FUZZ_CHECK(countsRefused(r.bladesNum, r.enginesNum), "invalid_argument for counts in bounds");
                        break;
                    }
                } else {
                    // The base's init, also on a helicopter.
                    const AIAerodyneInit r = aerodyneRecord(in_);
                    s.m->init(r);
                    s.emptyMass = r.emptyMass;
                }
                s.payload = 0.0;
                s.gearStepped = false;
                break;
            }
            case 5: {  // air start
                Model& s = liveModel();
                const Vec pos(in_.num(-1e4, 1e4), in_.num(-100.0, 3000.0), in_.num(-1e4, 1e4));
                const Vec vel = in_.vec(-100.0, 100.0);
                const float yaw = in_.numf(-7.0, 7.0), pitch = in_.numf(-2.0, 2.0), roll = in_.numf(-4.0, 4.0);
                if (s.heli && ++warmUps_ > kWarmUpBudget) break;
                if (gTrace)
                    std::fprintf(stderr, "   air start %a %a %a velocity %a %a %a attitude %a %a %a\n", pos.x, pos.y,
                                 pos.z, vel.x, vel.y, vel.z, double(yaw), double(pitch), double(roll));
                s.m->initAirStart(pos, vel, yaw, pitch, roll);
                break;
            }
            case 6:  // hot or cold start
            case 7: {
                Model& s = liveModel();
                const Vec pos(in_.num(-1e4, 1e4), in_.num(-100.0, 3000.0), in_.num(-1e4, 1e4));
                const float yaw = in_.numf(-7.0, 7.0);
                const Vec vel = in_.vec(-10.0, 10.0);
                if (gTrace)
                    std::fprintf(stderr, "   ground start %a %a %a yaw %a velocity %a %a %a\n", pos.x, pos.y, pos.z,
                                 double(yaw), vel.x, vel.y, vel.z);
                if (code == 6) {
                    if (s.heli && ++warmUps_ > kWarmUpBudget) break;
                    s.m->initHotStart(pos, yaw, vel);
                } else {
                    s.m->initColdStart(pos, yaw, vel);
                }
                break;
            }
            case 8: {  // placement without a start mode
                Model& s = liveModel();
                const Vec pos(in_.num(-1e4, 1e4), in_.num(-100.0, 3000.0), in_.num(-1e4, 1e4));
                const Vec vel = in_.vec(-100.0, 100.0);
                const float yaw = in_.numf(-7.0, 7.0), pitch = in_.numf(-2.0, 2.0), roll = in_.numf(-4.0, 4.0);
                if (gTrace)
                    std::fprintf(stderr, "   place %a %a %a velocity %a %a %a attitude %a %a %a\n", pos.x, pos.y, pos.z,
                                 vel.x, vel.y, vel.z, double(yaw), double(pitch), double(roll));
                s.m->setPositionState(pos, vel, yaw, pitch, roll);
                break;
            }
            case 9:
            case 10: {  // the ground, fixed or a moving, turning deck
                Model& s = liveModel();
                const double height = in_.num(-200.0, 3000.0);
                const Vec n = surfaceNormal(in_);
                Vec v, c;
                float rate = 0.0f, yaw = 0.0f;
                if (code == 10) {
                    v = in_.vec(-30.0, 30.0);
                    // A sane deck turns about a point near the aircraft, at a
                    // ship's rate: under 100 m/s at the wheels. (A centre
                    // kilometres away makes the deck under them move at
                    // kilometres per second.)
                    c = in_.vec(-150.0, 150.0);
                    if (in_.sane) c += s.m->getPosition();
                    rate = in_.numf(-0.3, 0.3);
                    yaw = in_.numf(-7.0, 7.0);
                }
                if (gTrace)
                    std::fprintf(stderr, "   surface %a normal %a %a %a velocity %a %a %a centre %a %a %a rate %a\n",
                                 height, n.x, n.y, n.z, v.x, v.y, v.z, c.x, c.y, c.z, double(rate));
                s.m->setSurfaceProp(height, n, v, c, rate, yaw);
                break;
            }
            case 11: {  // damage
                Model& s = liveModel();
                const int element = in_.integer(0, 90);
                double integrity;
                switch (in_.byte() % 3) {
                    case 0: integrity = 0.0; break;
                    case 1: integrity = 1.0; break;
                    default: integrity = in_.num(0.0, 1.0); break;
                }
                s.m->setStructureIF(element, integrity);
                break;
            }
            case 12: {  // power plant
                Model& s = liveModel();
                switch (in_.byte() % 4) {
                    case 0: s.m->start(); break;
                    case 1: s.m->stop(); break;
                    case 2:
                        if (s.heli) s.heli->setRotorFixed(in_.flag());
                        break;
                    default:
                        if (s.heli) s.heli->setPedalFade(in_.flag());
                        break;
                }
                break;
            }
            case 13: {  // freeze
                Model& s = liveModel();
                const int state = in_.integer(0, 2);
                s.m->setFreeze(static_cast<AIFreezeState>(state));
                break;
            }
            case 14: {  // fuel
                Model& s = liveModel();
                const double f = in_.num(0.0, 3000.0);
                s.m->setFuel(f);
                // The library limits it to 1e6 kg; past 1e5 kg the harness
                // no longer calls the aircraft a sound one.
                if (f > 1e5) in_.taint = true;
                break;
            }
            case 15: {  // payload
                Model& s = liveModel();
                const double mass = in_.num(-1000.0, 2000.0);
                Vec p = in_.vec(-10.0, 10.0);
                if (in_.flag()) p = Vec(99999.9, 99999.9, 99999.9);
                // A sane host does not take away more than a sane record holds.
                if (in_.sane && (s.payload + mass < -1500.0 || s.payload + mass > 4000.0)) break;
                s.m->setPayload(mass, p);
                // What the library takes: a NaN anywhere is refused, the mass
                // is limited to 1e6 kg, the point to 100 m. Sound loads keep
                // at least half the empty mass, at most ten times it, within
                // 20 m of the body origin.
                if (std::isnan(mass) || std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) break;
                s.payload += mass < 1e6 ? (mass > -1e6 ? mass : -1e6) : 1e6;
                const bool atCentre = p.x == 99999.9 && p.y == 99999.9 && p.z == 99999.9;
                if (s.payload < -0.5 * s.emptyMass || s.payload > 10.0 * s.emptyMass ||
                    (!atCentre && !(std::fabs(p.x) <= 20.0 && std::fabs(p.y) <= 20.0 && std::fabs(p.z) <= 20.0)))
                    in_.taint = true;
                break;
            }
            case 16:
            case 17: {  // controls
                Model& s = liveModel();
                s.m->setStickX(in_.num(-1.5, 1.5));
                s.m->setStickZ(in_.num(-1.5, 1.5));
                s.m->setRudder(in_.num(-1.5, 1.5));
                s.m->setThrottle(in_.num(-0.5, 1.5));
                if (code == 17) {
                    s.m->setWheelBrakeOnOff(in_.flag());
                    s.m->setSteering(in_.num(-1.5, 1.5));
                }
                break;
            }
            case 18: {  // getters
                Model& s = liveModel();
                readAll(s, in_.integer(-1, 3));
                break;
            }
            case 19: {  // a run of frames with a fixed throttle, for long flights from short inputs
                Model& s = liveModel();
                const int frames = in_.count(1, 240);
                const double throttle = in_.num(0.0, 1.0);
                const double length = frameLength();
                if (gTrace) std::fprintf(stderr, "   %d frames of %a s at throttle %a\n", frames, length, throttle);
                for (int i = 0; i < frames; ++i) {
                    const double dt = charge(length);
                    if (std::isnan(dt)) break;
                    s.m->setThrottle(throttle);
                    advance(s, dt);
                }
                break;
            }
            case 20: {  // a copy flies on bit for bit like its source
                mayAllocate = true;
                twin(liveModel());
                break;
            }
            case 21: {  // re-point a model (through the helicopter or its base)
                Model& s = liveModel();
                Weather::IAtmosphere* a = atmosphere(in_.byte());
                if (in_.flag() && s.heli)
                    s.heli->setAtmosphere(a);
                else
                    s.m->setAtmosphere(a);
                break;
            }
            case 22: {  // delete and replace a heap atmosphere, once nothing holds it
                mayAllocate = true;
                replaceAir(in_.byte() % 2);
                break;
            }
            case 23:  // the atmosphere new models and parts take
                sAtmosphere = atmosphere(in_.byte());
                break;
            case 24: {  // snapshots: a twin restored from one, or one restored into a slot
                mayAllocate = true;
                if (in_.flag()) {
                    twin(liveModel(), true);
                } else {
                    Model& src = liveModel();
                    restoreOp(src, model());
                }
                break;
            }
            default: {  // a frame
                Model& s = liveModel();
                const double dt = frame();
                if (gTrace) std::fprintf(stderr, "   dt %a\n", dt);
                if (!std::isnan(dt)) advance(s, dt);
                break;
            }
        }
    }

    // Raw bits of what a host reads back (a NaN compares by its bits too).
    static void snapshot(AIAerodyneFM& m, std::uint64_t* out, int& n) {
        const auto put = [&](double x) { std::memcpy(&out[n++], &x, sizeof x); };
        const auto add = [&](const Vec& v) {
            put(v.x);
            put(v.y);
            put(v.z);
        };
        add(m.getPosition());
        add(m.getVelocity_w());
        add(m.getRotateSpeed_w());
        add(m.calcGFactor());
        put(m.getYaw());
        put(m.getPitch());
        put(m.getRoll());
        put(m.getCommonAoA());
        put(m.getFuel());
        put(m.getDynamicBody()->mass);
        put(m.accumulator);
        for (int gear = 0; gear < 3; ++gear) {
            put(m.getStrutCompression(gear));
            put(m.getWheelRotationPhase(gear));
        }
    }

    // A copy of the model (by its copy constructor, or a default model of its
    // kind reading the same atmosphere and restored from its snapshot) flies
    // on bit for bit like it.
    void twin(Model& s, bool viaSnapshot = false) {
        std::unique_ptr<AIAerodyneFM> copy;
        if (!viaSnapshot) {
            copy.reset(s.heli ? new AIHelicopterFM(*s.heli) : new AIAerodyneFM(*s.m));
        } else {
            const std::vector<std::uint8_t> state = saveState(*s.m);
            if (s.heli) {
                auto* h = new AIHelicopterFM();
                copy.reset(h);
                h->setAtmosphere(s.m->getAtmosphere());
            } else {
                copy.reset(new AIAerodyneFM());
                copy->setAtmosphere(s.m->getAtmosphere());
            }
            restoreState(*copy, state.data(), state.size());
            FUZZ_CHECK(saveState(*copy) == state, "a restored model saved other bytes");
        }
        AIHelicopterFM* heliCopy = s.heli ? static_cast<AIHelicopterFM*>(copy.get()) : nullptr;
        const int frames = in_.count(1, 60);
        const double x = in_.num(-1.0, 1.0), throttle = in_.num(0.0, 1.0), length = frameLength();
        if (gTrace) {
            std::fprintf(stderr, "   twin: %d frames of %a s, stick X %a, throttle %a\n", frames, length, x, throttle);
            const DynamicState st = s.m->getDynamicBody()->getDynamicState();
            std::fprintf(stderr,
                         "   state: pos %a %a %a vel %a %a %a ypr %a %a %a rot %a %a %a mass %a stick %a %a %a "
                         "throttle %a accumulator %a step %a\n",
                         st.position.x, st.position.y, st.position.z, st.velocity.x, st.velocity.y, st.velocity.z,
                         double(st.yaw), double(st.pitch), double(st.roll), st.rotateSpeed.x, st.rotateSpeed.y,
                         st.rotateSpeed.z, st.mass, s.m->getStickXPos(), s.m->getStickZPos(), s.m->getRudderPos(),
                         s.m->getThrottlePos(), s.m->accumulator, s.m->step);
            if (s.heli) std::fprintf(stderr, "   rotor rpm %a fuel %a\n", s.heli->getRotorRPM(), s.m->getFuel());
        }
        for (int i = 0; i < frames; ++i) {
            const double dt = charge(length);
            if (std::isnan(dt)) break;
            for (AIAerodyneFM* m : {s.m.get(), copy.get()}) {
                m->setStickX(x);
                m->setThrottle(throttle);
                m->simulate(dt);
                if (gTrace) {
                    const Vec p = m->getPosition(), v = m->getVelocity_w();
                    std::fprintf(stderr, "   %s %2d p %g %g %g v %g %g %g\n", m == copy.get() ? "copy  " : "source", i,
                                 p.x, p.y, p.z, v.x, v.y, v.z);
                }
            }
        }
        std::uint64_t a[64], b[64];
        int na = 0, nb = 0;
        snapshot(*s.m, a, na);
        snapshot(*copy, b, nb);
        FUZZ_CHECK(na == nb && std::memcmp(a, b, sizeof(std::uint64_t) * na) == 0, "a copy flew differently");
        if (heliCopy) {
            const double ra = s.heli->getRotorRPM(), rb = heliCopy->getRotorRPM();
            const double pa = s.heli->getRotorPhase(), pb = heliCopy->getRotorPhase();
            FUZZ_CHECK(std::memcmp(&ra, &rb, sizeof ra) == 0 && std::memcmp(&pa, &pb, sizeof pa) == 0,
                       "a copy's rotor turned differently");
        }
    }

    // A model's snapshot restored into another model (or its own): one of
    // its kind takes it and then saves the very bytes, one of the other kind
    // refuses it; so does any model the snapshot damaged (a byte changed, cut
    // short, a byte more), and a refused snapshot changes nothing.
    void restoreOp(Model& src, Model& d) {
        const std::vector<std::uint8_t> s = saveState(*src.m);
        FUZZ_CHECK(saveState(*src.m) == s, "saving twice gave other bytes");
        if (!d.m)
            return;
        const std::vector<std::uint8_t> before = saveState(*d.m);
        std::vector<std::uint8_t> bad = s;
        switch (in_.byte() % 3) {
            case 0: bad[in_.u16() % bad.size()] ^= std::uint8_t(1 + in_.byte() % 255); break;
            case 1: bad.resize(in_.u16() % bad.size()); break;
            default: bad.push_back(in_.byte()); break;
        }
        auto refused = [&d](const std::vector<std::uint8_t>& bytes) {
            try {
                restoreState(*d.m, bytes.data(), bytes.size());
                return false;
            } catch (const StateError& e) {
                if (gTrace) std::fprintf(stderr, "   refused: %s\n", e.what());
                return true;
            }
        };
        FUZZ_CHECK(refused(bad), "a damaged snapshot was taken");
        FUZZ_CHECK(saveState(*d.m) == before, "a refused snapshot changed the model");
        const bool sameKind = (src.heli != nullptr) == (d.heli != nullptr);
        const bool refusedGood = refused(s);
        FUZZ_CHECK(refusedGood != sameKind, "a snapshot was refused by its kind or taken by the other");
        if (!sameKind) {
            FUZZ_CHECK(saveState(*d.m) == before, "a refused snapshot changed the model");
            return;
        }
        FUZZ_CHECK(saveState(*d.m) == s, "a restored model saved other bytes");
        d.sound = src.sound;
        d.payload = src.payload;
        d.emptyMass = src.emptyMass;
        d.gearStepped = src.gearStepped;
    }

    void readAll(Model& s, int index) {
        AIAerodyneFM& m = *s.m;
        double sum = 0.0;
        const auto add = [&](const Vec& v) { sum += v.x + v.y + v.z; };
        add(m.getPosition());
        add(m.getTimePosition());
        add(m.getVelocity_w());
        add(m.getRotateSpeed_w());
        add(m.getVelocity_l());
        add(m.getRotateSpeed_l());
        const Math::Matrix<3, float> M = m.getOrientation();
        sum += M[0][0] + M[1][1] + M[2][2];
        sum += m.getYaw() + m.getPitch() + m.getRoll();
        sum += m.getCommonAoA() + m.getCommonAoS();
        add(m.calcGFactor());
        sum += m.getStickXPos() + m.getStickZPos() + m.getRudderPos() + m.getThrottlePos();
        sum += m.getFuel() + double(m.getFreeze()) + double(m.isGroundMobility());
        sum += m.getDynamicBody()->mass;
        sum += m.getEngineRelativeRPM(index) + m.getStrutCompression(index) + m.getWheelRotationPhase(index);
        sum += m.getSupportGearPostRelativeYaw() + m.getSteering() + m.getSteeringPos();
        if (const AIGearPost* p = m.getGearPost(index))
            sum += p->getNormalForce() + p->getWheelSpeed();
        add(m.getDynamicBody()->getLastForce_w());
        add(m.getDynamicBody()->getLastMoment_l());
        if (AIHelicopterFM* h = s.heli) {
            sum += h->getRotorThrust() + h->getRotor()->getTorque() + h->getAPURelativeRPM();
            if (const AITurboshaft* e = h->getEngine(index))
                sum += e->getPower() + e->getFuelFlow();
            if (const AIGearPost* t = h->getGearPost(4))
                sum += t->getNormalForce();
            sum += h->getRotorRPM() + h->getRotorRelativeRPM() + h->getRotorPhase() + h->getFlowVelocity();
            sum += double(h->getElecPower()) + h->getEnginesNum() + h->getEnginesSafeNum();
            sum += h->getAPU_RPM_Delay() + h->getRotorIF() + double(h->getRotorFixed()) + double(h->getTailBroken());
            sum += double(h->getPedalFade());
            for (int i = -1; i <= int(h->getEnginesNum()) + 1; ++i) sum += h->getEngineRelativeRPM(i);
            if (sound(s)) {
                const double phase = h->getRotorPhase();
                FUZZ_CHECK(phase >= 0.0 && phase < 6.283185307179586, "rotor phase outside [0, 2pi)");
            }
        }
        gSink = sum;
        // Whatever the commands, the positions stay in their ranges.
        FUZZ_CHECK(m.getStickXPos() >= -1.0 && m.getStickXPos() <= 1.0, "stick X position out of range");
        FUZZ_CHECK(m.getStickZPos() >= -1.0 && m.getStickZPos() <= 1.0, "stick Z position out of range");
        FUZZ_CHECK(m.getRudderPos() >= -1.0 && m.getRudderPos() <= 1.0, "pedal position out of range");
        FUZZ_CHECK(m.getThrottlePos() >= 0.0 && m.getThrottlePos() <= 1.0, "throttle position out of range");
        FUZZ_CHECK(m.getSteering() >= -1.0 && m.getSteering() <= 1.0, "steering command out of range");
        FUZZ_CHECK(m.getSteeringPos() >= -1.0 && m.getSteeringPos() <= 1.0, "steering position out of range");
        if (sound(s)) {
            FUZZ_CHECK(std::isfinite(sum), "non-finite read-back");
            for (int gear = 0; gear < 3 && s.gearStepped; ++gear) {
                const double c = m.getStrutCompression(gear);
                FUZZ_CHECK(c >= 0.0 && c <= 1.0, "strut compression outside [0, 1]");
            }
        }
    }

    // ------------------------------------------------------------ parts on a host's own body

    DynamicBody* body() { return bodies_[in_.byte() % kParts].get(); }

    // Slot k from another slot: copy or move construction, copy or move
    // assignment (the parts' four copy operations).
    template <class T>
    void copyPart(std::unique_ptr<T> (&slots)[kParts], int k) {
        const int j = in_.byte() % kParts;
        if (!slots[j]) return;
        switch (in_.byte() % 4) {
            case 0: slots[k].reset(new T(*slots[j])); break;
            case 1: slots[k].reset(new T(T(*slots[j]))); break;
            case 2:
                if (slots[k]) *slots[k] = *slots[j];
                break;
            default:
                if (slots[k]) *slots[k] = T(*slots[j]);
                break;
        }
    }

    DynamicState bodyState() {
        DynamicState st;
        st.position = Vec(in_.num(-1e4, 1e4), in_.num(-100.0, 5000.0), in_.num(-1e4, 1e4));
        st.velocity = in_.vec(-100.0, 100.0);
        st.yaw = in_.numf(-7.0, 7.0);
        st.pitch = in_.numf(-1.5, 1.5);
        st.roll = in_.numf(-4.0, 4.0);
        st.rotateSpeed = in_.vec(-1.0, 1.0);
        st.mass = in_.num(1000.0, 20000.0);
        st.momentOfInertia = in_.vec(1e3, 1e5);
        st.massCenter = in_.vec(-1.0, 1.0);
        return st;
    }

    void partOp(int code, bool& mayAllocate) {
        const int k = in_.byte() % kParts;
        switch (code) {
            // ---- bodies
            case 0: bodies_[k]->init(bodyState()); break;
            case 1: {
                const double dt = frame();
                if (!std::isnan(dt)) bodies_[k]->simulate(dt);
                break;
            }
            case 2:
                bodies_[k]->resetForce();
                bodies_[k]->resetMoment();
                break;

            // ---- gear posts
            case 3: {
                mayAllocate = true;
                DynamicBody* b = body();
                posts_[k].reset(in_.flag() ? new AIGearPost(b, gearRecord(in_)) : new AIGearPost(b));
                break;
            }
            case 4: {
                mayAllocate = true;
                const int j = in_.byte() % kParts;
                if (!posts_[j]) break;
                if (posts_[k] && in_.flag())
                    *posts_[k] = *posts_[j];
                else
                    posts_[k].reset(new AIGearPost(*posts_[j]));
                break;
            }
            case 5: {
                if (!posts_[k]) break;
                AIGearPost& p = *posts_[k];
                switch (in_.byte() % 6) {
                    case 0: p.init(gearRecord(in_)); break;
                    case 1: p.setYawLim(in_.numf(-1.0, 4.0)); break;
                    case 2: p.setRelativeYaw(in_.numf(-2.0, 2.0)); break;
                    case 3:
                        p.setSelfAttitude(in_.flag());
                        p.wheelBrake = in_.flag();
                        break;
                    case 4: p.wheelIntegrity = in_.num(0.0, 1.0); break;
                    default:
                        p.surfaceHeight = in_.num(-200.0, 5000.0);
                        p.surfaceNormal_w = surfaceNormal(in_);
                        p.surfaceVelocity_w = in_.vec(-30.0, 30.0);
                        break;
                }
                break;
            }
            case 6: {
                if (!posts_[k]) break;
                AIGearPost& p = *posts_[k];
                // The post has no scheduler of its own: its owner's step is the dt.
                const double dt = in_.sane ? in_.inRange(0.0, 0.1) : in_.num(0.0, 0.1);
                p.simulate(dt);
                if (in_.flag()) p.applyForces();
                if (partsSound_ && bodyFinite(*p.body)) {
                    FUZZ_CHECK(finite(p.force_l), "non-finite gear force");
                    FUZZ_CHECK(std::isfinite(p.getStrutCompression()), "non-finite strut compression");
                }
                gSink = p.getStrutCompression() + p.getRelativeYaw() + p.getWheelRotationPhase() +
                        p.getWheelRadius() + double(p.getContactFlag()) + p.getPos_l().x +
                        p.getAIGearPostState().springStiffness;
                break;
            }

            // ---- rotors
            case 7: {
                mayAllocate = true;
                DynamicBody* b = body();
                rotors_[k].reset(in_.flag() ? new AIRotor(b, rotorRecord(in_)) : new AIRotor(b));
                break;
            }
            case 8: {
                mayAllocate = true;
                copyPart(rotors_, k);
                break;
            }
            case 9: {
                if (!rotors_[k]) break;
                AIRotor& r = *rotors_[k];
                switch (in_.byte() % 3) {
                    case 0: r.init(rotorRecord(in_)); break;
                    case 1: r.setTandem(in_.flag()); break;
                    default:
                        r.pitch = in_.num(-0.3, 0.5);
                        r.shaftPower = in_.num(0.0, 5e6);
                        r.enginesEngaged = in_.integer(0, 4);
                        r.brake = in_.flag();
                        r.destroyed = in_.flag() && in_.flag();
                        r.fixed = in_.flag() && in_.flag();
                        r.heightAboveGround = in_.num(-2.0, 100.0);
                        break;
                }
                break;
            }
            case 10: {
                if (!rotors_[k]) break;
                AIRotor& r = *rotors_[k];
                const double dt = frame();
                if (std::isnan(dt)) break;
                r.simulate(dt);
                if (partsSound_ && bodyFinite(*r.body)) {
                    FUZZ_CHECK(std::isfinite(r.thrust) && std::isfinite(r.flowVelocity) && std::isfinite(r.omega),
                               "non-finite rotor result");
                    FUZZ_CHECK(r.omega >= 0.0, "negative rotor speed");
                }
                gSink = r.getThrust() + r.getFlowVelocity() + r.getOmega() + r.getRelativeRPM() +
                        r.getOmegaSign() + r.getBladesNum() + r.getDiam();
                break;
            }

            // ---- engines
            case 11: {
                mayAllocate = true;
                DynamicBody* b = body();
                engines_[k].reset(in_.flag() ? new AITurboshaft(b, engineRecord(in_)) : new AITurboshaft(b));
                break;
            }
            case 12: {
                mayAllocate = true;
                copyPart(engines_, k);
                break;
            }
            case 13: {
                if (!engines_[k]) break;
                AITurboshaft& e = *engines_[k];
                if (in_.flag()) {
                    e.init(engineRecord(in_));
                } else {
                    e.throttle = in_.num(0.0, 1.0);
                    e.rotorDroop = in_.num(-1.0, 1.0);
                    e.mode = in_.integer(0, 2);
                    e.failed = in_.flag() && in_.flag();
                }
                break;
            }
            case 14: {
                if (!engines_[k]) break;
                AITurboshaft& e = *engines_[k];
                const double dt = frame();
                if (std::isnan(dt)) break;
                e.simulate(dt);
                if (partsSound_ && bodyFinite(*e.body))
                    FUZZ_CHECK(std::isfinite(e.power) && std::isfinite(e.fuelFlow) && std::isfinite(e.relativeRPM),
                               "non-finite engine result");
                gSink = e.getPower() + e.getFuelFlow() + e.getRelativeRPM();
                break;
            }

            // ---- airframes
            case 15: {
                mayAllocate = true;
                DynamicBody* b = body();
                airframes_[k].reset(in_.flag() ? new AIHAirplane(b, airframeRecord(in_)) : new AIHAirplane(b));
                break;
            }
            case 16: {
                mayAllocate = true;
                copyPart(airframes_, k);
                break;
            }
            case 17: {
                if (!airframes_[k]) break;
                AIHAirplane& a = *airframes_[k];
                switch (in_.byte() % 3) {
                    case 0: a.init(airframeRecord(in_)); break;
                    case 1: a.tailBroken = in_.flag(); break;
                    default:
                        a.surfacePoint_w = in_.vec(-1e4, 1e4);
                        a.surfaceNormal_w = surfaceNormal(in_);
                        break;
                }
                break;
            }
            case 18: {
                if (!airframes_[k]) break;
                AIHAirplane& a = *airframes_[k];
                const double dt = frame();
                if (std::isnan(dt)) break;
                a.simulate(dt);
                if (in_.flag()) a.applyForce();
                if (partsSound_ && bodyFinite(*a.body))
                    FUZZ_CHECK(finite(a.force_l) && finite(a.moment_l) && finite(a.wind_l),
                               "non-finite airframe result");
                const Vec w = a.getWind_l(), t = a.getTailPos_l();
                gSink = w.x + w.y + w.z + t.x;
                break;
            }

            // ---- the atmosphere the harness serves (parts built later use it)
            // (its values are the atmosphere's, not the parts': they make the
            // atmosphere unsound, and whatever flies in it)
            case 19: {
                in_.strict = false;
                gAtmosphere.temperature = in_.field(200.0, 330.0, 150.0, 400.0);
                gAtmosphere.pressure = in_.field(20000.0, 110000.0, 0.0, 2e5);
                gAtmosphere.density = in_.field(0.3, 1.4, 0.0, 1000.0);
                gThermoSound_ = !in_.taint;
                in_.taint = false;
                gAtmosphereSound = gThermoSound_ && gWindSound_;
                break;
            }
            case 20: {
                in_.strict = false;
                for (double* w : {&gAtmosphere.wind.x, &gAtmosphere.wind.y, &gAtmosphere.wind.z})
                    *w = in_.field(-30.0, 30.0, -100.0, 100.0);
                gWindSound_ = !in_.taint;
                in_.taint = false;
                gAtmosphereSound = gThermoSound_ && gWindSound_;
                break;
            }
            case 21: gAtmosphere.category = in_.integer(0, 4); break;
            case 22: {  // the values of a heap atmosphere, all at once
                in_.strict = false;
                const int i = k;
                setAir(*pool_[i], poolSound_[i]);
                break;
            }

            default: modelOp(31, mayAllocate); break;  // a frame of a flight model
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gTrace = std::getenv("TOBRIN_FUZZ_TRACE") != nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Weather::IAtmosphere* const previous = sAtmosphere;
    {
        Input in(data, size);
        Run run(in);
        run.go();
    }
    sAtmosphere = previous;
    return 0;
}
