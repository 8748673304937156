// One contact step of a main gear leg, as the aerodyne makes it: simulate,
// then hand the force to the body. The body does not move, so the leg stays
// in the situation it was warmed up in.
#include "BenchSupport.h"
#include "common/Scenarios.h"

using namespace Karvex::Tobrin;
using TobrinBench::Stepper;

namespace {

void gearPost(benchmark::State& state, const Math::Vector<3, double>& velocity) {
    AIAerodyneInit r;
    Stepper<AIAerodyneFM> a(r, 0.006);
    TobrinTest::setUpOnGear(a, r, velocity, 1.0);
    const AIGearPost snapshot = a.mainPost();
    TobrinBench::runSteps(
        state, snapshot, 0.006, 1000,
        [](AIGearPost& p) {
            p.simulate(0.006);
            p.applyForces();
        },
        [](const AIGearPost& p) -> const char* { return p.contactFlag ? nullptr : "the leg left the ground"; });
}

// Standing: the tyre is held by static friction.
void BM_GearPostParked(benchmark::State& state) { gearPost(state, Math::Vector<3, double>()); }
// Rolling at 10 m/s: rolling resistance and side friction.
void BM_GearPostRolling(benchmark::State& state) { gearPost(state, Math::Vector<3, double>(10.0, 0.0, 0.0)); }

}  // namespace

BENCHMARK(BM_GearPostParked);
BENCHMARK(BM_GearPostRolling);
