// Hour-long runs at a host's frame rate: nothing drifts into non-finite
// numbers, the mass stays what empty mass, fuel and payload make it, a parked
// aircraft stays parked, and a flown helicopter goes where it is flown.
#include <gtest/gtest.h>

#include <cmath>

#include "Tobrin/AIHelicopterFM.h"
#include "common/Helicopters.h"
#include "common/Pilot.h"
#include "common/Placement.h"

using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;

namespace {

constexpr double kFrame = 1.0 / 60.0;  // s, the host's frame
constexpr int kFramesPerSecond = 60;
constexpr int kHour = 3600 * kFramesPerSecond;
const Vec kAtMassCenter(99999.9, 99999.9, 99999.9);

bool finite(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool stateFinite(const AIAerodyneFM& m) {
    return finite(m.getPosition()) && finite(m.getVelocity_w()) && finite(m.getRotateSpeed_w()) &&
           std::isfinite(m.getDynamicBody()->mass);
}

double distance(const Vec& a, const Vec& b) { return Math::length(a - b); }

}  // namespace

// Hot start on the ground, lift to a 20 m hover, climb to 150 m and cruise at
// 40 m/s for 20 minutes, stop, land, shut down and sit for the rest of the hour.
TEST(LongRun, HelicopterFliesHoversLandsAndSitsForAnHour) {
    const AIHelicopterInit r;
    AIHelicopterFM h(r);
    const double payload = 300.0;
    TobrinTest::placeOnGround(h, r, true, 1500.0);
    h.setPayload(payload, kAtMassCenter);
    const double fuelAtStart = h.getFuel();

    TobrinTest::Pilot pilot;
    Vec landed, stopped;
    for (int i = 0; i < kHour; ++i) {
        const int t = i / kFramesPerSecond;  // whole seconds
        if (t < 10) {
            h.setThrottle(0.0);
        } else if (t < 1900 || h.getStrutCompression(1) == 0.0) {
            pilot.height = t < 300 ? 20.0 : 150.0;
            pilot.vx = (t >= 300 && t < 1500) ? 40.0 : 0.0;
            pilot.land = t >= 1800;
            pilot.fly(h, kFrame);
        } else {
            // On the ground: collective down, controls centred on their trims.
            h.setThrottle(0.0);
            h.setStickX(0.23);
            h.setStickZ(0.0);
            h.setRudder(0.0);
            if (t == 2400 && i % kFramesPerSecond == 0) h.stop();
        }
        h.simulate(kFrame);
        TobrinTest::levelGround(h);

        ASSERT_TRUE(stateFinite(h)) << "at t = " << i * kFrame << " s";
        if (i % (10 * kFramesPerSecond) != 0) continue;

        // Every 10 s: the body carries exactly the empty mass, the fuel left and the payload.
        ASSERT_NEAR(h.getDynamicBody()->mass, r.emptyMass + h.getFuel() + payload, 1e-6) << "at t = " << t << " s";
        const Vec p = h.getPosition(), v = h.getVelocity_w();
        if (t == 290) {
            EXPECT_NEAR(p.y, 20.0, 0.5) << "hover height";
            EXPECT_LT(Math::length(v), 0.2) << "hovering";
        }
        if (t == 1490) {
            EXPECT_NEAR(v.x, 40.0, 1.0) << "cruise speed";
            EXPECT_NEAR(p.y, 150.0, 2.0) << "cruise height";
        }
        if (t == 1790) {
            EXPECT_LT(Math::length(v), 0.3) << "hovering after the cruise";
        }
        if (t == 2000) landed = p;
        if (t == 2600) stopped = p;
    }

    // Sitting on all three legs, shut down, where it landed. Its height
    // changes by about a centimetre when the rotor stops lifting; then nothing moves.
    for (int gear = 0; gear < 3; ++gear) EXPECT_GT(h.getStrutCompression(gear), 0.0) << "gear " << gear;
    const Vec end = h.getPosition();
    EXPECT_LT(std::hypot(end.x - landed.x, end.z - landed.z), 0.01);
    EXPECT_LT(distance(end, stopped), 0.001);
    EXPECT_LT(Math::length(h.getVelocity_w()), 1e-3);
    EXPECT_LT(h.getRotorRelativeRPM(), 0.05);
    EXPECT_LT(h.getEngineRelativeRPM(1), 0.9);
    EXPECT_GT(h.getFuel(), 0.0);
    EXPECT_LT(h.getFuel(), fuelAtStart);
}

// Parked with the brakes on, on a 1.5 deg slope rising along the body's x or
// z axis: it settles within seconds and then creeps less than a centimetre in
// an hour.
TEST(LongRun, AerodyneParkedOnASlopeForAnHour) {
    const double slope = 1.5 * 3.141592653589793 / 180.0;
    const Vec normals[] = {Vec(-std::sin(slope), std::cos(slope), 0.0), Vec(0.0, std::cos(slope), -std::sin(slope))};
    for (const Vec& n : normals) {
        SCOPED_TRACE(n.x != 0.0 ? "slope along x" : "slope along z");
        const AIAerodyneInit r;
        AIAerodyneFM a(r, 0.006);
        a.setFuel(2000.0);
        const double payload = 500.0;
        a.setPayload(payload, Vec(1.0, 0.0, 0.5));
        a.initHotStart(Vec(0.0, TobrinTest::restingOriginHeight(r, 0.0), 0.0), 0.0f, Vec());
        a.setSurfaceProp(0.0, n, Vec(), Vec(), 0.0f, 0.0f);
        a.setWheelBrakeOnOff(true);

        Vec settled;
        for (int i = 0; i < kHour; ++i) {
            a.simulate(kFrame);
            ASSERT_TRUE(stateFinite(a)) << "at t = " << i * kFrame << " s";
            if (i == 10 * kFramesPerSecond) settled = a.getPosition();
        }
        EXPECT_LT(distance(a.getPosition(), settled), 0.01);
        EXPECT_LT(Math::length(a.getVelocity_w()), 1e-3);
        for (int gear = 0; gear < 3; ++gear) EXPECT_GT(a.getStrutCompression(gear), 0.0) << "gear " << gear;
        EXPECT_NEAR(a.getDynamicBody()->mass, r.emptyMass + 2000.0 + payload, 1e-9);
    }
}
