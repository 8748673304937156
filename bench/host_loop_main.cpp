// tobrin-host-loop N [--seconds S] [--rate HZ] [--fleet]
//
// The C++ side of the Python fleet's cost comparison
// (bindings/python/fleet_cost.py runs the same flight through the Python
// fleet): N helicopters hot-started on a 30 m grid, then per host frame the
// ground reported, the controls set (collective 0.385, sticks and pedals
// centred) and one simulate, all on one thread. Without --fleet the loop
// runs over N lone AIHelicopterFM as a C++ host writes it; with --fleet it
// drives the library's HelicopterFleet through its arrays. Prints the CPU
// time of the frames and a digest of the final positions, which the Python
// run must match.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "Tobrin/HelicopterFleet.h"

using Karvex::Tobrin::AIHelicopterFM;
using Karvex::Tobrin::HelicopterFleet;
using Vec = Math::Vector<3, double>;

namespace {

constexpr double kCollective = 0.385;  // about the hover's; every aircraft flies the same script
constexpr double kRestingHeight = 1.82;

double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

Vec padOf(std::size_t i, std::size_t n) {
    const std::size_t side = std::size_t(std::ceil(std::sqrt(double(n))));
    return Vec(30.0 * double(i % side), kRestingHeight, 30.0 * double(i / side));
}

// FNV-1a over the bytes of the positions, as fleet_cost.py computes it.
std::uint64_t digest(const std::vector<double>& xyz) {
    std::uint64_t h = 1469598103934665603ull;
    for (double v : xyz) {
        unsigned char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        for (unsigned char c : b) h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t n = 1000;
    double seconds = 10.0, rate = 60.0;
    bool fleetMode = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc)
            rate = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--fleet") == 0)
            fleetMode = true;
        else if (argv[i][0] != '-')
            n = std::size_t(std::atol(argv[i]));
        else {
            std::fprintf(stderr, "usage: %s N [--seconds S] [--rate HZ] [--fleet]\n", argv[0]);
            return 2;
        }
    }
    if (n < 1 || !(seconds > 0.0) || !(rate > 0.0)) {
        std::fprintf(stderr, "N, seconds and rate must be positive\n");
        return 2;
    }
    const double frame = 1.0 / rate;
    const long frames = std::lround(seconds * rate);
    std::vector<double> xyz(3 * n);
    double cpu = 0.0;

    if (fleetMode) {
        HelicopterFleet fleet(n);
        std::vector<double> fuel(n, 800.0), yaws(n, 0.0), zero(n, 0.0), collective(n, kCollective);
        for (std::size_t i = 0; i < n; ++i) {
            const Vec p = padOf(i, n);
            xyz[3 * i] = p.x, xyz[3 * i + 1] = p.y, xyz[3 * i + 2] = p.z;
        }
        fleet.setFuel(fuel.data());
        fleet.initHotStart(xyz.data(), yaws.data());
        const double start = cpuSeconds();
        for (long k = 0; k < frames; ++k) {
            fleet.setSurface(zero.data());
            fleet.setControls(zero.data(), zero.data(), zero.data(), collective.data());
            fleet.simulate(frame, 1);
        }
        cpu = cpuSeconds() - start;
        fleet.positions(xyz.data());
    } else {
        std::vector<AIHelicopterFM> models(n);
        for (std::size_t i = 0; i < n; ++i) {
            models[i].setFuel(800.0);
            models[i].initHotStart(padOf(i, n), 0.0f, Vec());
        }
        const double start = cpuSeconds();
        for (long k = 0; k < frames; ++k) {
            for (AIHelicopterFM& m : models) {
                m.setSurfaceProp(0.0, Vec(0.0, 1.0, 0.0), Vec(), Vec(), 0.0f, 0.0f);
                m.setStickX(0.0);
                m.setStickZ(0.0);
                m.setRudder(0.0);
                m.setThrottle(kCollective);
                m.simulate(frame);
            }
        }
        cpu = cpuSeconds() - start;
        for (std::size_t i = 0; i < n; ++i) {
            const Vec p = models[i].getPosition();
            xyz[3 * i] = p.x, xyz[3 * i + 1] = p.y, xyz[3 * i + 2] = p.z;
        }
    }
    const double aircraftSeconds = double(n) * double(frames) * frame;
    std::printf("%s: %zu helicopters, %.0f s at %.0f Hz, one thread\n",
                fleetMode ? "C++ HelicopterFleet" : "C++ loop over lone models", n, double(frames) * frame, rate);
    std::printf("CPU %.3f s, %.1f us per helicopter-second, digest %016llx\n", cpu, 1e6 * cpu / aircraftSeconds,
                static_cast<unsigned long long>(digest(xyz)));
    return std::isfinite(xyz[1]) ? 0 : 1;
}
