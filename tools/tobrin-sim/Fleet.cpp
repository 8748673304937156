// The fleet runner: N helicopters hovering 5 m over level ground in one
// HelicopterFleet, stepped on T threads. Every host frame (60 Hz) the fleet's
// per-aircraft callback does a host's work for that helicopter on its worker
// thread, right before its step: it reports the ground and the height hold
// sets the collective. The whole flight is one simulateFrames call, so each
// thread flies its share frame after frame without waiting for the others.
// sAtmosphere (the built-in standard atmosphere) is shared and only read.
//
// Every helicopter is a copy of one that was lifted off and settled into the
// hover, moved to a spot of its own on a grid 30 m apart; copies are deep and
// cheap, so the set-up costs little next to the flight.
//
// CPU time is the process's over the flight: the calling thread flies a
// share too and idle workers sleep, so it is the flight's work on every
// thread. Wall time runs over the same call.
#include "Fleet.h"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "StopSignal.h"
#include "Tobrin/HelicopterFleet.h"
#include "common/Scenarios.h"

using Karvex::Tobrin::AIHelicopterFM;
using Karvex::Tobrin::AIHelicopterInit;
using Karvex::Tobrin::HelicopterFleet;
using Vec = Math::Vector<3, double>;

namespace TobrinSim {

namespace {

constexpr double kSpacing = 30.0;  // m between neighbours on the grid

double seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// One helicopter lifted off and settled in the hover: the fleet's pattern.
struct Pattern {
    AIHelicopterFM model{AIHelicopterInit()};
    TobrinTest::HeightHold hold = TobrinTest::setUpHover(model, AIHelicopterInit());
};

// What the fleet run keeps per helicopter besides the fleet.
struct Host {
    std::vector<TobrinTest::HeightHold> holds;
    Host(std::size_t n, const TobrinTest::HeightHold& h) : holds(n, h) {}
};

std::size_t heapInUse() {
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // small chunks and mapped blocks
#else
    return 0;
#endif
}

}  // namespace

double fleetBytesPerHelicopter() {
    const Pattern p;
    constexpr std::size_t n = 256;
    const std::size_t before = heapInUse();
    const HelicopterFleet fleet(n, p.model);
    const Host host(n, p.hold);
    const std::size_t after = heapInUse();
    // Where the allocator says nothing, the size measured on glibc.
    return after > before ? double(after - before) / double(n) : 4000.0;
}

int fleetFrames(double seconds) { return int(seconds / TobrinTest::kHostFrame + 0.5); }

int runFleet(const FleetOptions& o) {
    if (o.aircraft <= 0 || !(o.seconds > 0.0) || !(o.seconds <= 1e9) || fleetFrames(o.seconds) < 1 || o.threads < 0) {
        std::fprintf(stderr, "fleet: needs at least one aircraft, at least one frame (%.4f s) and threads >= 0\n",
                     TobrinTest::kHostFrame);
        return 2;
    }
    const double perHelicopter = fleetBytesPerHelicopter();
    const double bytes = perHelicopter * o.aircraft;
    if (bytes > kFleetMemoryLimit) {
        std::fprintf(stderr,
                     "tobrin-sim: fleet: %d helicopters would take about %.1f GB (%.0f bytes each), more than the "
                     "%.0f GB a fleet run may use; at most %.0f fit\n",
                     o.aircraft, bytes / 1e9, perHelicopter, kFleetMemoryLimit / 1e9,
                     std::floor(kFleetMemoryLimit / perHelicopter));
        return 2;
    }

    const Pattern p;
    HelicopterFleet fleet(std::size_t(o.aircraft), p.model);
    Host host(std::size_t(o.aircraft), p.hold);
    const Vec pos = p.model.getPosition();
    const Vec vel = p.model.getVelocity_w();
    const float yaw = float(p.model.getYaw()), pitch = float(p.model.getPitch()), roll = float(p.model.getRoll());
    const int columns = int(std::ceil(std::sqrt(double(o.aircraft))));
    for (int k = 0; k < o.aircraft; ++k)
        fleet.model(std::size_t(k))
            .setPositionState(Vec(pos.x + kSpacing * (k % columns), pos.y, pos.z + kSpacing * (k / columns)), vel, yaw,
                              pitch, roll);
    {
        // Started before the clock runs, and deaf to the stop signals,
        // which the thread that reads the flag takes.
        const StopSignalsBlocked quiet;
        fleet.setThreads(unsigned(o.threads));
    }

    const double frame = TobrinTest::kHostFrame;
    const int frames = fleetFrames(o.seconds);
    auto hostWork = [&host, frame](std::size_t i, AIHelicopterFM& h) {
        TobrinTest::levelGround(h);
        host.holds[i].apply(h, frame);
    };
    const double wall0 = seconds(CLOCK_MONOTONIC), cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    // The frames in groups, the fleet shown to the observer between them,
    // each group in calls of framesPerCall frames; without either, the whole
    // flight is one call.
    std::vector<double> xyz, ypr;
    if (o.observer) {
        xyz.resize(3 * fleet.size());
        ypr.resize(3 * fleet.size());
    }
    const int group = o.observer ? std::max(1, o.observeEvery) : frames;
    const int perCall = o.framesPerCall > 0 ? o.framesPerCall : group;
    auto stopped = [&o] { return o.stop && *o.stop; };
    int done = 0;
    for (;;) {
        if (o.observer) {
            fleet.positions(xyz.data());
            fleet.attitudes(ypr.data());
            o.observer->onFleet(done * frame, fleet.size(), xyz.data(), ypr.data());
        }
        if (done == frames || stopped())
            break;
        const int n = std::min(group, frames - done);
        int k = 0;
        for (; k < n && !stopped(); k += perCall)
            fleet.simulateFrames(frame, std::size_t(std::min(perCall, n - k)), unsigned(o.threads), hostWork);
        done += std::min(k, n);
    }
    if (stopped()) {
        std::printf("fleet: stopped after %.2f s simulated of %.2f\n", done * frame, o.seconds);
        return 128 + int(*o.stop);
    }
    const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0, wall = seconds(CLOCK_MONOTONIC) - wall0;

    int hovering = 0;
    for (std::size_t i = 0; i < fleet.size(); ++i) {
        const AIHelicopterFM& h = fleet.model(i);
        const double y = h.getPosition().y;
        if (y > 3.0 && y < 10.0 && h.getStrutCompression(1) == 0.0)
            ++hovering;
    }
    const double aircraftSeconds = double(o.aircraft) * frames * frame;
    const double perCpu = cpu > 0.0 ? aircraftSeconds / cpu : 0.0;

    if (!o.quiet) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        std::printf(
            "fleet: %d helicopters hovering 5 m over the ground, %.1f s at 60 frames/s, %u threads (%u cores)\n",
            o.aircraft, o.seconds, fleet.threads(), cores);
        std::printf("memory: %.0f bytes per helicopter, %.1f MB in all\n", perHelicopter, bytes / 1e6);
        std::printf("wall time: %.3f s (%.2f x real time), %.0f aircraft-seconds per wall-second\n", wall,
                    o.seconds / wall, aircraftSeconds / wall);
        std::printf("CPU time: %.3f s over all threads\n", cpu);
        std::printf("CPU per simulated helicopter-second: %.2f us\n", 1e6 * cpu / aircraftSeconds);
        std::printf("still hovering at the end: %d of %d\n", hovering, o.aircraft);
    }
    std::printf("helicopters one core keeps in real time: %.0f\n", std::floor(perCpu));
    std::printf("aircraft-seconds per CPU-second: %.1f\n", perCpu);
    return hovering == o.aircraft ? 0 : 1;
}

}  // namespace TobrinSim
