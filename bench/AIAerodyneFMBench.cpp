// Aerodyne steps on its gear: control lags, gravity, three gear posts, one
// body integration.
#include <cmath>

#include "BenchSupport.h"
#include "common/Scenarios.h"

using namespace Karvex::Tobrin;
using Aerodyne = TobrinBench::Stepper<AIAerodyneFM>;

namespace {

// Times steps of an aircraft set up with zero velocity. The check returns null while the main post
// touches the ground and a message otherwise, so an airborne run is not taken for a parked one.
void BM_AerodyneParked(benchmark::State& state) {
    AIAerodyneInit r;
    Aerodyne a(r, 0.006);
    TobrinTest::setUpOnGear(a, r, Math::Vector<3, double>(), 2.0);
    TobrinBench::runSteps(
        state, a, 0.006, 1000, [](Aerodyne& m) { m.stepOnce(); },
        [](const Aerodyne& m) -> const char* {
            return m.mainPost().contactFlag ? nullptr : "the aircraft left the ground";
        });
}

// Starts at 10 m/s along x, so the steps cover moving gear.
void BM_AerodyneRolling(benchmark::State& state) {
    AIAerodyneInit r;
    Aerodyne a(r, 0.006);
    TobrinTest::setUpOnGear(a, r, Math::Vector<3, double>(10.0, 0.0, 0.0), 0.5);
    TobrinBench::runSteps(
        state, a, 0.006, 1000, [](Aerodyne& m) { m.stepOnce(); },
        [](const Aerodyne& m) -> const char* {
            const Math::Vector<3, double> v = m.getVelocity_w();
            // Vertical speed is left out, so bouncing cannot pass for rolling; exactly 5 m/s
            // already counts as stopped.
            return std::hypot(v.x, v.z) > 5.0 ? nullptr : "the aircraft stopped rolling";
        });
}

}  // namespace

BENCHMARK(BM_AerodyneParked);
BENCHMARK(BM_AerodyneRolling);
