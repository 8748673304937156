// One rotor step (0.1 s): air at the body, the thrust and induced-velocity
// iteration, the torque balance. The body stands still (hover) or moves at
// 40 m/s (forward flight), out of ground effect; the shaft power is what holds
// the rotor at its nominal speed at that collective (3 MW at 12 degrees in the
// hover, 1.3 MW at 7 degrees in forward flight).
#include "BenchSupport.h"
#include "Tobrin/AIRotor.h"

using namespace Karvex;
using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;

namespace {

void rotorStep(benchmark::State& state, const Vec& velocity, double pitchDeg, double power) {
    DynamicBody body(0.006);
    DynamicState s;
    s.position = Vec(0.0, 300.0, 0.0);
    s.velocity = velocity;
    s.mass = 8000.0;
    body.init(s);
    AIRotor rotor(&body, AIRotorInit());
    rotor.pitch = pitchDeg * 0.017453292519943295;
    rotor.enginesEngaged = 2;
    rotor.heightAboveGround = 300.0;
    rotor.omega = rotor.omegaNom;
    rotor.shaftPower = power;
    // Settle the speed where the drive balances the aerodynamic torque.
    for (int i = 0; i < 600; ++i)
        rotor.simulate(0.1);
    TobrinBench::runSteps(
        state, rotor, 0.1, 100, [](AIRotor& r) { r.simulate(0.1); },
        [](const AIRotor& r) -> const char* { return r.omega > 0.9 * r.omegaNom ? nullptr : "the rotor slowed down"; });
}

void BM_RotorHover(benchmark::State& state) { rotorStep(state, Vec(), 12.0, 3.0e6); }
void BM_RotorForwardFlight(benchmark::State& state) { rotorStep(state, Vec(40.0, 0.0, 0.0), 7.0, 1.3e6); }

}  // namespace

BENCHMARK(BM_RotorHover);
BENCHMARK(BM_RotorForwardFlight);
