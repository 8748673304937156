// The pilots' fly, alone and with the model step it precedes: a helicopter
// holding a hover near the ground and cruising at 40 m/s, an aerodyne
// taxiing at 8 m/s. One iteration is one host frame of 1/60 s.
#include "BenchSupport.h"
#include "Tobrin/HelicopterPilot.h"
#include "Tobrin/TaxiPilot.h"
#include "common/Helicopters.h"

using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// A default helicopter taken off to 10 m and hovering there; with `cruise`,
// 40 s later on its way to a point 5 km off at 40 m/s and 100 m.
void flyInto(AIHelicopterFM& h, HelicopterPilot& pilot, bool cruise) {
    AIHelicopterInit r;
    TobrinTest::placeOnGround(h, r, true, 1500.0);
    pilot.takeOff(10.0);
    for (int i = 0; i < 60 * 60 && !pilot.arrived(); ++i) {
        pilot.fly(h, kFrame);
        TobrinTest::fly(h, kFrame, kFrame);
    }
    if (!cruise)
        return;
    pilot.flyTo(Vec(5000.0, 100.0, 0.0), 40.0);
    for (int i = 0; i < 60 * 40; ++i) {
        pilot.fly(h, kFrame);
        TobrinTest::fly(h, kFrame, kFrame);
    }
}

const char* stillFlying(const AIHelicopterFM& m) {
    return m.getPosition().y > 5.0 ? nullptr : "the helicopter came down";
}

// fly alone on a model that stands still in time: its cost per frame.
void pilotFly(benchmark::State& state, bool cruise) {
    AIHelicopterFM h;
    HelicopterPilot pilot;
    flyInto(h, pilot, cruise);
    TobrinBench::runSteps(state, h, kFrame, 1000, [&pilot](AIHelicopterFM& m) { pilot.fly(m, kFrame); });
}

// A whole host frame: fly, then the model's simulate(1/60).
void pilotFrame(benchmark::State& state, bool cruise) {
    AIHelicopterFM h;
    HelicopterPilot pilot;
    flyInto(h, pilot, cruise);
    const HelicopterPilot start = pilot;
    TobrinBench::runSteps(
        state, h, kFrame, 1000,
        [&pilot](AIHelicopterFM& m) {
            pilot.fly(m, kFrame);
            m.simulate(kFrame);
            TobrinTest::levelGround(m);
        },
        [&pilot, &start](const AIHelicopterFM& m) {
            pilot = start;
            return stillFlying(m);
        });
}

void BM_HelicopterPilotHover(benchmark::State& state) { pilotFly(state, false); }
void BM_HelicopterPilotCruise(benchmark::State& state) { pilotFly(state, true); }
void BM_PilotedHoverFrame(benchmark::State& state) { pilotFrame(state, false); }
void BM_PilotedCruiseFrame(benchmark::State& state) { pilotFrame(state, true); }

void BM_TaxiPilotRolling(benchmark::State& state) {
    AIAerodyneFM a(AIAerodyneInit(), 0.006);
    a.setFuel(500.0);
    a.initHotStart(Vec(0.0, 1.9, 0.0), 0.0f, Vec());
    TaxiPilot pilot;
    pilot.taxiTo(Vec(5000.0, 0.0, 0.0), 8.0);
    for (int i = 0; i < 60 * 20; ++i) {
        TobrinTest::levelGround(a);
        pilot.fly(a, kFrame);
        a.simulate(kFrame);
    }
    TobrinBench::runSteps(state, a, kFrame, 1000, [&pilot](AIAerodyneFM& m) { pilot.fly(m, kFrame); });
}

}  // namespace

BENCHMARK(BM_HelicopterPilotHover);
BENCHMARK(BM_HelicopterPilotCruise);
BENCHMARK(BM_PilotedHoverFrame);
BENCHMARK(BM_PilotedCruiseFrame);
BENCHMARK(BM_TaxiPilotRolling);
