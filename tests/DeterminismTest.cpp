// The same calls give the same bits: twice in one process, in a copy taken in
// mid-flight, and from run to run, where a stored final state of a scripted
// flight catches any change of the arithmetic (the build keeps the compiler
// from fusing multiply-adds, so only a change of the code or of the maths
// library moves these bits).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Halvek/Atmosphere.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Weather/StandardAtmosphere.h"
#include "common/Helicopters.h"
#include "common/Pilot.h"

using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kFrames = 70 * 60;     // a 70 s flight
constexpr int kCopyFrame = 35 * 60;  // where the copies are taken

// The scripted flight: hot start on the ground in a steady wind, lift to a
// 10 m hover, fly forward at 15 m/s, lose part of a blade (the imbalance force
// turns with the rotor) and a tyre, carry a payload off the centre line.
struct Flight {
    Weather::StandardAtmosphere air;
    Weather::IAtmosphere* saved = nullptr;

    Flight() {
        air.setWind(Vec(3.0, 0.0, -1.5));
        saved = sAtmosphere;
        sAtmosphere = &air;  // the parts take it at construction and keep it
    }
    ~Flight() { sAtmosphere = saved; }

    static void place(AIHelicopterFM& h) {
        const AIHelicopterInit r;
        TobrinTest::placeOnGround(h, r, true, 800.0);
        h.setPayload(150.0, Vec(0.5, 0.2, 0.4));
    }

    // Frames [from, to) of the script.
    static void fly(AIHelicopterFM& h, TobrinTest::Pilot& pilot, int from, int to) {
        for (int i = from; i < to; ++i) {
            const int t = i / 60;
            if (t < 5) {
                h.setThrottle(0.0);
            } else {
                pilot.height = 10.0;
                pilot.vx = t >= 40 ? 15.0 : 0.0;
                pilot.fly(h, kFrame);
            }
            if (i == 50 * 60) h.setStructureIF(65, 0.0);
            if (i == 55 * 60) h.setStructureIF(84, 0.3);
            h.simulate(kFrame);
            TobrinTest::levelGround(h);
        }
    }
};

// Everything a host reads back, as raw bits.
std::vector<std::uint64_t> snapshot(AIHelicopterFM& h) {
    std::vector<std::uint64_t> bits;
    const auto put = [&](double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        bits.push_back(b);
    };
    const auto add = [&](const Vec& x) {
        put(x.x);
        put(x.y);
        put(x.z);
    };
    add(h.getPosition());
    add(h.getVelocity_w());
    add(h.getRotateSpeed_w());
    add(h.getTimePosition());
    add(h.calcGFactor());
    for (double x : {h.getYaw(), h.getPitch(), h.getRoll(), h.getCommonAoA(), h.getCommonAoS(), h.getRotorRPM(),
                     h.getRotorPhase(), h.getFlowVelocity(), h.getFuel(), h.getDynamicBody()->mass,
                     h.getEngineRelativeRPM(0), h.getEngineRelativeRPM(1), h.getEngineRelativeRPM(2),
                     h.getStickXPos(), h.getStickZPos(), h.getRudderPos(), h.getThrottlePos(), h.getRotorIF(),
                     h.getSupportGearPostRelativeYaw()})
        put(x);
    for (int gear = 0; gear < 3; ++gear) {
        put(h.getStrutCompression(gear));
        put(h.getWheelRotationPhase(gear));
    }
    return bits;
}

std::vector<std::uint64_t> flyWhole() {
    Flight flight;
    AIHelicopterFM h;
    Flight::place(h);
    TobrinTest::Pilot pilot;
    Flight::fly(h, pilot, 0, kFrames);
    return snapshot(h);
}

}  // namespace

TEST(Determinism, SameCallsGiveTheSameBits) {
    const std::vector<std::uint64_t> first = flyWhole();
    EXPECT_EQ(flyWhole(), first);
}

// A copy taken in mid-flight, by construction or by assignment onto a model
// that has flown elsewhere, flies on bit for bit like its source, and like a
// model that was never copied.
TEST(Determinism, CopiesFlyOnIdentically) {
    const std::vector<std::uint64_t> reference = flyWhole();

    Flight flight;
    AIHelicopterFM h;
    Flight::place(h);
    TobrinTest::Pilot pilot;
    Flight::fly(h, pilot, 0, kCopyFrame);

    AIHelicopterFM built(h);
    AIHelicopterFM assigned;
    assigned.initAirStart(Vec(100.0, 300.0, 0.0), Vec(20.0, 0.0, 0.0), 1.0f, 0.1f, 0.0f);
    assigned.simulate(1.0);
    assigned = h;
    TobrinTest::Pilot pilotBuilt = pilot, pilotAssigned = pilot;

    Flight::fly(h, pilot, kCopyFrame, kFrames);
    Flight::fly(built, pilotBuilt, kCopyFrame, kFrames);
    Flight::fly(assigned, pilotAssigned, kCopyFrame, kFrames);
    EXPECT_EQ(snapshot(h), reference);
    EXPECT_EQ(snapshot(built), reference);
    EXPECT_EQ(snapshot(assigned), reference);
}

// The final state of the scripted flight, pinned to the bit. These values were
// printed by this test, once, from the flight itself: they pin the arithmetic
// of the library, not a physical expectation, which the other tests check.
// They hold for Release, Debug and the sanitizer build alike, under valgrind,
// for gcc and clang, on x86-64 with or without FMA and on aarch64: the
// library computes its sines, exponentials and powers itself
// (Halvek/Elementary.h) instead of taking the C library's. A change that moves them
// on purpose (a new formula, a reordered sum) is regenerated deliberately with
//
//   TOBRIN_PRINT_PINNED=1 build/release/tests/tobrin_tests --gtest_filter=Determinism.PinnedFinalState
//
// which prints the new values in the form below, to be pasted in with the change.
TEST(Determinism, PinnedFinalState) {
    Flight flight;
    AIHelicopterFM h;
    Flight::place(h);
    TobrinTest::Pilot pilot;
    Flight::fly(h, pilot, 0, kFrames);

    const Vec p = h.getPosition(), v = h.getVelocity_w(), w = h.getRotateSpeed_w();
    const double got[] = {p.x, p.y, p.z, v.x, v.y, v.z, w.x, w.y, w.z, h.getRotorRPM(), h.getFuel()};
    if (std::getenv("TOBRIN_PRINT_PINNED")) {
        std::printf("    const double pinned[] = {");
        for (double x : got) std::printf("%a, ", x);
        std::printf("};\n");
    }
    const double pinned[] = {
        0x1.c9d96afe128dcp+8, 0x1.3de887ed503ebp+3, -0x1.7633d05c4441dp+0,
        0x1.0458d212452b8p+4, 0x1.4fc37047e9e69p-5, -0x1.d1364d1272cd5p-3,
        -0x1.ba43870dfee1fp-2, -0x1.e0d2f8a55e322p-7, -0x1.f1ce3ff7327ccp-3,
        0x1.21616ba18e998p+8, 0x1.8897e4542f9ccp+9,
    };
    const char* names[] = {"position x", "position y", "position z", "velocity x",  "velocity y", "velocity z",
                           "rotation x", "rotation y", "rotation z", "rotor speed", "fuel"};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(got[i], pinned[i]) << names[i];
}
