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

#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/Export.h"
#include "Tobrin/ModelFleet.h"

namespace Karvex {
namespace Tobrin {

class TOBRIN_API HelicopterFleet : public ModelFleet<AIHelicopterFM> {
public:
    // n helicopters built from the record, each as AIHelicopterFM(init) is.
    explicit HelicopterFleet(std::size_t n, const AIHelicopterInit& init = AIHelicopterInit());
    // n copies of the pattern, state included (placed where it is: move them
    // with initHotStart or model(i).setPositionState).
    HelicopterFleet(std::size_t n, const AIHelicopterFM& pattern);

    // getRotorRelativeRPM of each helicopter into out (n values, 1 nominal).
    void rotorRelativeRPM(double* out) const;
};

}  // namespace Tobrin
}  // namespace Karvex
