// N aerodynes (rigid bodies on their gear, see AIAerodyneFM) owned and stepped
// together, driven through arrays. Array shapes, units, threads and the
// bit-for-bit equivalence with lone models: see ModelFleet.h.
#pragma once

#include <cstddef>
#include <vector>

#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/Export.h"
#include "Tobrin/ModelFleet.h"
#include "Tobrin/TaxiPilot.h"

namespace Karvex {
namespace Tobrin {

class TOBRIN_API AerodyneFleet : public ModelFleet<AIAerodyneFM> {
public:
    // n aerodynes built from the record, each as AIAerodyneFM(init, step) is
    // (step: the first step's length, s).
    explicit AerodyneFleet(std::size_t n, const AIAerodyneInit& init = AIAerodyneInit(), double step = 0.006);
    // n copies of the pattern, state included. Only the aerodyne is copied:
    // a helicopter given here loses its rotor and engines (HelicopterFleet
    // copies helicopters).
    AerodyneFleet(std::size_t n, const AIAerodyneFM& pattern);

    // Aircraft i's taxi pilot, 0 <= i < size(). Once a host has asked for
    // one, every simulate flies each pilot on the worker thread right before
    // its aircraft's step (after a host's beforeEach); a pilot without a goal
    // does nothing. Aircraft i evolves bit for bit as a lone model driven by
    // a lone pilot.
    TaxiPilot& pilot(std::size_t i) {
        piloted_ = true;
        return pilots_[i];
    }
    const TaxiPilot& pilot(std::size_t i) const { return pilots_[i]; }

    void simulate(double dt, unsigned threads = 0) {
        simulateFrames(dt, 1, threads, [](std::size_t, AIAerodyneFM&) {});
    }
    template <class F>
    void simulate(double dt, unsigned threads, F&& beforeEach) {
        simulateFrames(dt, 1, threads, beforeEach);
    }
    template <class F>
    void simulateFrames(double dt, std::size_t frames, unsigned threads, F&& beforeEach) {
        if (!piloted_) {
            ModelFleet<AIAerodyneFM>::simulateFrames(dt, frames, threads, beforeEach);
            return;
        }
        TaxiPilot* pilots = pilots_.data();
        ModelFleet<AIAerodyneFM>::simulateFrames(dt, frames, threads,
                                                 [&beforeEach, pilots, dt](std::size_t i, AIAerodyneFM& m) {
                                                     beforeEach(i, m);
                                                     pilots[i].fly(m, dt);
                                                 });
    }

private:
    std::vector<TaxiPilot> pilots_;  // one per aircraft
    bool piloted_ = false;
};

}  // namespace Tobrin
}  // namespace Karvex
