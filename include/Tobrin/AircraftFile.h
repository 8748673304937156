// Aircraft files: one aircraft's parameter record as JSON, read strictly and
// written exactly. Part of the companion library libtobrin-files (CMake
// target Tobrin::files, pkg-config tobrin-files); the flight models in
// libtobrin read no files.
//
//   {
//     "format": "tobrin-aircraft/1",
//     "kind": "helicopter",                 // or "aerodyne"
//     "name": "...", "source": "...", "description": "...", "fuel_capacity": 1200,
//     "empty_mass": 7000,
//     "main_gear_pos_l": [-0.41, -1.81, -1.34],
//     "power_table": [[0, -325.4, 2628.9], [0, -325.4, 2628.9], [0, -325.4, 2628.9], [0, -325.4, 2628.9]]
//   }
//
// Every record field by its C and Python name (the list in Tobrin/tobrin_fields.h),
// vectors as [x, y, z], tables as arrays of rows; a field left out keeps the
// record's default. The four metadata keys are optional. Anything else is
// refused: an unknown key, a wrong type or shape, a number that is not
// finite or lies outside the field's bounds, a missing or unknown format,
// the other kind, a key given twice. Each refusal is one AircraftFileError
// whose message names the file, line and column, and the field:
//   heli.json:3:2: blade_num: unknown field (did you mean blades_num?)
// (lines and columns from 1, columns counting bytes). Written numbers read
// back to the same bits. toJson writes any record; one with a value outside
// its field's bounds, or not finite, is written as it is and refused when
// read.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/Export.h"

namespace Karvex {
namespace Tobrin {

class TOBRIN_API AircraftFileError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The metadata keys of a file; none of them changes the record.
struct AircraftInfo {
    std::string name;                    // the type, e.g. "medium twin helicopter (default record)"
    std::string source;                  // where the figures come from
    std::string description;             // anything else a reader should know
    std::optional<double> fuelCapacity;  // kg the tanks hold, 0..AIAerodyneFM::kMaxFuel
};

TOBRIN_API AIHelicopterInit readHelicopterInit(const std::string& path);
TOBRIN_API AIAerodyneInit readAerodyneInit(const std::string& path);
// The same from the text of a file; messages name it "<string>".
TOBRIN_API AIHelicopterInit parseHelicopterInit(const std::string& json);
TOBRIN_API AIAerodyneInit parseAerodyneInit(const std::string& json);
// Every field of the record, one a line, in the list's order.
TOBRIN_API std::string toJson(const AIHelicopterInit& record);
TOBRIN_API std::string toJson(const AIAerodyneInit& record);

// The same with the metadata: read into info (keys not given are left
// empty), written from it (empty strings and an absent capacity left out).
TOBRIN_API AIHelicopterInit readHelicopterInit(const std::string& path, AircraftInfo& info);
TOBRIN_API AIAerodyneInit readAerodyneInit(const std::string& path, AircraftInfo& info);
TOBRIN_API AIHelicopterInit parseHelicopterInit(const std::string& json, AircraftInfo& info);
TOBRIN_API AIAerodyneInit parseAerodyneInit(const std::string& json, AircraftInfo& info);
TOBRIN_API std::string toJson(const AIHelicopterInit& record, const AircraftInfo& info);
TOBRIN_API std::string toJson(const AIAerodyneInit& record, const AircraftInfo& info);

}  // namespace Tobrin
}  // namespace Karvex
