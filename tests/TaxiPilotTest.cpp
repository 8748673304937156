// The taxi pilot driving the default aerodyne round a square, stopping at
// its corners, holding still, and refusing goals that are not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AerodyneFleet.h"
#include "Tobrin/TaxiPilot.h"
#include "common/FleetAndLone.h"
#include "common/Placement.h"

using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;

namespace {

constexpr double kFrame = 1.0 / 60.0;

struct Taxi {
    AIAerodyneFM plane{AIAerodyneInit(), 0.006};
    TaxiPilot pilot;
    double t = 0.0;

    Taxi() {
        plane.setFuel(500.0);
        plane.initHotStart(Vec(0.0, TobrinTest::restingOriginHeight(AIAerodyneInit(), 0.0), 0.0), 0.0f, Vec());
        report();
        for (int i = 0; i < 120; ++i)
            frame();  // settle onto the struts
    }
    void report() { plane.setSurfaceProp(0.0, Vec(0, 1, 0), Vec(), Vec(), 0.0f, 0.0f); }
    void frame() {
        pilot.fly(plane, kFrame);
        plane.simulate(kFrame);
        report();
        t += kFrame;
    }
    bool until(const std::function<bool()>& done, double seconds, const std::function<void()>& each = nullptr) {
        for (const double end = t + seconds; t < end;) {
            frame();
            if (each)
                each();
            if (done())
                return true;
        }
        return false;
    }
    double speed() const {
        const Vec v = plane.getVelocity_w();
        return std::hypot(v.x, v.z);
    }
};

// Round a 150 m square at 8 m/s, sent to each corner in turn. Each leg but
// the first begins stopped on a corner with the nose 90 deg off the new
// leg, so the aircraft first swings out on the arc its nose wheel allows;
// from where it has come round onto the leg (nose within 0.1 rad, within
// 1 m of the line) it holds the leg within 3 m.
TEST(TaxiPilot, DrivesRoundASquare) {
    Taxi taxi;
    // The first corner straight ahead, the square turning right (toward +z).
    const Vec corners[] = {Vec(150, 0, 0), Vec(150, 0, 150), Vec(0, 0, 150), Vec(0, 0, 0)};
    Vec from = taxi.plane.getPosition();
    for (const Vec& c : corners) {
        SCOPED_TRACE(c.z + c.x * 1000);
        taxi.pilot.taxiTo(c, 8.0);
        const double ux = (c.x - from.x) / 150.0, uz = (c.z - from.z) / 150.0;
        bool straight = false;
        double worst = 0.0, fastest = 0.0, swing = 0.0;
        ASSERT_TRUE(taxi.until([&] { return taxi.pilot.arrived(); }, 90.0,
                               [&] {
                                   const Math::Matrix<3, float> R = taxi.plane.getOrientation();
                                   const Vec p = taxi.plane.getPosition();
                                   const double off = std::fabs((p.x - from.x) * uz - (p.z - from.z) * ux);
                                   if (R.m[0][0] * ux + R.m[0][2] * uz > std::cos(0.1) && off < 1.0)
                                       straight = true;
                                   if (straight)
                                       worst = std::max(worst, off);
                                   swing = std::max(swing, off);
                                   fastest = std::max(fastest, taxi.speed());
                               }));
        const Vec p = taxi.plane.getPosition();
        EXPECT_LT(std::hypot(p.x - c.x, p.z - c.z), 2.5);
        EXPECT_TRUE(straight);
        EXPECT_LT(worst, 3.0);
        // The swing out of the turn: no wider than the arc of a full lock
        // (wheelbase 4.82 m over tan 30 deg, 8.3 m), and a little for the lag.
        EXPECT_LT(swing, from.x == 0.0 && from.z == 0.0 && c.z == 0.0 ? 3.0 : 10.0);
        EXPECT_NEAR(fastest, 8.0, 0.5);
        EXPECT_LT(taxi.speed(), 0.05);
        from = c;
    }
}

// Stopped, it stays stopped: on the brakes, the throttle closed.
TEST(TaxiPilot, HoldsStillWhenStopped) {
    Taxi taxi;
    taxi.pilot.taxiTo(Vec(300, 0, 0), 8.0);
    taxi.until([] { return false; }, 20.0);
    EXPECT_GT(taxi.speed(), 7.0);
    taxi.pilot.stop();
    ASSERT_TRUE(taxi.until([&] { return taxi.pilot.arrived(); }, 20.0));
    const Vec at = taxi.plane.getPosition();
    taxi.until([] { return false; }, 30.0, [&] { EXPECT_TRUE(taxi.pilot.arrived()); });
    const Vec now = taxi.plane.getPosition();
    EXPECT_LT(std::hypot(now.x - at.x, now.z - at.z), 0.05);
    EXPECT_LT(taxi.plane.getThrottlePos(), 1e-3);
}

// A point behind it: it turns round and gets there.
TEST(TaxiPilot, TurnsRoundForAPointBehind) {
    Taxi taxi;
    const Vec point(-60, 0, 10);
    taxi.pilot.taxiTo(point, 6.0);
    ASSERT_TRUE(taxi.until([&] { return taxi.pilot.arrived(); }, 120.0));
    const Vec p = taxi.plane.getPosition();
    EXPECT_LT(std::hypot(p.x - point.x, p.z - point.z), 2.5);
}

TEST(TaxiPilot, RefusesGoalsThatAreNotFinite) {
    TaxiPilot p;
    EXPECT_THROW(p.taxiTo(Vec(std::nan(""), 0, 0), 5.0), std::invalid_argument);
    EXPECT_THROW(p.taxiTo(Vec(0, 0, INFINITY), 5.0), std::invalid_argument);
    EXPECT_THROW(p.taxiTo(Vec(), std::nan("")), std::invalid_argument);
    EXPECT_THROW(p.taxiTo(Vec(), -1.0), std::invalid_argument);
    EXPECT_FALSE(p.arrived());
}

// In the air it drives nothing: the brakes on, no push.
TEST(TaxiPilot, DoesNothingWhereItCannotRoll) {
    Taxi taxi;
    taxi.plane.setPositionState(Vec(0, 50, 0), Vec(), 0.0f, 0.0f, 0.0f);
    taxi.plane.simulate(kFrame);
    taxi.pilot.taxiTo(Vec(100, 0, 0), 8.0);
    taxi.frame();
    EXPECT_EQ(taxi.plane.getVelocity_w().x, 0.0);
    EXPECT_FALSE(taxi.pilot.arrived());
}

}  // namespace

