// A fleet of helicopters hovering near the ground, flown on every core:
// how many aircraft one core keeps in real time.
#pragma once

struct FleetOptions {
    int aircraft = 1000;    // helicopters in the fleet
    double seconds = 10.0;  // simulated time, s
    int threads = 0;        // worker threads; 0 = all cores
    bool quiet = false;     // only the summary
};

// Runs the fleet and prints its figures; the last line is
// "aircraft-seconds per CPU-second: X". Returns 0 on success.
int runFleet(const FleetOptions&);
