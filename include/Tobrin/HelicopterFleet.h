// N helicopters owned and stepped together, for hosts that fly many: controls
// and ground go in and state comes out in arrays, and simulate spreads the
// fleet over threads that are started once. Array shapes, units, threads and
// the bit-for-bit equivalence with lone models: see ModelFleet.h.
//
//     HelicopterFleet fleet(1000);                 // default helicopters
//     fleet.setFuel(fuel);                         // fuel[1000], kg
//     fleet.initHotStart(positions, yaws);         // positions[1000 * 3], yaws[1000]
//     for (;;) {                                   // every host frame
//         fleet.setSurface(heights);               // level, still ground under each
//         fleet.setControls(sx, sz, pedals, collective);
//         fleet.simulate(frame);                   // all cores
//         fleet.positions(xyz);
//     }
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/Export.h"
#include "Tobrin/HelicopterPilot.h"
#include "Tobrin/PilotedFleet.h"

namespace Karvex {
namespace Tobrin {

class TOBRIN_API HelicopterFleet : public PilotedFleet<AIHelicopterFM, HelicopterPilot> {
public:
    // n helicopters built from the record, each as AIHelicopterFM(init) is.
    explicit HelicopterFleet(std::size_t n, const AIHelicopterInit& init = AIHelicopterInit());
    // n copies of the pattern, state included (placed where it is: move them
    // with initHotStart or model(i).setPositionState).
    HelicopterFleet(std::size_t n, const AIHelicopterFM& pattern);

    // getRotorRelativeRPM of each helicopter into out (n values, 1 nominal).
    void rotorRelativeRPM(double* out) const;

    // pilot(i) and the simulate forms that fly the pilots: see PilotedFleet.h.

    // Goals for every pilot from arrays (shapes as in ModelFleet.h), each the
    // single pilot's call on each pilot in turn. Every value is checked first:
    // a NaN or an infinity anywhere (or a speed not above 0) fails the whole
    // call with std::invalid_argument naming the aircraft, and no goal changes.
    // heights n values; positions and points n x 3; yaws n values (null: 0);
    // speeds n values; velocities n x 3 (null: still points).
    void takeOff(const double* heights);
    void hover(const double* positions, const double* yaws);
    void flyTo(const double* positions, const double* speeds);
    void land(const double* points, const double* yaws, const double* velocities = nullptr);
    // arrived() and mode() of each pilot into out (n values: 0 or 1; the
    // Mode as its number, Idle 0 .. Landed 5).
    void arrived(std::uint8_t* out) const;
    void pilotModes(std::int32_t* out) const;
};

}  // namespace Tobrin
}  // namespace Karvex
