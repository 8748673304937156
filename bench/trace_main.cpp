// tobrin-trace: scripted flights whose every state bit goes into a digest.
//
// Each scenario flies a model through a script at the host frame rate and
// folds the bytes of its whole observable state (body, controls, gear posts,
// rotor, engines, airframe, start sequence) into a 64-bit FNV-1a hash after
// every frame. The output is one line per scenario: the hash, the frame count
// and the final position in hexadecimal floating point. Two builds compute
// the same numbers exactly when their outputs are identical, which is what a
// change meant to make the code faster, and nothing else, has to show:
//
//     tobrin-trace > before.txt   (old build)
//     tobrin-trace > after.txt    (new build)
//     diff before.txt after.txt
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>

#include "Halvek/Atmosphere.h"
#include "Halvek/Elementary.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/AIRotor.h"
#include "Weather/StandardAtmosphere.h"
#include "common/Scenarios.h"

using namespace Karvex;
using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;

namespace {

class Digest {
public:
    // A NaN counts as a NaN: its sign and payload depend on how the compiler
    // ordered the operands, not on the arithmetic the code asks for.
    void add(double v) { addBytes(std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v); }
    void add(float v) { addBytes(std::isnan(v) ? std::numeric_limits<float>::quiet_NaN() : v); }
    template <class T>
    void add(const T& v) {
        addBytes(v);
    }
    void add(const Vec& v) {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    void add(const Math::Matrix<3, float>& m) {
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                add(m[i][k]);
    }
    std::uint64_t value() const { return h_; }

private:
    template <class T>
    void addBytes(const T& v) {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        for (unsigned char c : b)
            h_ = (h_ ^ c) * 1099511628211ULL;
    }

    std::uint64_t h_ = 1469598103934665603ULL;
};

void addPost(Digest& d, const AIGearPost* p) {
    if (!p)
        return;
    d.add(p->force_l);
    d.add(p->strutCompression);
    d.add(p->wheelSpeed);
    d.add(p->wheelPhase);
    d.add(p->contactFlag);
    d.add(p->staticHold);
    d.add(p->holdOffsetX);
    d.add(p->holdOffsetZ);
    d.add(p->relativeYaw);
    d.add(p->reverseTravel);
    d.add(p->pos_l);
    d.add(p->strutTop_l);
}

void addBody(Digest& d, const DynamicBody& b) {
    d.add(b.position_w);
    d.add(b.velocity_w);
    d.add(b.rotateSpeed_w);
    d.add(b.mass);
    d.add(b.massCenter_l);
    d.add(b.step);
    d.add(b.accumulator);
    d.add(b.getOrientation());
    d.add(b.getOrientationT());
    d.add(b.getVelocity_l());
    d.add(b.getRotateSpeed_l());
    d.add(b.getAcceleration_l());
    d.add(b.getMomentOfInertia());
    d.add(b.getForceSum_w());
    d.add(b.getMomentSum_l());
    const DynamicState s = b.getDynamicState();
    d.add(s.yaw);
    d.add(s.pitch);
    d.add(s.roll);
}

// Opens an aerodyne's protected members to the digest.
template <class Base>
class Open : public Base {
public:
    using Base::Base;

    void addBase(Digest& d) {
        addBody(d, *this->body);
        addPost(d, this->mainPost1);
        addPost(d, this->mainPost2);
        addPost(d, this->supportPost);
        addPost(d, this->supportPost2);
        d.add(this->fuel);
        d.add(this->appliedFuel);
        d.add(this->stickXPos);
        d.add(this->stickZPos);
        d.add(this->rudderPos);
        d.add(this->throttlePos);
        d.add(this->step);
        d.add(this->accumulator);
        d.add(this->getCommonAoA());
        d.add(this->getCommonAoS());
        d.add(this->calcGFactor());
        d.add(this->getTimePosition());
        d.add(this->getYaw());
        d.add(this->getPitch());
        d.add(this->getRoll());
        for (int g = -1; g < 4; ++g) {
            d.add(this->getStrutCompression(g));
            d.add(this->getWheelRotationPhase(g));
        }
        d.add(this->getSupportGearPostRelativeYaw());
        d.add(this->isGroundMobility());
    }
    // Everything an aerodyne has; the helicopter adds its parts.
    void addAll(Digest& d) { addBase(d); }
};

class Heli : public Open<AIHelicopterFM> {
public:
    using Open<AIHelicopterFM>::Open;

