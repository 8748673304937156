// The fleet run of the example host: N helicopters hovering near the ground
// side by side, to measure how many aircraft one core keeps in real time.
// main.cpp calls runFleet; Fleet.cpp implements it (threads), and while that
// file is absent FleetPlaceholder.cpp stands in with one thread.
#pragma once

namespace TobrinSim {

struct FleetOptions {
    int aircraft = 1000;    // helicopters
    double seconds = 10.0;  // simulated seconds of hover that are timed
    int threads = 0;        // worker threads; 0: one per core
    bool quiet = false;     // no progress output, only the result
};

// Runs the fleet and prints its throughput; the process exit status: 0 when
// every aircraft stayed healthy, 1 when one went wrong.
int runFleet(const FleetOptions& options);

}  // namespace TobrinSim
