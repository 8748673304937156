// The fleet run of the example host: N helicopters hovering near the ground
// side by side, flown as a host flies them, to measure how many aircraft one
// core keeps in real time. Built on the library's HelicopterFleet.
#pragma once

#include <csignal>
#include <cstddef>

namespace TobrinSim {

// Sees the fleet as it flies (a recording of it).
class FleetObserver {
public:
    virtual ~FleetObserver() = default;
    // The fleet at time t: n positions (x, y, z, world, m) and n attitudes
    // (yaw, pitch, roll, rad, as getYaw, getPitch, getRoll), three values
    // per aircraft.
    virtual void onFleet(double t, std::size_t n, const double* positions, const double* attitudes) = 0;
};

struct FleetOptions {
    int aircraft = 1000;    // helicopters
    double seconds = 10.0;  // simulated seconds of hover that are timed
    int threads = 0;        // worker threads; 0: one per core
    bool quiet = false;     // no progress output, only the result
    // Shown the fleet before the first frame and after every Nth, or null.
    // The timed figures then include its work.
    FleetObserver* observer = nullptr;
    int observeEvery = 1;
    // Host frames per simulateFrames call (within the observer's groups);
    // 0: as many as the group, or the whole flight without an observer. 1
    // is a real-time host's loop, one hand-over to the threads per frame.
    int framesPerCall = 0;
    // Read between two calls: once it is non-zero the run stops there
    // (the host's stop signals, StopSignal.h). May be null.
    const volatile std::sig_atomic_t* stop = nullptr;
};

// The most memory a fleet run may take, bytes: beyond it the run is refused
// before it starts.
constexpr double kFleetMemoryLimit = 4e9;

// Heap bytes one helicopter of the fleet takes (its model, its parts and the
// host's height hold), measured on a small fleet built like the real one.
double fleetBytesPerHelicopter();

// Host frames in a run of that many seconds, rounded to the nearest.
int fleetFrames(double seconds);

// Runs the fleet and prints its throughput; the process exit status: 0 when
// every aircraft stayed in its hover, 1 when one did not, 2 when the fleet
// would need more than kFleetMemoryLimit or the run is shorter than a
// frame, 128 + *options.stop when that stopped it.
int runFleet(const FleetOptions& options);

}  // namespace TobrinSim