    void addAll(Digest& d) {
        addBase(d);
        const AIRotor& r = *rotor;
        d.add(r.thrust);
        d.add(r.flowVelocity);
        d.add(r.omega);
        d.add(r.airSpeed);
        d.add(r.wind_l);
        d.add(r.cosInflow);
        d.add(r.sinInflow);
        d.add(r.airDensity);
        d.add(r.pitch);
        d.add(r.shaftPower);
        d.add(r.enginesEngaged);
        d.add(r.brake);
        d.add(r.heightAboveGround);
        d.add(r.accumulator);
        for (std::uint32_t i = 0; i < enginesNum; ++i) {
            const AITurboshaft& e = *engines[i];
            d.add(e.power);
            d.add(e.relativeRPM);
            d.add(e.fuelFlow);
            d.add(e.mode);
            d.add(e.running);
            d.add(e.throttle);
            d.add(e.rotorDroop);
            d.add(e.tableTemperature);
            d.add(e.powerCoef[0]);
            d.add(e.powerCoef[1]);
            d.add(e.powerCoef[2]);
            d.add(e.powerSlope);
            d.add(e.accumulator);
        }
        d.add(airplane->force_l);
        d.add(airplane->moment_l);
        d.add(airplane->wind_l);
        d.add(airplane->accumulator);
        addPost(d, tailGearPost);
        d.add(rotorPhase);
        d.add(apuOn);
        d.add(apuRelativeRPM);
        d.add(startTime);
        d.add(rotorIF);
        for (int e = -1; e <= int(enginesNum) + 1; ++e)
            d.add(getEngineRelativeRPM(e));
        d.add(getRotorRPM());
        d.add(getRotorRelativeRPM());
        d.add(getFlowVelocity());
        d.add(getElecPower());
        d.add(getEnginesSafeNum());
        d.add(getTailBroken());
    }
};

using Aero = Open<AIAerodyneFM>;

struct Result {
    std::uint64_t hash;
    int frames;
    Vec position;
};

// A NaN printed without its sign, for the reason given at Digest.
double canonical(double x) { return std::isnan(x) ? std::numeric_limits<double>::quiet_NaN() : x; }

void print(const char* name, const Result& r) {
    std::printf("%-24s %016llx %7d %a %a %a\n", name, static_cast<unsigned long long>(r.hash), r.frames,
                canonical(r.position.x), canonical(r.position.y), canonical(r.position.z));
}

// Flies a model for `seconds`, calling `script(m, t)` before each frame and
// hashing its whole state after it.
template <class Model, class Script>
Result fly(Model& m, double seconds, Script script) {
    Digest d;
    const int n = int(seconds / TobrinTest::kHostFrame + 0.5);
    for (int i = 0; i < n; ++i) {
        script(m, i * TobrinTest::kHostFrame);
        m.simulate(TobrinTest::kHostFrame);
        m.addAll(d);
    }
    return Result{d.value(), n, m.getPosition()};
}

// Runs `body` with sAtmosphere pointing at `atmosphere`, and restores it.
void withAtmosphere(Weather::IAtmosphere* atmosphere, const std::function<void()>& body) {
    Weather::IAtmosphere* saved = sAtmosphere;
    sAtmosphere = atmosphere;
    body();
    sAtmosphere = saved;
}

void level(AIAerodyneFM& a) { TobrinTest::levelGround(a); }

}  // namespace

int main() {
    // Hover near the ground under the host's hold, with pedal and lateral stick
    // wandering; touch-down at the end.
    {
        AIHelicopterInit r;
        Heli h(r);
        TobrinTest::placeOnGround(h, r, true);
        TobrinTest::HeightHold hold(5.0);
        print("hover", fly(h, 90.0, [&](Heli& m, double t) {
                  hold.target = t < 75.0 ? 5.0 : 1.0;
                  hold.apply(m, TobrinTest::kHostFrame);
                  m.setRudder(0.3 * Portable::sin(0.7 * t));
                  m.setStickZ(0.03 * Portable::sin(0.3 * t));
                  level(m);
              }));
    }

    // Cruise at 300 m in a growing wind on a hot day, climbing to 2 km and
    // coming down through 15 m (both step lengths, both altitude laws).
    {
        Weather::StandardAtmosphere air;
        air.setTemperatureOffset(15.0);
        air.setWindProfile(Vec(5.0, 0.0, -3.0), 10.0, 1.0 / 7.0);
        withAtmosphere(&air, [&] {
            Heli h;
            TobrinTest::HeightHold hold(300.0, 0.4);
            h.setFuel(1000.0);
            h.initAirStart(Vec(0.0, 300.0, 0.0), Vec(40.0, 0.0, 0.0), 0.3f, 0.0f, 0.0f);
            print("cruise-wind-hot", fly(h, 240.0, [&](Heli& m, double t) {
                      hold.target = t < 60.0 ? 300.0 : (t < 150.0 ? 2000.0 : 10.0);
                      hold.apply(m, TobrinTest::kHostFrame);
                      m.setStickX(t < 150.0 ? -0.3 : -0.1);
                      m.setStickZ(0.1 * Portable::sin(0.2 * t));
                      level(m);
                  }));
        });
    }

    // Whole ground-start sequence, lift-off, and shut-down.
    {
        AIHelicopterInit r;
        r.APU_RPM_Delay = 3.0;
        Heli h(r);
        TobrinTest::placeOnGround(h, r, false);
        h.start();
        TobrinTest::HeightHold hold(5.0, 0.0);
        print("ground-start", fly(h, 260.0, [&](Heli& m, double t) {
                  if (t > 200.0 && t < 240.0)
                      hold.apply(m, TobrinTest::kHostFrame);
                  if (t >= 240.0)
                      m.setThrottle(0.0);
                  if (t >= 250.0)
                      m.stop();
                  level(m);
              }));
    }

    // Landing on a sloped, moving and turning deck of wet ground.
    {
        Weather::StandardAtmosphere air;
        air.setSurfaceCategory(1);
        air.setWind(Vec(0.0, 0.0, 4.0));
        withAtmosphere(&air, [&] {
            Heli h;
            h.setFuel(800.0);
            h.initAirStart(Vec(0.0, 25.0, 0.0), Vec(2.0, 0.0, 0.0), 1.0f, 0.0f, 0.0f);
            TobrinTest::HeightHold hold(25.0, 0.4);
            const double ny = Portable::cos(0.05), nx = Portable::sin(0.05);
            print("deck", fly(h, 60.0, [&](Heli& m, double t) {
                      hold.target = 25.0 - t;
                      hold.apply(m, TobrinTest::kHostFrame, 1.0);
                      if (t > 40.0)
                          m.setThrottle(0.0);
                      m.setWheelBrakeOnOff(t > 50.0);
                      m.setSurfaceProp(1.0, Vec(nx, ny, 0.0), Vec(3.0, 0.0, 0.5), Vec(10.0, 0.0, 5.0), 0.05f, 0.0f);
                  }));
        });
    }

    // Damage in flight for each rotor scheme: a blade, the tail, wheels, an engine.
    for (int scheme = 0; scheme < 3; ++scheme) {
        AIHelicopterInit r;
        r.rotorScheme = scheme;
        Heli h(r);
        TobrinTest::HeightHold hold(8.0);
        TobrinTest::placeOnGround(h, r, true);
        h.setPedalFade(scheme == 1);
        char name[32];
        std::snprintf(name, sizeof name, "damage-scheme%d", scheme);
        print(name, fly(h, 50.0, [&](Heli& m, double t) {
                  hold.apply(m, TobrinTest::kHostFrame);
                  m.setRudder(0.5 * Portable::sin(t));
                  if (std::fabs(t - 20.0) < 1e-9)
                      m.setStructureIF(65, 0.0);
                  if (std::fabs(t - 25.0) < 1e-9)
                      m.setStructureIF(55, 0.0);
                  if (std::fabs(t - 30.0) < 1e-9)
                      m.setStructureIF(84, 0.3);
                  if (std::fabs(t - 31.0) < 1e-9)
                      m.setStructureIF(85, 0.0);
                  if (std::fabs(t - 35.0) < 1e-9)
                      m.setStructureIF(11, 0.0);
                  if (t > 40.0)
                      hold.target = 1.0;
                  level(m);
              }));
    }

    // A tail-wheel helicopter with three engines on skids; rotor held, then
    // released; freeze in both modes; fuel running out.
    {
        AIHelicopterInit r;
        r.enginesNum = 3;
        r.bladesNum = 4;
        r.gearType = 0;
        r.rpm = -250.0;
        r.supportGearPos_l = Vec(-4.0, -1.86, 0.0);
        Heli h(r);
        TobrinTest::placeOnGround(h, r, true, 3.0);
        print("skids-3eng-fuel", fly(h, 60.0, [&](Heli& m, double t) {
                  m.setThrottle(t < 30.0 ? 0.45 : 0.2);
                  m.setRotorFixed(t > 5.0 && t < 7.0);
                  m.setFreeze(t > 10.0 && t < 11.0 ? AIFreezeMotion
                                                   : (t > 12.0 && t < 13.0 ? AIFreezeAll : AIFreezeNone));
                  m.setPayload(t > 14.0 && t < 14.01 ? 300.0 : 0.0, Vec(1.0, 0.0, 0.5));
                  level(m);
              }));
    }

    // Aerodyne rolling, steering by castor, braking, rolling back.
    {
        AIAerodyneInit r;
        Aero a(r, 0.006);
        TobrinTest::setUpOnGear(a, r, Vec(10.0, 0.0, 2.0), 0.5);
        print("aero-roll", fly(a, 60.0, [&](Aero& m, double t) {
                  m.setWheelBrakeOnOff(t > 20.0 && t < 25.0);
                  if (std::fabs(t - 30.0) < 1e-9)
                      m.initHotStart(m.getPosition(), 0.5f, Vec(-6.0, 0.0, 1.0));
                  m.setStickX(Portable::sin(t));
                  m.setRudder(Portable::cos(t));
                  m.setThrottle(0.5 + 0.5 * Portable::sin(t));
                  level(m);
              }));
    }

    // Aerodyne with a support pair and main wheels only, parked on a slope
    // with a moving surface, then dropped from the air.
    {
        AIAerodyneInit r;
        r.gearType = 1;
        r.supportGearPos_l = Vec(4.41, -1.86, 1.2);
        Aero a(r, 0.006);
        TobrinTest::setUpOnGear(a, r, Vec(), 0.5);
        const double ny = Portable::cos(0.1), nz = Portable::sin(0.1);
        print("aero-pair-slope", fly(a, 40.0, [&](Aero& m, double t) {
                  if (std::fabs(t - 20.0) < 1e-9)
                      m.initAirStart(Vec(0.0, 4.0, 0.0), Vec(5.0, -1.0, 0.0), 0, 0.1f, 0);
                  m.setFuel(100.0 - t);
                  m.setSurfaceProp(0.0, Vec(0.0, ny, nz), Vec(0.2, 0.0, 0.0), Vec(), 0.0f, 0.0f);
              }));
    }
    // A bare rigid body for every order of its principal moments, tumbling
    // under a moment and an off-centre force, with mass changes with and
    // without a change of inertia.
    {
        const double moments[6][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}};
        Digest d;
        Vec last;
        for (const auto& m : moments) {
            DynamicBody b(0.01);
            DynamicState s;
            s.mass = 500.0;
            s.momentOfInertia = Vec(1000.0 * m[0], 1000.0 * m[1], 1000.0 * m[2]);
            s.massCenter = Vec(0.1, -0.2, 0.05);
            s.rotateSpeed = Vec(0.3, 1.1, -0.7);
            s.yaw = 0.4f;
            s.pitch = -0.2f;
            s.roll = 0.9f;
            b.init(s);
            for (int i = 0; i < 3000; ++i) {
                b.addMoment_l(Vec(50.0 * Portable::sin(0.01 * i), 20.0, -30.0 * Portable::cos(0.02 * i)));
                b.addForce_l(Vec(0.0, 4905.0, 100.0), Vec(1.0, 0.5, -0.3));
                b.addForce_w(Vec(0.0, -4905.0, 0.0));
                if (i % 500 == 0)
                    b.changeMass__MassPos_l__MOI_l(-1.0, Vec(0.5, 0.0, 0.0), Vec());
                if (i % 700 == 0)
                    b.changeMass__MassPos_l__MOI_l(2.0, Vec(0.0, 0.3, 0.0), Vec(5.0, -3.0, 1.0));
                b.simulate(0.01);
                b.resetForce();
                b.resetMoment();
                addBody(d, b);
            }
            last = b.position_w;
        }
        print("body-inertia-orders", Result{d.value(), 18000, last});
    }
    // One rotor step over a sweep of collective, rotor speed, blade chord,
    // density and air velocity: negative, zero and huge thrust, the root
    // bracket running out, Newton using up its steps, ground effect.
    {
        Digest d;
        DynamicBody b(0.006);
        AIRotor rotor(&b, AIRotorInit());
        struct Air : Weather::IAtmosphere {
            double rho = 1.225;
            void getAirTemperature(const Vec&, double* p, double* t) const override {
                *p = 101325.0;
                *t = 288.15;
            }
            void getAirState(const Vec&, double* p, double* t, double* a, double* r) const override {
                *p = 101325.0;
                *t = 288.15;
                *a = 340.0;
                *r = rho;
            }
            Vec getWindVelocity(const Vec&, double) const override { return Vec(3.0, 0.0, -1.0); }
            int getSurfaceCategory(Vec) const override { return 0; }
        } air;
        rotor.atmosphere = &air;
        int cases = 0;
        for (double pitchDeg : {-20.0, -3.0, 0.0, 6.0, 12.0, 25.0, 60.0})
            for (double rel : {0.0, 0.05, 1.0, 3.0})
                for (double chord : {0.0, 0.53, 40.0})
                    for (double rho : {0.0, 1.225, 1e-6})
                        for (const Vec& v : {Vec(), Vec(40.0, 0.0, 0.0), Vec(10.0, -20.0, 5.0), Vec(0.0, 30.0, 0.0)}) {
                            DynamicState s;
                            s.position = Vec(0.0, 100.0, 0.0);
                            s.velocity = v;
                            s.rotateSpeed = Vec(0.0, 0.3, 0.0);
                            s.pitch = 0.1f;
                            b.init(s);
                            air.rho = rho;
                            rotor.pitch = pitchDeg * 0.017453292519943295;
                            rotor.bladeChord = chord;
                            rotor.omega = rel * rotor.omegaNom;
                            rotor.shaftPower = 1e6;
                            rotor.enginesEngaged = 2;
                            rotor.heightAboveGround = 3.0;
                            rotor.simulate(0.1);
                            d.add(rotor.thrust);
                            d.add(rotor.flowVelocity);
                            d.add(rotor.omega);
                            ++cases;
                        }
        print("rotor-sweep", Result{d.value(), cases, Vec(rotor.thrust, rotor.flowVelocity, rotor.omega)});
    }
    return 0;
}
