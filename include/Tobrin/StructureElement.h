// The structure elements a host reports damage to with setStructureIF: the
// numbers of the host's own damage model that the helicopter maps onto its
// parts. Any other number has no effect of its own.
#pragma once

namespace Karvex {
namespace Tobrin {

enum StructureElement : int {
    StructureEngine1 = 11,  // engine 0 fails while destroyed
    StructureEngine2 = 12,  // engine 1 fails while destroyed
    StructureTail = 55,     // tail boom (and tail rotor) broken while destroyed; lost once
    StructureRotor = 63,    // the whole rotor, destroyed for good
    // Blade k (0 to 5) has three elements: StructureBlade1 + 3k loses it,
    // the next two cap its integrity (the caps are the helicopter's own).
    StructureBlade1 = 64,
    StructureBlade2 = 67,
    StructureBlade3 = 70,
    StructureBlade4 = 73,
    StructureBlade5 = 76,
    StructureBlade6 = 79,
    StructureBladeLast = 81,      // the last blade element
    StructureSupportWheels = 83,  // the support wheel or pair: its integrity as given
    StructureMainWheel1 = 84,     // the first main wheel: its integrity as given
    StructureMainWheel2 = 85,     // the second main wheel: its integrity as given
};

}  // namespace Tobrin
}  // namespace Karvex