// Taxi pilots in a fleet against lone aircraft with lone pilots: the same bits.
TEST(TaxiPilot, FleetPilotsDriveAsLonePilots) {
    constexpr std::size_t n = 3;
    AerodyneFleet fleet(n);
    std::vector<AIAerodyneFM> lone(n, AIAerodyneFM(AIAerodyneInit(), 0.006));
    std::vector<TaxiPilot> pilots(n);
    double positions[3 * n];
    for (std::size_t i = 0; i < n; ++i) {
        positions[3 * i] = 0.0;
        positions[3 * i + 1] = TobrinTest::restingOriginHeight(AIAerodyneInit(), 0.0);
        positions[3 * i + 2] = 40.0 * double(i);
        lone[i].initHotStart(Vec(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]), 0.0f, Vec());
    }
    fleet.initHotStart(positions, nullptr);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        fleet.pilot(i).taxiTo(Vec(80.0, 0.0, 40.0 * double(i) + 20.0 * double(i)), 6.0 + double(i));
        pilots[i].taxiTo(Vec(80.0, 0.0, 40.0 * double(i) + 20.0 * double(i)), 6.0 + double(i));
    }
    TobrinTest::flyFleetAndLone(fleet, lone, pilots, 60 * 30, kFrame);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(fleet.model(i).getPosition() == lone[i].getPosition());
        EXPECT_EQ(fleet.pilot(i).arrived(), pilots[i].arrived());
    }
    EXPECT_GT(fleet.model(0).getPosition().x, 60.0);
}
