// The stages of the models' steps, one file per class under src/kernel/.
// Each stage is a short function named after what it computes; a model's
// doSimulate is the list of its stages in their order. The operations and
// their order are the models' own, so the stages compute the same bits.
#pragma once

#include "Halvek/Optimizable.h"
#include "Math/Vector.h"
#include "Tobrin/AIRotor.h"
#include "Tobrin/Kernel.h"

// A stage's definition: the stages of a step are compiled into the one
// function of that step (no call per stage), defined in the same file.
#define TOBRIN_STAGE [[gnu::always_inline]] inline

namespace Karvex {
namespace Tobrin {

class AIHelicopterFM;

namespace detail {

struct Kernel {
    // ---- the helicopter's step (HelicopterStep.cpp)
    static void stepHelicopter(AIHelicopterFM& h);
    // Fuel, APU and engines; returns the power at the rotor shaft, W, and
    // counts the engines coupled to it.
    static double stepPowerPlant(AIHelicopterFM& h, double dt, bool plain, int& engaged);
    // The rotor's inputs, its step, and the phase of its blades.
    static void stepRotor(AIHelicopterFM& h, double shaftPower, int engaged, double dt, bool plain);
    // Thrust along the tilted disc, yaw control and damping, blade shake.
    static void applyRotorForces(AIHelicopterFM& h, double shaftPower);
    static void yawTerms(AIHelicopterFM& h, const Math::Vector<3, double>& va, double P, double& Kp, double& Kd);
    static void shakeBody(AIHelicopterFM& h);
    // The airframe's forces and the tail skid.
    static void stepAirframeAndTail(AIHelicopterFM& h, double dt, bool plain);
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

}  // namespace detail
}  // namespace Tobrin
}  // namespace Karvex
