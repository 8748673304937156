// Stand-in for the fleet runner while Fleet.cpp is absent (the build compiles
// this file only then): the whole fleet on the calling thread, one frame of
// every aircraft after the other.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FleetApi.h"
#include "Hover.h"

namespace TobrinSim {

int runFleet(const FleetOptions& o) {
    const double dt = 1.0 / 60.0;
    if (!o.quiet && o.threads > 1)
        std::printf("fleet: this build runs the fleet on one thread (--threads %d ignored)\n", o.threads);
    std::vector<std::unique_ptr<HoverFlight>> fleet;
    fleet.reserve(std::size_t(o.aircraft));
    for (int i = 0; i < o.aircraft; ++i) fleet.push_back(std::make_unique<HoverFlight>(i));
    // Two untimed seconds let the collective settle from the placement.
    for (int f = 0; f < 120; ++f)
        for (auto& h : fleet) h->frame(dt);

    const int frames = int(o.seconds / dt + 0.5);
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        for (auto& h : fleet) h->frame(dt);
        if (!o.quiet && (f + 1) % 60 == 0) std::printf("fleet: %d s simulated\n", (f + 1) / 60);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    int sick = 0;
    std::string why;
    for (std::size_t i = 0; i < fleet.size(); ++i) {
        std::string w;
        if (!fleet[i]->healthy(&w)) {
            if (sick++ == 0) why = "aircraft " + std::to_string(i) + ": " + w;
        }
    }
    const double simulated = frames * dt;
    const double aircraftSeconds = simulated * double(o.aircraft);
    std::printf("fleet: %d helicopters, %.1f s simulated in %.3f s wall on 1 thread\n", o.aircraft, simulated, wall);
    if (wall > 0.0) {
        std::printf("fleet: %.0f simulated aircraft-seconds per wall second; %.1f x real time for the fleet\n",
                    aircraftSeconds / wall, simulated / wall);
        std::printf("fleet: one core keeps about %.0f aircraft in real time at %.0f Hz\n", aircraftSeconds / wall,
                    1.0 / dt);
    }
    if (sick > 0) {
        std::fprintf(stderr, "fleet: %d of %d aircraft lost their hover; first %s\n", sick, o.aircraft, why.c_str());
        return 1;
    }
    return 0;
}

}  // namespace TobrinSim
