// Aircraft files in the example host: --aircraft FILE for the scenarios, and
// `tobrin-sim aircraft FILE`, which checks a file and prints what it
// describes.
#pragma once

#include <optional>
#include <string>

#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AIHelicopterFM.h"

namespace TobrinSim {

// The aircraft a scenario flies in place of the library's defaults.
struct AircraftChoice {
    std::optional<Karvex::Tobrin::AIHelicopterInit> helicopter;
    std::optional<Karvex::Tobrin::AIAerodyneInit> aerodyne;
    // The file's fuel_capacity, kg: the scenario fills the tanks to it in
    // place of its own load. Unset: the scenario's own.
    std::optional<double> fuel;

    double fuelOr(double scenarioLoad) const { return fuel ? *fuel : scenarioLoad; }
};

// Reads the file as the kind a scenario flies ("helicopter" or "aerodyne")
// into choice; false with the reader's message in why.
bool loadAircraft(const std::string& path, const std::string& kind, AircraftChoice& choice, std::string* why);

// The figure of merit the hover power estimate takes: ideal induced power
// over the power a real rotor needs. Rotors in service reach 0.6 to 0.8.
constexpr double kFigureOfMerit = 0.7;

// `tobrin-sim aircraft FILE`: the summary on stdout and 0, or the error on
// stderr and 2.
int describeAircraftFile(const std::string& path);

}  // namespace TobrinSim
