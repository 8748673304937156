// The command line of tobrin-sim, on CLI11: one subcommand per scenario and
// one for the fleet, each with the options that apply to it and no others.
// A bare command line (no scenario named) is ground-start.
#pragma once

#include <string>
#include <vector>

#include "Scenario.h"

#include "Fleet.h"
#include "Viewers.h"

namespace TobrinSim {

// Options of every scenario.
struct ScenarioArgs {
    double rate = 60.0;  // host frames per second
    std::string csv;     // telemetry file, or empty
    long every = 1;      // with csv: every Nth frame
    std::string plot;    // picture of the run, or empty
    std::string saveState;  // snapshot of the aircraft to write, or empty
    double at = -1.0;       // with saveState: at the first frame at or past this many seconds
    std::string loadState;  // snapshot the aircraft starts from, or empty
    std::vector<Waypoint> route;  // route: --route, or empty for its own
    std::string aircraft;  // aircraft file flown in place of the default, or empty
};

// What the command line asks for.
struct Args {
    std::string scenario = "ground-start";  // a scenario's name, "fleet" or "aircraft"
    std::string aircraftFile;               // the file "aircraft" checks
    bool quiet = false;                     // no progress lines
    ScenarioArgs run;                       // when scenario is not "fleet"
    FleetOptions fleet;                     // when it is
    ViewerOptions viewers;                  // FlightGear, ACMI (the fleet: ACMI only)
};

// Limits the command line checks.
constexpr double kMinRate = 10.0, kMaxRate = 10000.0;  // Hz
constexpr long kMaxEvery = 1000000;                    // frames
constexpr long kMaxAircraft = 10000000;                // fleet N (memory is checked too)
constexpr double kMaxSeconds = 86400.0;                // fleet --seconds
// The shortest fleet run, s: one 60 Hz frame (to within a rounding, so that
// the frame's length written out to six digits still passes).
constexpr double kMinSeconds = (1.0 - 1e-5) / 60.0;
constexpr long kMaxThreads = 1024;                     // fleet --threads
constexpr long kMaxFramesPerCall = 5184000;            // fleet --frames-per-call (kMaxSeconds at 60 Hz)
constexpr double kMaxSpeed = 1e6;                      // --speed, times real time
constexpr double kMaxAt = 86400.0;                     // --at, s

// Reads the arguments into a. Returns -1 to run; otherwise the exit status:
// 0 after --help (printed to stdout), 2 after a usage error (the message,
// and where to find the options, printed to stderr).
int parseCommandLine(int argc, char** argv, Args& a);

}  // namespace TobrinSim
