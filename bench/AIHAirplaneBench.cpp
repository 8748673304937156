// One airframe recomputation (0.04 s) in forward flight with a slight yaw and
// pitch rate, and its hand-over to the body.
#include "BenchSupport.h"
#include "Tobrin/AIHAirplane.h"

using namespace Karvex;
using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;

namespace {

void BM_AirframeForwardFlight(benchmark::State& state) {
    DynamicBody body(0.006);
    DynamicState s;
    s.position = Vec(0.0, 300.0, 0.0);
    s.velocity = Vec(40.0, -1.0, 2.0);
    s.rotateSpeed = Vec(0.0, 0.05, 0.02);
    s.pitch = 0.05f;
    s.mass = 8000.0;
    body.init(s);
    AIHAirplane airframe(&body, AIHAirplaneInit());
    TobrinBench::runSteps(state, airframe, 0.04, 1000, [](AIHAirplane& a) {
        a.simulate(0.04);
        a.applyForce();
    });
}

}  // namespace

BENCHMARK(BM_AirframeForwardFlight);
