// What the example host records of a run: one Sample per host frame, written
// as CSV (a header naming every column with its unit) and kept for the plots,
// and the one-line progress report printed while a scenario runs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "OutputFile.h"

namespace TobrinSim {

// One host frame. Angles in degrees and speeds in percent here, for people;
// the models themselves work in radians and relative speeds.
struct Sample {
    double time = 0.0;                          // s since the scenario began
    double x = 0.0, y = 0.0, z = 0.0;           // body origin, world, m
    double height = 0.0;                        // gear height above the surface under the aircraft, m
    double groundY = 0.0;                       // world height of that surface, m
    double vx = 0.0, vy = 0.0, vz = 0.0;        // world velocity, m/s
    double groundSpeed = 0.0;                   // horizontal speed over the surface under the aircraft, m/s
    double yaw = 0.0, pitch = 0.0, roll = 0.0;  // deg
    double yawRate = 0.0;                       // deg/s about the body's up axis
    double rotorRpm = 0.0;                      // rotor speed, % of nominal
    double apuRpm = 0.0;                        // APU speed, % (-100 while started but not yet turning)
    double engine1Rpm = 0.0, engine2Rpm = 0.0;  // gas-generator speeds, %
    double fuel = 0.0;                          // kg
    double nx = 0.0, ny = 0.0, nz = 0.0;        // load factor, body axes, g
    double strutSupport = 0.0, strutLeft = 0.0, strutRight = 0.0;  // strut compression, 0 extended..1 bottomed
    double noseWheel = 0.0;  // support-leg wheel angle, fraction of its limit, + to the left
    double stickX = 0.0, stickZ = 0.0, pedals = 0.0, collective = 0.0;  // lagged control positions
    double brakes = 0.0;                                                // 1 when the wheel brakes are on
    double refX = 0.0, refZ = 0.0;            // scenario reference point (pad, deck spot), world, m
    double refHeight = 0.0;                   // world height of the surface at that point (the deck's), m
    double relForward = 0.0, relRight = 0.0;  // aircraft from that point, along and across its heading, m
    double rotorIF = 1.0;                     // rotor integrity, 1 intact
    std::string phase;                        // what the scenario is doing

    // For the viewers (FlightGear, ACMI), not written to the CSV: the body
    // axes in world axes (rows forward, up, right, as getOrientation), the
    // body rates and velocity, and the ship that carries the reference point.
    double axes[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    double rate_l[3] = {0.0, 0.0, 0.0};      // rad/s about body x, y, z
    double velocity_l[3] = {0.0, 0.0, 0.0};  // m/s along body x, y, z
    bool ship = false;                       // a ship sails in this scenario
    double shipX = 0.0, shipZ = 0.0;         // its centre, world, m (its waterline at y = 0)
    double shipYaw = 0.0;                    // its heading, rad, as the aircraft's yaw
};

// Names, units and values of the numeric columns, in file order.
struct Column {
    const char* name;
    const char* unit;
    double Sample::*value;
};
const std::vector<Column>& columns();
// Index (1-based, for gnuplot) of a column by name; 0 if there is none.
int columnNumber(const char* name);

// Writes every Nth sample to a CSV file; the phase is the last, quoted
// column. The file appears under its name when it is closed (OutputFile.h);
// until then an earlier file of that name stays as it was.
class CsvWriter {
public:
    CsvWriter() = default;
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // False (with errno set) when the file cannot be created.
    bool open(const std::string& path, int every);
    bool isOpen() const { return file_.isOpen(); }
    void write(const Sample& s);
    // Puts the rows written so far in place; false (with errno set) when a
    // write failed on the way (a full disk), and then nothing is put there.
    bool close();

private:
    OutputFile file_;
    int every_ = 1;
    long count_ = 0;
};

// Writes the numeric columns separated by blanks, phase last (for gnuplot).
void writeDataRow(std::FILE* f, const Sample& s, char separator);

// One line for people: time, phase, rotor, engines, APU, height, speed over the
// ground under the aircraft, vertical speed, fuel, load factor.
std::string progressLine(const Sample& s);

// Which samples a run prints as progress lines: the first, the first of
// every phase, and one every kProgressSeconds of simulated time (on a whole
// multiple of it), so that a run of minutes says what it does in a screen
// or two (ground-start's 414 s: 100 lines with the phases and the end).
class ProgressLog {
public:
    static constexpr double kProgressSeconds = 5.0;
    // True when s is to be printed.
    bool due(const Sample& s, bool phaseChanged);

private:
    long lastPeriod_ = -1;
};

}  // namespace TobrinSim
