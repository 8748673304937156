// The helicopter's step as its stages, in their order: power plant, rotor,
// rotor forces, airframe and tail, start sequence, then the aerodyne's step
// (controls, fuel mass, gravity, gear, body).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "Halvek/Elementary.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/AttitudeMatrix.h"
#include "Weather/StandardAtmosphere.h"
#include "kernel/AerodyneStages.h"
#include "kernel/Kernel.h"

namespace Karvex {
namespace Tobrin {
namespace detail {

using Vec = Math::Vector<3, double>;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kApuRate = 0.25;              // per second, up and down
constexpr double kHandOver = 0.7;              // engine speed that starts the next one
constexpr double kTiltLimit = 0.35;            // rad, disc tilt
constexpr double kRollPitchDamping = 60000.0;  // N m per rad/s
constexpr double kImbalance = 12000.0;         // N per m of diameter at nominal speed

// The start sequence keeps its phase in its clock, startTime (0: none runs).
// The APU alone until the rotor brake comes off at kBrakeReleaseTime; then
// the engines start in turn, each when the one before runs; once the last
// runs the clock moves on to kSettleTime and the APU stops; past kDoneTime
// the engines go over to their governed mode and the clock stops.
constexpr double kBrakeReleaseTime = 65.0;  // s after start
constexpr double kSettleTime = 1000.0;      // s
constexpr double kDoneTime = 1060.0;        // s
enum class StartPhase { Apu, EnginesInTurn, Settling };
StartPhase startPhase(double startTime) {
    if (!(startTime > kBrakeReleaseTime))
        return StartPhase::Apu;
    return startTime < kSettleTime ? StartPhase::EnginesInTurn : StartPhase::Settling;
}

}  // namespace

[[gnu::noinline]] void simulatePart(Optimizable& p, double dt) { p.simulate(dt); }

// Each rule names its case of HelicopterFramePath.FliesAsTheFullStepDoes;
// docs/proofs.md gives the argument that none of them can change between
// the frame's test and its last step.
TOBRIN_STAGE bool Kernel::commonFrame(const AIHelicopterFM& h) {
    const Weather::IAtmosphere* air = h.getAtmosphere();
    const auto ownPost = [air](const AIGearPost* p) { return !p || (isOwnPost(*p) && p->atmosphere_ == air); };
    // A host's class may step otherwise (HelicopterFramePath.DerivedClassTakesTheFullPath).
    if (&typeid(h) != &typeid(AIHelicopterFM) && typeid(h) != typeid(AIHelicopterFM))
        return false;
    // Only the library's atmosphere, which calls no host code, so nothing in
    // the steps changes what follows ("a host's atmosphere").
    if (!air || typeid(*air) != typeid(Weather::StandardAtmosphere) || h.rotor->atmosphere != air)
        return false;
    // Freeze changes only through setFreeze ("frozen for a while").
    if (h.freeze != AIFreezeNone)
        return false;
    // The steps themselves set kHighStep or kNearStep ("a host's step length").
    if (!(h.step >= 0.0 && h.step < Optimizable::kMaxFrame))
        return false;
    // A start sequence, an APU that runs or winds down ("cold start with its
    // start sequence", "start sequence stopped within the flight").
    std::uint64_t apu;
    std::memcpy(&apu, &h.apuRelativeRPM, sizeof apu);
    if (h.startTime > 0.0 || h.apuOn || apu != 0)
        return false;
    // Damage and the pedal change only through the host ("tail broken",
    // "blade damaged within the flight", "pedal fading").
    if (h.airplane->tailBroken || h.pedalFade || (h.rotorIF < 1.0 && h.rotorIF > 0.0))
        return false;
    // Legs: the library's own class asking the model's atmosphere; castoring
    // support legs ("on the ground").
    return ownPost(h.mainPost1) && ownPost(h.mainPost2) && ownPost(h.supportPost) && ownPost(h.supportPost2) &&
           ownPost(h.tailGearPost) && h.supportPost->selfAttitude && (!h.supportPost2 || h.supportPost2->selfAttitude);
}

TOBRIN_STAGE void Kernel::simulateHelicopter(AIHelicopterFM& h, double dt) {
    if (commonFrame(h)) {
        FrameState frame;
        frame.bodyInStep = bodyInStep(h);
        frame.movingControls = movingControls(h);
        h.simulateWith(dt, [&h, &frame] { stepHelicopter(h, true, &frame); });
    } else {
        h.Optimizable::simulate(dt);
    }
}

TOBRIN_STAGE void Kernel::stepHelicopter(AIHelicopterFM& h, bool common, FrameState* frame) {
    if (!common && h.rotor->atmosphere != h.getAtmosphere())
        h.partsFollowAtmosphere();
    const double dt = h.step;
    const bool plain = common || (dt >= 0.0 && dt < Optimizable::kMaxFrame);

    int engaged = 0;
    const double P = stepPowerPlant(h, dt, plain, engaged, common);
    stepRotor(h, P, engaged, dt, plain);
    applyRotorForces(h, P, common);
    stepAirframeAndTail(h, dt, plain, common, frame);
    if (!common && h.startTime > 0.0)
        stepStartSequence(h, dt);
    if (common)
        runAerodyne(h, true, frame);
    else
        stepAerodyne(h);
}

TOBRIN_STAGE double Kernel::stepPowerPlant(AIHelicopterFM& h, double dt, bool plain, int& engaged, bool common) {
    // Fuel exhaustion stops the power plant.
    if (h.fuel <= 0.0) {
        h.fuel = 0.0;
        h.apuOn = false;
        for (std::uint32_t i = 0; i < h.enginesNum; ++i)
            h.engines[i]->mode = 0;
    }

    // APU spins up or down in 4 s; one switched off and stopped stays at +0.
    if (common) {
    } else if (h.apuOn && h.startTime > h.APU_RPM_Delay) {
        const double a = h.apuRelativeRPM + kApuRate * dt;
        h.apuRelativeRPM = a < 1.0 ? a : 1.0;
    } else {
        const double a = h.apuRelativeRPM - kApuRate * dt;
        h.apuRelativeRPM = a > 0.0 ? a : 0.0;
    }

    // Engines: collective as throttle, rotor droop to the governor (one
    // droop serves them all: the engines do not touch the rotor). Held in
    // locals, which the compiler could not tell the engines' stores leave alone.
    double P = 0.0;
    const double droop = 1.0 - relativeSpeed(*h.rotor);
    const double throttle = h.throttlePos;
    double fuelLeft = h.fuel;
    AITurboshaft* const* const eng = h.engines;
    const std::uint32_t n = h.enginesNum;
    for (std::uint32_t i = 0; i < n; ++i) {
        AITurboshaft& e = *eng[i];
        e.throttle = throttle;
        e.rotorDroop = droop;
        stepPart(e, dt, plain);
        P += e.power;
        fuelLeft -= e.fuelFlow * dt;
        if (e.mode != 0)
            ++engaged;
    }
    h.fuel = fuelLeft;

    // Tail rotor share, then the transmission loss.
    if (h.rotorScheme == RotorSchemeTailRotor)
        P = P * (0.85 + 0.05 * h.rotor->omegaSign * h.rudderPos);
    return 0.98 * P;
}

TOBRIN_STAGE void Kernel::stepRotor(AIHelicopterFM& h, double shaftPower, int engaged, double dt, bool plain) {
    AIRotor& rotor = *h.rotor;
    rotor.pitch = (15.0 * h.throttlePos + 3.0) * kDegToRad;
    rotor.shaftPower = shaftPower;
    rotor.enginesEngaged = engaged;
    stepPart(rotor, dt, plain);

    double& phase = h.rotorPhase;
    phase += rotor.omega * dt;
    if (phase >= kTwoPi) {
        phase -= kTwoPi;
        // More than a turn in one step: only a rotor far beyond its speed.
        if (phase >= kTwoPi)
            phase = Portable::fmod(phase, kTwoPi);
    } else if (phase < 0.0) {
        phase += kTwoPi;
        if (phase < 0.0)
            phase = Portable::fmod(phase, kTwoPi) + kTwoPi;
        if (phase >= kTwoPi)
            phase = 0.0;
    }
}

TOBRIN_STAGE void Kernel::applyRotorForces(AIHelicopterFM& h, double P, bool common) {
    DynamicBody& body = *h.body;
    // Air-relative velocity, with the airframe's latest wind.
    const Vec va = body.getVelocity_l() - h.airplane->wind_l;

    // Disc tilt from the stick and the airspeed, in single precision.
    float a = float(double(0.3f) * h.stickXPos + double(0.003f) * va.x - 0.07);
    a = a < float(kTiltLimit) ? a : float(kTiltLimit);
    a = a > -float(kTiltLimit) ? a : -float(kTiltLimit);
    float b = float(double(0.2617f) * h.stickZPos - double(0.003f) * va.z);
    b = b < float(kTiltLimit) ? b : float(kTiltLimit);
    b = b > -float(kTiltLimit) ? b : -float(kTiltLimit);

    // Thrust along the tilted shaft (row 1 of attitudeMatrix(kNoYaw, a, b)),
    // at the hub (and at the rear rotor).
    const Math::Vector<3, float> shaft = tiltedShaft(a, b);
    const double thrust = h.rotor->thrust * h.rotorIF;
    const Vec F = Vec(double(shaft.x), double(shaft.y), double(shaft.z)) * thrust;
    body.addForce_l(F, h.rotorPos_l);
    if (h.rotorScheme == RotorSchemeTandem)
        body.addForce_l(F, h.airplane->tailPos_l);

    // Yaw authority and damping; the airspeed matters only to a broken tail
    // or a fading pedal.
    const Vec w = body.getRotateSpeed_l();
    double Kp = 1.0, Kd = 2.0;
    if (!common && (h.airplane->tailBroken || h.pedalFade))
        yawTerms(h, va, P, Kp, Kd);
    body.addMoment_l(Vec(-kRollPitchDamping * w.x, -(Kp * thrust / 3.0) * h.rudderPos - w.y * Kd * thrust / 10.0,
                         -kRollPitchDamping * w.z));

    // A damaged blade shakes the body with a force that turns with the rotor
    // (asked first whether the rotor is intact, the usual case).
    if (!common && h.rotorIF < 1.0 && h.rotorIF > 0.0)
        shakeBody(h);
}

// A broken tail or a fading pedal changes the yaw authority and damping (and
// a lost tail rotor leaves the main rotor's torque unbalanced); out of line,
// since the usual step never needs it.
[[gnu::noinline]] void Kernel::yawTerms(AIHelicopterFM& h, const Vec& va, double P, double& Kp, double& Kd) {
    const AIRotor& rotor = *h.rotor;
    if (h.airplane->tailBroken) {
        if (h.rotorScheme == RotorSchemeTailRotor) {
            // Nothing balances the main rotor's torque any more.
            Kp = 0.0;
            Kd = 1.2;
            const double om = rotor.omega > 0.1 ? rotor.omega : 0.1;
            const double Q = rotor.destroyed ? 0.0 : -rotor.omegaSign * P / om;
            h.body->addMoment_l(Vec(0.0, Q, 0.0));
        } else if (h.rotorScheme == RotorSchemeBalanced) {
            Kd = 2.0 - Math::length(va) / 44.0;
            if (Kd < 0.0)
                Kd = 0.0;
            Kp = Kd / 2.0;
        }
    } else if (h.rotorScheme == RotorSchemeBalanced) {
        Kp = 1.0 - Math::length(va) / 88.0;
        if (Kp < 0.0)
            Kp = 0.0;
    }
}

[[gnu::noinline]] void Kernel::shakeBody(AIHelicopterFM& h) {
    const double rel = relativeSpeed(*h.rotor);
    const double K = rel * rel * kImbalance * h.rotor->diam;
    const Math::Matrix<3, float> phase = attitudeMatrix(float(h.rotorPhase), 0.0f, 0.0f);
    h.body->addForce_l(Math::row<float, double>(phase, 2) * K, h.rotorPos_l);
}

TOBRIN_STAGE void Kernel::stepAirframeAndTail(AIHelicopterFM& h, double dt, bool plain, bool common,
                                              FrameState* frame) {
    stepPart(*h.airplane, dt, plain);
    h.airplane->applyForce();
    if (h.tailGearPost && (common || !h.airplane->tailBroken)) {
        stepPost(*h.tailGearPost, dt, common, frame ? &frame->tail : nullptr);
        // A buried body comes out as a whole (the aerodyne's step); a skid in
        // the air has nothing to hand over either way.
        if (!h.tailGearPost->contactFlag || !buried(h)) {
            applyPostForces(*h.tailGearPost);
        } else {
            h.tailGearPost->force_l = Vec();
            h.tailGearPost->normalForce = 0.0;
        }
    }
}

TOBRIN_STAGE void Kernel::stepStartSequence(AIHelicopterFM& h, double dt) {
    if (h.fuel <= 0.0 || h.enginesNum == 0) {
        h.startTime = 0.0;
        return;
    }
    h.startTime += dt;
    const StartPhase phase = startPhase(h.startTime);
    h.apuOn = phase != StartPhase::Settling;
    if (phase != StartPhase::Apu) {
        h.rotor->brake = false;
        h.engines[0]->mode = 2;
    }
    for (std::uint32_t j = 0; j < h.enginesNum; ++j) {
        if (!(h.engines[j]->relativeRPM > kHandOver))
            continue;
        if (j + 1 < h.enginesNum) {
            h.engines[j + 1]->mode = 2;
        } else if (phase != StartPhase::Settling) {
            h.startTime = kSettleTime;  // the last engine runs
        } else if (h.startTime > kDoneTime) {
            for (std::uint32_t i = 0; i < h.enginesNum; ++i)
                h.engines[i]->mode = 1;
            h.startTime = 0.0;
            break;
        }
    }
}

}  // namespace detail

// The step is defined here, beside its stages, so that they are one function.
void AIHelicopterFM::doSimulate() {
    if (freeze == AIFreezeAll)
        return;
    detail::Kernel::stepHelicopter(*this, false);
}

void AIHelicopterFM::simulate(double dt) { detail::Kernel::simulateHelicopter(*this, dt); }

}  // namespace Tobrin
}  // namespace Karvex
