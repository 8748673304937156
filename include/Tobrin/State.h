// Snapshots: a model's whole state as bytes, and the model made again from
// them, bit for bit. A model restored from a snapshot goes on exactly as the
// one that was saved (given the same calls), in this process or another, on
// this machine or another: the bytes are little-endian IEEE-754 whatever the
// machine. The layout is described in docs/state-format.md.
//
// What a snapshot holds: everything the model is, its record included (body
// mass and inertia, gear geometry and springs; for a helicopter rotor,
// engines, airframe, rotor scheme and the part counts) and every value of
// its state (body, controls and their lags, fuel and payload, every gear
// leg's wheel, hold, castor, steering and damage; a helicopter's rotor,
// engines, APU, start sequence, airframe, tail, blade damage, and where each
// part's scheduler stands in its step). It does not hold the atmosphere: a
// restored model queries its own, as before.
//
// A helicopter is saved as a helicopter whatever static type it is handed
// in as (an AIHelicopterFM through an AIAerodyneFM reference), and restores
// only into a helicopter; an aerodyne's snapshot only into a plain aerodyne.
// A class a host derived from a model or from AIGearPost is saved and
// restored for what the library's classes hold.
//
//     std::vector<std::uint8_t> s = saveState(heli);   // about 3 kB
//     ...
//     restoreState(heli, s.data(), s.size());          // heli is as it was
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/Export.h"

namespace Karvex {
namespace Tobrin {

// Bytes restoreState refuses: empty, cut short or too long, corrupted (the
// checksum differs), not a snapshot at all, a newer format than this library
// reads, a snapshot of the other kind of model, or a fleet's of another size.
// The model (or fleet) it was given is left exactly as it was.
class TOBRIN_API StateError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
    ~StateError() override;
};

// The snapshot of model (see above). Saving changes nothing in the model and
// gives the same bytes each time.
TOBRIN_API std::vector<std::uint8_t> saveState(const AIAerodyneFM& model);

// The same into a buffer of the caller's: returns the snapshot's size in
// bytes and writes it into buffer only if capacity holds it all (buffer may
// then be null: a call with capacity 0 asks for the size). Allocates nothing.
TOBRIN_API std::size_t saveState(const AIAerodyneFM& model, std::uint8_t* buffer, std::size_t capacity);

// Makes model what the snapshot says: its record and its state. Where the
// snapshot's record has other parts than the model (another number of blades
// or engines, a pair of support legs where the model has one leg, a tail
// skid), the model's parts are rebuilt to match; otherwise nothing is
// allocated. The model keeps its atmosphere. Throws StateError for bytes it
// refuses (see there), std::bad_alloc if the parts cannot be rebuilt; either
// way the model is left exactly as it was: the whole snapshot is read and
// checked, and any new parts are made, before anything in the model changes.
// A part the snapshot has no place for goes (a second support leg, a tail
// skid, engines beyond its count), and with it what getGearPost or getEngine
// gave for it; the parts that stay keep their addresses.
TOBRIN_API void restoreState(AIAerodyneFM& model, const std::uint8_t* data, std::size_t size);

}  // namespace Tobrin
}  // namespace Karvex
