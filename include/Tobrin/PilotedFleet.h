// A fleet whose aircraft each have a pilot (HelicopterFleet, AerodyneFleet):
// the pilots and the simulate forms that fly them. Array shapes, units,
// threads and the bit-for-bit equivalence with lone models: see ModelFleet.h.
#pragma once

#include <cstddef>
#include <vector>

#include "Tobrin/ModelFleet.h"

namespace Karvex {
namespace Tobrin {

template <class Model, class Pilot>
class PilotedFleet : public ModelFleet<Model> {
public:
    // Aircraft i's pilot, 0 <= i < size(). Once a host has asked for one,
    // every simulate flies each pilot on the worker thread right before its
    // aircraft's step (after a host's beforeEach); a pilot without a goal
    // does nothing. Aircraft i evolves bit for bit as a lone model flown by a
    // lone pilot with the same calls.
    Pilot& pilot(std::size_t i) {
        piloted_ = true;
        return pilots_[i];
    }
    const Pilot& pilot(std::size_t i) const { return pilots_[i]; }

    // The base's simulate forms, with the pilots flown as said above.
    void simulate(double dt, unsigned threads = 0) {
        simulateFrames(dt, 1, threads, [](std::size_t, Model&) {});
    }
    template <class F>
    void simulate(double dt, unsigned threads, F&& beforeEach) {
        simulateFrames(dt, 1, threads, beforeEach);
    }
    template <class F>
    void simulateFrames(double dt, std::size_t frames, unsigned threads, F&& beforeEach) {
        if (!piloted_) {
            ModelFleet<Model>::simulateFrames(dt, frames, threads, beforeEach);
            return;
        }
        Pilot* pilots = pilots_.data();
        ModelFleet<Model>::simulateFrames(dt, frames, threads, [&beforeEach, pilots, dt](std::size_t i, Model& m) {
            beforeEach(i, m);
            pilots[i].fly(m, dt);
        });
    }

protected:
    std::vector<Pilot> pilots_;  // one per aircraft
    bool piloted_ = false;       // a host has asked for a pilot
};

}  // namespace Tobrin
}  // namespace Karvex
