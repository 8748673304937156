// Whole helicopter steps in the situations a host meets most: hovering near
// the ground (short steps, every part active), cruising above 15 m (long
// steps), idling on the ground, and in the ground-start sequence. Engines and
// rotor recompute every 0.1 s, the airframe every 0.04 s, inside these steps.
#include <cmath>

#include "BenchSupport.h"
#include "common/Scenarios.h"

using namespace Karvex::Tobrin;
using TobrinBench::HeliStepper;

namespace {

void heliSteps(benchmark::State& state, const HeliStepper& h, double dt, bool (*where)(const HeliStepper&),
               const char* why) {
    TobrinBench::runSteps(
        state, h, dt, 1000, [](HeliStepper& m) { m.stepOnce(); },
        [where, why](const HeliStepper& m) -> const char* { return where(m) ? nullptr : why; });
}

bool airborne(const HeliStepper& m) {
    for (int g = 0; g < 3; ++g)
        if (m.getStrutCompression(g) > 0.0)
            return false;
    return true;
}

void BM_HeliHoverNearGround(benchmark::State& state) {
    AIHelicopterInit r;
    HeliStepper h(r);
    TobrinTest::setUpHover(h, r);
    heliSteps(
        state, h, 0.006,
        [](const HeliStepper& m) { return airborne(m) && m.getPosition().y < 10.0 && m.getVelocity_w().y > -3.0; },
        "the hover left its height band");
}

void BM_HeliForwardFlight(benchmark::State& state) {
    HeliStepper h;
    TobrinTest::setUpCruise(h);
    heliSteps(
        state, h, 0.02, [](const HeliStepper& m) { return m.getPosition().y > 250.0; }, "the cruise lost its height");
}

void BM_HeliGroundRun(benchmark::State& state) {
    AIHelicopterInit r;
    HeliStepper h(r);
    TobrinTest::setUpGroundRun(h, r);
    heliSteps(
        state, h, 0.006, [](const HeliStepper& m) { return m.mainPost().contactFlag; },
        "the helicopter left the ground");
}

void BM_HeliGroundStart(benchmark::State& state) {
    AIHelicopterInit r;
    HeliStepper h(r);
    TobrinTest::setUpGroundStart(h, r);
    heliSteps(
        state, h, 0.006, [](const HeliStepper& m) { return m.starting() && m.mainPost().contactFlag; },
        "the start sequence ended");
}

}  // namespace

BENCHMARK(BM_HeliHoverNearGround);
BENCHMARK(BM_HeliForwardFlight);
BENCHMARK(BM_HeliGroundRun);
BENCHMARK(BM_HeliGroundStart);
