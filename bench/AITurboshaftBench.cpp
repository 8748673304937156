// One engine step (0.1 s), running and governed.
#include "BenchSupport.h"
#include "Tobrin/AITurboshaft.h"

using namespace Karvex;
using namespace Karvex::Tobrin;

namespace {

void BM_TurboshaftRunning(benchmark::State& state) {
    DynamicBody body(0.006);
    AITurboshaft engine(&body, AITurboshaftInit());
    engine.mode = 1;
    engine.throttle = 0.6;
    engine.rotorDroop = 0.03;
    for (int i = 0; i < 300; ++i)
        engine.simulate(0.1);
    TobrinBench::runSteps(state, engine, 0.1, 100, [](AITurboshaft& e) { e.simulate(0.1); });
}

}  // namespace

BENCHMARK(BM_TurboshaftRunning);
