// Fixed-step scheduler: turns a host call simulate(dt) into whole steps of
// the object's own length. Base of every model but the gear post, and of the
// base library's rigid body.
//
// Part of the platform because the platform's rigid body derives from it;
// its namespace stays the models' own, where hosts have always named it.
#pragma once

#include <cmath>

#include "Halvek/Export.h"

namespace Karvex {
namespace Tobrin {

class HALVEK_API Optimizable {
public:
    // Length of one step, s; always greater than 0. Its owner may change it
    // at any time, also from within doSimulate.
    double step;
    // Time handed in and not yet consumed by whole steps, s.
    double accumulator;

    explicit Optimizable(double step_) : step(step_), accumulator(0.0) {}
    Optimizable(const Optimizable&) = default;
    Optimizable& operator=(const Optimizable&) = default;
    virtual ~Optimizable() = default;

    // Advances by dt seconds in whole steps. Both the subtraction and the next
    // comparison use the step length in force after doSimulate returned, so a
    // step that changes its own length is charged at the new length.
    //
    // A NaN, infinite or negative dt is ignored: a NaN would poison the
    // accumulator and stop the object for good, an infinite one would never
    // return, and time does not run backwards. So is any dt while the step is
    // not positive (zero, negative or NaN): the loop could never consume the
    // time and would not return.
    //
    // A frame longer than kMaxFrame (60 s) is cut to 60 s, so one call runs
    // at most 60 s / step steps (10,000 for an aircraft near the ground, a few
    // milliseconds): a host that pauses and then hands in the paused time
    // gets its call back promptly, and the model has flown 60 s. A step so
    // short that subtracting it leaves the accumulator as it was could never
    // end the loop either; such an object drops the time instead.
    static constexpr double kMaxFrame = 60.0;  // s
    void simulate(double dt) {
        simulateWith(dt, [this] { doSimulate(); });
    }

    // simulate with stepOnce() in place of doSimulate(): for an owner that
    // has a shorter step of its own for the frames where it knows it applies.
    template <class Step>
    void simulateWith(double dt, Step&& stepOnce) {
        if (!(dt >= 0.0) || dt == HUGE_VAL)
            return;
        const double d = dt < kMaxFrame ? dt : kMaxFrame;
        if (gather(d))
            return;
        if (!(step > 0.0))
            return;
        accumulator += d;
        if (accumulator - step == accumulator) {
            accumulator = 0.0;
            return;
        }
        while (accumulator >= step) {
            stepOnce();
            accumulator -= step;
        }
    }

    // Adds a frame dt already known to lie in [0, kMaxFrame] when no step
    // falls due, as simulate would, and says whether it did; otherwise changes
    // nothing (docs/proofs.md; Optimizable.ShortFrameOnlyGrowsTheAccumulator).
    bool gather(double dt) {
        const double a = accumulator + dt;
        if (!(a >= 0.0 && a < step))
            return false;
        accumulator = a;
        return true;
    }

protected:
    // Exactly one step of length `step`.
    virtual void doSimulate() = 0;
};

}  // namespace Tobrin
}  // namespace Karvex
