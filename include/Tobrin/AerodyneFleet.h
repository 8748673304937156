// N aerodynes (rigid bodies on their gear, see AIAerodyneFM) owned and stepped
// together, driven through arrays. Array shapes, units, threads and the
// bit-for-bit equivalence with lone models: see ModelFleet.h.
#pragma once

#include <cstddef>
#include <vector>

#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/Export.h"
#include "Tobrin/PilotedFleet.h"
#include "Tobrin/TaxiPilot.h"

namespace Karvex {
namespace Tobrin {

class TOBRIN_API AerodyneFleet : public PilotedFleet<AIAerodyneFM, TaxiPilot> {
public:
    // n aerodynes built from the record, each as AIAerodyneFM(init, step) is
    // (step: the first step's length, s).
    explicit AerodyneFleet(std::size_t n, const AIAerodyneInit& init = AIAerodyneInit(), double step = 0.006);
    // n copies of the pattern, state included. Only the aerodyne is copied:
    // a helicopter given here loses its rotor and engines (HelicopterFleet
    // copies helicopters).
    AerodyneFleet(std::size_t n, const AIAerodyneFM& pattern);

    // pilot(i) and the simulate forms that fly the pilots: see PilotedFleet.h.
};

}  // namespace Tobrin
}  // namespace Karvex
