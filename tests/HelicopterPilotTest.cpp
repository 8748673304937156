// The helicopter pilot flown against the model: take-off, a route, landings
// on a pad (still air and steady wind), on a moving deck, a hover hold, and
// what it does at the edges (a NaN goal, no power, no fuel, a wrecked model).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/HelicopterFleet.h"
#include "Tobrin/HelicopterPilot.h"
#include "Weather/StandardAtmosphere.h"
#include "common/FleetAndLone.h"
#include "common/Placement.h"

using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;
using Mode = HelicopterPilot::Mode;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr double kPi = 3.141592653589793;

double horizontal(const Vec& a, const Vec& b) { return std::hypot(a.x - b.x, a.z - b.z); }
double headingError(double a, double b) { return std::fabs(std::remainder(a - b, 2.0 * kPi)); }

// A light single of the 2.25 t class (the Airbus Helicopters H125, formerly
// AS350 B3, as its maker describes it: 2,250 kg maximum take-off mass, a
// 10.69 m three-blade rotor at about 390 rpm, one 632 kW turboshaft). The
// moments of inertia are estimates for a body of its size.
AIHelicopterInit lightRecord() {
    AIHelicopterInit r;
    r.emptyMass = 1300.0;
    r.maxMass = 2250.0;
    r.momentOfInertia = Vec(1500.0, 4500.0, 5000.0);
    r.mainGearPos_l = Vec(-0.3, -1.3, -1.1);
    r.supportGearPos_l = Vec(2.4, -1.3, 0.0);
    r.gearType = 0;
    r.bladesNum = 3;
    r.diam = 10.69;
    r.rpm = 390.0;
    r.rotorInertia = 1300.0;
    r.engineInertia = 400.0;
    r.bladeChord = 0.35;
    r.rotorPosX = 0.1;
    r.rotorPosY = 1.6;
    r.enginesNum = 1;
    r.powerLimit[0] = r.powerLimit[1] = r.powerLimit[2] = 632.0;
    for (auto& row : r.powerTable) {
        row[1] = -70.0;
        row[2] = 700.0;
    }
    r.dragArea = 1.6;
    return r;
}

// A heavy three-engine type of the 15.6 t class (the Leonardo AW101 as its
// maker describes it: 15,600 kg maximum take-off mass, an 18.59 m five-blade
// rotor at about 213 rpm, three 1,566 kW turboshafts). Inertias estimated.
AIHelicopterInit heavyRecord() {
    AIHelicopterInit r;
    r.emptyMass = 10500.0;
    r.maxMass = 15600.0;
    r.momentOfInertia = Vec(30000.0, 160000.0, 170000.0);
    r.mainGearPos_l = Vec(-0.8, -2.0, -2.0);
    r.supportGearPos_l = Vec(5.5, -2.0, 0.0);
    r.bladesNum = 5;
    r.diam = 18.59;
    r.rpm = 213.0;
    r.rotorInertia = 16000.0;
    r.engineInertia = 6000.0;
    r.bladeChord = 0.65;
    r.rotorPosX = 0.2;
    r.rotorPosY = 2.6;
    r.enginesNum = 3;
    r.powerLimit[0] = r.powerLimit[1] = r.powerLimit[2] = 1566.0;
    for (auto& row : r.powerTable) {
        row[1] = -300.0;
        row[2] = 1750.0;
    }
    r.dragArea = 5.5;
    return r;
}

// One helicopter, its pilot and its own air, on level ground at height 0 or
// on a deck that moves; the host loop as a host writes it.
struct Flight {
    AIHelicopterInit record;
    AIHelicopterFM heli;
    HelicopterPilot pilot;
    Weather::StandardAtmosphere air;
    Vec deckVelocity;  // the whole surface moves with it
    double t = 0.0;
    bool touched = false;
    double touchSink = 0.0;  // m/s, relative to the surface, at the first wheel load
    Vec touchPoint;
    double touchYaw = 0.0;
    double touchTime = 0.0;

    // fuel: kg, or by default half of what the record may carry beyond its
    // empty mass (the default record carries none of its own).
    // hot: engines running (a hot start), or everything off (a cold start).
    explicit Flight(const AIHelicopterInit& r = AIHelicopterInit(), double fuel = -1.0, bool hot = true)
        : record(r), heli(r) {
        heli.setAtmosphere(&air);
        heli.setFuel(fuel >= 0.0 ? fuel : 0.5 * (r.maxMass - r.emptyMass));
        const Vec pos(0.0, TobrinTest::restingOriginHeight(r, 0.0), 0.0);
        if (hot)
            heli.initHotStart(pos, 0.0f, Vec());
        else
            heli.initColdStart(pos, 0.0f, Vec());
        report();
    }
    void report() { heli.setSurfaceProp(0.0, Vec(0, 1, 0), deckVelocity, Vec(), 0.0f, 0.0f); }
    bool onWheels() const { return heli.getGearPost(1)->normalForce > 0.0 || heli.getGearPost(2)->normalForce > 0.0; }
    // One host frame: the pilot flies, the model steps, the ground is reported.
    void frame() {
        const bool before = onWheels();
        const Vec v = heli.getVelocity_w();
        pilot.fly(heli, kFrame);
        heli.simulate(kFrame);
        report();
        t += kFrame;
        if (!before && onWheels() && !touched && pilot.mode() == Mode::Landing) {
            touched = true;
            touchSink = deckVelocity.y - v.y;
            touchPoint = heli.getPosition();
            touchYaw = heli.getYaw();
            touchTime = t;
        }
    }
    // Frames until done() or the time is up; false on the time limit.
    bool until(const std::function<bool()>& done, double seconds, const std::function<void()>& each = nullptr) {
        for (const double end = t + seconds; t < end;) {
            if (each)
                each();
            frame();
            if (done())
                return true;
        }
        return false;
    }
    bool arrive(double seconds) {
        return until([this] { return pilot.arrived(); }, seconds);
    }
    // Takes off to 30 m and flies the route: three points 1.2 km apart at
    // 40 m/s and 100 to 150 m. Records the fastest ground speed.
    double route() {
        pilot.takeOff(30.0);
        EXPECT_TRUE(arrive(60.0)) << "take-off";
        EXPECT_EQ(pilot.mode(), Mode::TakingOff);
        EXPECT_NEAR(heli.getPosition().y + record.mainGearPos_l.y, 30.0, 2.0);
        const Vec legs[] = {Vec(1200.0, 120.0, 0.0), Vec(1200.0, 150.0, 1200.0), Vec(0.0, 100.0, 1200.0)};
        double fastest = 0.0;
        for (const Vec& point : legs) {
            pilot.flyTo(point, 40.0);
            EXPECT_EQ(pilot.mode(), Mode::Cruising);
            const bool ok = until([this] { return pilot.arrived(); }, 150.0,
                                  [&] {
                                      const Vec v = heli.getVelocity_w();
                                      fastest = std::max(fastest, std::hypot(v.x, v.z));
                                  });
            EXPECT_TRUE(ok) << "leg to " << point.x << ", " << point.z;
            EXPECT_EQ(pilot.mode(), Mode::Hovering);
            EXPECT_LT(horizontal(heli.getPosition(), point), 3.0);
            EXPECT_NEAR(heli.getPosition().y, point.y, 2.0);
        }
        return fastest;
    }
    // Lands on the point and runs until the pilot reports it landed.
    void landOn(const Vec& pad, double yaw) {
        pilot.land(pad, yaw);
        EXPECT_EQ(pilot.mode(), Mode::Landing);
        EXPECT_TRUE(until([this] { return pilot.mode() == Mode::Landed && pilot.arrived(); }, 240.0)) << "landing";
        EXPECT_TRUE(touched);
    }
};

struct RecordCase {
    const char* name;
    AIHelicopterInit (*record)();
};

class PilotRecords : public ::testing::TestWithParam<RecordCase> {};

// The whole mission for helicopters of 2, 8 and 15 t: nothing but the
// record differs between them.
TEST_P(PilotRecords, RouteAndPadLanding) {
    Flight f(GetParam().record());
    EXPECT_NEAR(f.route(), 40.0, 2.0);
    const Vec pad(0.0, 0.0, 0.0);
    f.landOn(pad, 0.5);
    EXPECT_LT(f.touchSink, 1.0);
    EXPECT_GT(f.touchSink, 0.0);
    EXPECT_LT(horizontal(f.touchPoint, pad), 2.0);
    EXPECT_LT(headingError(f.touchYaw, 0.5), 0.1);
    // Held on the ground: collective down, brakes on, still.
    f.until([] { return false; }, 3.0);
    EXPECT_EQ(f.pilot.mode(), Mode::Landed);
    EXPECT_LT(f.heli.getThrottlePos(), 0.01);
    EXPECT_LT(Math::length(f.heli.getVelocity_w()), 0.05);
}

AIHelicopterInit defaultRecord() { return AIHelicopterInit(); }

INSTANTIATE_TEST_SUITE_P(Helicopters, PilotRecords,
                         ::testing::Values(RecordCase{"default", defaultRecord}, RecordCase{"light", lightRecord},
                                           RecordCase{"heavy", heavyRecord}),
                         [](const ::testing::TestParamInfo<RecordCase>& i) { return std::string(i.param.name); });

// A steady 10 m/s wind from several sides: the same mission, a little
// looser at the touchdown.
TEST(HelicopterPilot, RouteAndLandingInWind) {
    for (double from : {0.0, 0.5 * kPi, kPi, 1.5 * kPi, 0.25 * kPi}) {
        SCOPED_TRACE(from);
        Flight f;
        f.air.setWind(Vec(10.0 * std::cos(from), 0.0, 10.0 * std::sin(from)));
        f.route();
        const Vec pad(0.0, 0.0, 0.0);
        f.landOn(pad, 0.5);
        EXPECT_LT(f.touchSink, 1.2);
        EXPECT_LT(horizontal(f.touchPoint, pad), 3.0);
        EXPECT_LT(headingError(f.touchYaw, 0.5), 0.15);
    }
}

// A deck moving at 5 m/s under the whole aircraft, its spot handed to the
// pilot again every frame.
TEST(HelicopterPilot, LandsOnAMovingDeck) {
    Flight f;
    f.pilot.takeOff(40.0);
    ASSERT_TRUE(f.arrive(60.0));
    f.deckVelocity = Vec(5.0, 0.0, 0.0);  // the deck was still at lift-off; it moves from here on
    Vec spot(-150.0, 0.0, 100.0);
    const double yaw = 0.0;
    bool landed = f.until([&] { return f.pilot.mode() == Mode::Landed && f.pilot.arrived(); }, 300.0,
                          [&] {
                              spot += f.deckVelocity * kFrame;
                              f.pilot.land(spot, yaw, f.deckVelocity);
                          });
    ASSERT_TRUE(landed);
    ASSERT_TRUE(f.touched);
    // Where the spot was at the touchdown.
    const Vec spotThen = spot - f.deckVelocity * (f.t - f.touchTime);
    EXPECT_LT(f.touchSink, 1.2);
    EXPECT_LT(horizontal(f.touchPoint, spotThen), 3.0);
    // It rides the deck on its brakes.
    f.until([] { return false; }, 3.0, [&] { spot += f.deckVelocity * kFrame; });
    EXPECT_LT(horizontal(f.heli.getVelocity_w(), f.deckVelocity), 0.1);
}

TEST(HelicopterPilot, HoldsAHover) {
    Flight f;
    f.pilot.takeOff(20.0);
    ASSERT_TRUE(f.arrive(60.0));
    const Vec point(60.0, 50.0, -40.0);
    const double yaw = 1.0;
    f.pilot.hover(point, yaw);
    EXPECT_EQ(f.pilot.mode(), Mode::Hovering);
    ASSERT_TRUE(f.arrive(90.0));
    double worst = 0.0, worstHeight = 0.0, worstSpeed = 0.0, worstYaw = 0.0;
    f.until([] { return false; }, 60.0,
            [&] {
                const Vec p = f.heli.getPosition();
                worst = std::max(worst, horizontal(p, point));
                worstHeight = std::max(worstHeight, std::fabs(p.y - point.y));
                worstSpeed = std::max(worstSpeed, Math::length(f.heli.getVelocity_w()));
                worstYaw = std::max(worstYaw, headingError(f.heli.getYaw(), yaw));
                EXPECT_TRUE(f.pilot.arrived());
            });
    EXPECT_LT(worst, 3.0);
    EXPECT_LT(worstHeight, 2.0);
    EXPECT_LT(worstSpeed, 0.5);
    EXPECT_LT(worstYaw, 0.05);
}

// Told to take off from a cold start, it waits on its brakes with the
// collective down until the host has started the engines and the rotor is up
// to speed, then lifts off.
TEST(HelicopterPilot, WaitsForTheEnginesOfAColdAircraft) {
    Flight f(AIHelicopterInit(), -1.0, false);
    f.pilot.takeOff(15.0);
    f.until([] { return false; }, 10.0);
    EXPECT_TRUE(f.onWheels());
    EXPECT_LT(f.heli.getThrottlePos(), 1e-3);
    EXPECT_TRUE(f.heli.getGearPost(1)->wheelBrake);
    f.heli.start();
    // The start sequence takes about 200 s (see the ground-start scenario).
    ASSERT_TRUE(f.arrive(400.0));
    EXPECT_EQ(f.pilot.mode(), Mode::TakingOff);
    EXPECT_GT(f.t, 150.0);
    EXPECT_NEAR(f.heli.getPosition().y + f.record.mainGearPos_l.y, 15.0, 2.0);
}

// Landed, and sent to another pad: it lifts off, flies there and lands.
TEST(HelicopterPilot, FromOnePadToTheNext) {
    Flight f;
    const Vec a(0.0, 0.0, 0.0), b(250.0, 0.0, -150.0);
    f.pilot.land(a, 0.0);  // where it stands: it settles there
    ASSERT_TRUE(f.until([&] { return f.pilot.mode() == Mode::Landed && f.pilot.arrived(); }, 30.0));
    f.pilot.land(b, 2.0);
    EXPECT_EQ(f.pilot.mode(), Mode::Landing);
    ASSERT_TRUE(f.until([&] { return f.pilot.mode() == Mode::Landed && f.pilot.arrived(); }, 240.0));
    EXPECT_LT(horizontal(f.heli.getPosition(), b), 2.0);
    EXPECT_LT(headingError(f.heli.getYaw(), 2.0), 0.1);
}

TEST(HelicopterPilot, StopHoldsWhereItIs) {
    Flight f;
    f.pilot.takeOff(20.0);
    ASSERT_TRUE(f.arrive(60.0));
    f.pilot.flyTo(Vec(2000.0, 60.0, 0.0), 30.0);
    f.until([] { return false; }, 40.0);
    const Vec at = f.heli.getPosition();
    f.pilot.stop();
    ASSERT_TRUE(f.arrive(90.0));
    EXPECT_EQ(f.pilot.mode(), Mode::Hovering);
    // Where stop() found it (it slows down from 30 m/s to come back).
    EXPECT_LT(horizontal(f.heli.getPosition(), at), 3.0);
    EXPECT_NEAR(f.heli.getPosition().y, at.y, 2.0);
}

// A hover asked for under the ground: it comes down to the ground as gently
// as a landing does, and stays there upright.
TEST(HelicopterPilot, AGoalUnderTheGroundEndsOnItGently) {
    Flight f;
    f.pilot.takeOff(20.0);
    ASSERT_TRUE(f.arrive(60.0));
    f.pilot.hover(Vec(10.0, -5.0, 0.0), 0.0);
    double sink = 0.0;
    bool down = false;
    f.until([] { return false; }, 60.0,
            [&] {
                if (!down && f.onWheels()) {
                    down = true;
                    sink = -f.heli.getVelocity_w().y;
                }
            });
    ASSERT_TRUE(down);
    EXPECT_LT(sink, 1.0);
    EXPECT_TRUE(f.onWheels());
    EXPECT_LT(std::fabs(f.heli.getPitch()) + std::fabs(f.heli.getRoll()), 0.2);
    EXPECT_FALSE(f.pilot.arrived());
}

// A goal with a NaN or an infinity in it is refused; the goal flown stays.
TEST(HelicopterPilot, RefusesGoalsThatAreNotFinite) {
    const double nan = std::nan(""), inf = INFINITY;
    HelicopterPilot p;
    p.hover(Vec(1, 2, 3), 0.0);
    const std::function<void()> calls[] = {
        [&] { p.takeOff(nan); },
        [&] { p.hover(Vec(nan, 0, 0), 0.0); },
        [&] { p.hover(Vec(), inf); },
        [&] { p.flyTo(Vec(0, nan, 0), 10.0); },
        [&] { p.flyTo(Vec(), nan); },
        [&] { p.flyTo(Vec(), 0.0); },
        [&] { p.land(Vec(0, 0, inf), 0.0); },
        [&] { p.land(Vec(), nan); },
        [&] { p.land(Vec(), 0.0, Vec(nan, 0, 0)); },
    };
    for (const auto& call : calls) {
        EXPECT_THROW(call(), std::invalid_argument);
        EXPECT_EQ(p.mode(), Mode::Hovering);
    }
}

// A pilot without a goal leaves the aircraft alone: it flies bit for bit as
// one nobody flies.
TEST(HelicopterPilot, IdleTouchesNothing) {
    Flight a, b;
    for (Flight* f : {&a, &b}) {
        f->heli.setThrottle(0.3);
        f->heli.setStickX(0.2);
    }
    for (int i = 0; i < 120; ++i) {
        a.pilot.fly(a.heli, kFrame);
        a.heli.simulate(kFrame);
        b.heli.simulate(kFrame);
    }
    EXPECT_EQ(a.pilot.mode(), Mode::Idle);
    EXPECT_EQ(a.heli.getThrottlePos(), b.heli.getThrottlePos());
    EXPECT_EQ(a.heli.getStickXPos(), b.heli.getStickXPos());
    EXPECT_TRUE(a.heli.getPosition() == b.heli.getPosition());
}

// A hover asked for far above the ceiling: it climbs as far as the power
// goes and holds there with the rotor at speed. The engines of this record
// lose 1000 kW per km of height, which puts the ceiling a few hundred metres
// up.
TEST(HelicopterPilot, ClimbsOnlyAsFarAsThePowerGoes) {
    AIHelicopterInit r;
    for (auto& row : r.powerTable)
        row[1] = -1000.0;
    Flight f(r);
    f.pilot.hover(Vec(0.0, 9000.0, 0.0), 0.0);
    // Ten minutes of climbing, then a minute watched: it sits at the height
    // the power holds (which rises slowly as it burns fuel).
    f.until([] { return false; }, 400.0);
    const double top = f.heli.getPosition().y;
    EXPECT_GT(top, 200.0);
    EXPECT_LT(top, 9000.0);
    EXPECT_FALSE(f.pilot.arrived());
    EXPECT_EQ(f.pilot.mode(), Mode::Hovering);
    f.until([] { return false; }, 60.0,
            [&] {
                EXPECT_GT(f.heli.getRotorRelativeRPM(), 0.9);
                EXPECT_LT(std::fabs(f.heli.getPitch()) + std::fabs(f.heli.getRoll()), 0.4);
            });
    EXPECT_NEAR(f.heli.getPosition().y, top, 60.0);
    EXPECT_LT(std::fabs(f.heli.getVelocity_w().y), 1.0);
}

// A leg beyond the fuel: the pilot lands while it still has fuel to do so.
TEST(HelicopterPilot, LandsBeforeTheFuelRunsOut) {
    Flight f(AIHelicopterInit(), 120.0);
    f.pilot.takeOff(20.0);
    ASSERT_TRUE(f.arrive(60.0));
    f.pilot.flyTo(Vec(50000.0, 150.0, 0.0), 40.0);
    ASSERT_TRUE(f.until([&] { return f.pilot.mode() == Mode::Landed && f.pilot.arrived(); }, 1500.0));
    EXPECT_TRUE(f.touched);
    EXPECT_LT(f.touchSink, 1.0);
    EXPECT_GT(f.heli.getFuel(), 0.0);
    EXPECT_GT(f.heli.getPosition().x, 1000.0);
    EXPECT_LT(f.heli.getPosition().x, 50000.0);
}

// A rotor destroyed in flight, a rotor lost on the ground, a model turned
// over: the pilot throws nothing, writes no NaN, and leaves the aircraft
// with the collective down.
TEST(HelicopterPilot, WreckedModelsAreHandledHarmlessly) {
    {
        Flight f;
        f.pilot.takeOff(30.0);
        ASSERT_TRUE(f.arrive(60.0));
        f.heli.setStructureIF(63, 0.0);
        f.pilot.flyTo(Vec(500.0, 100.0, 0.0), 30.0);
        EXPECT_NO_THROW(f.until([] { return false; }, 20.0));
        EXPECT_LT(f.heli.getThrottlePos(), 1e-3);
        EXPECT_FALSE(f.pilot.arrived());
    }
    {
        Flight f;
        f.heli.setPositionState(Vec(0.0, 3.0, 0.0), Vec(), 0.0f, 0.0f, 3.0f);  // on its back
        f.pilot.takeOff(30.0);
        EXPECT_NO_THROW(f.until([] { return false; }, 5.0));
        EXPECT_LT(f.heli.getThrottlePos(), 1e-3);
        EXPECT_TRUE(std::isfinite(f.heli.getStickXPos()) && std::isfinite(f.heli.getRudderPos()));
    }
    {
        // A frame time that is not a positive number: fly does nothing.
        Flight f;
        f.pilot.takeOff(30.0);
        f.heli.setThrottle(0.25);
        AIHelicopterFM& h = f.heli;
        h.simulate(1.0);
        const double before = h.getThrottlePos();
        EXPECT_NO_THROW(f.pilot.fly(h, std::nan("")));
        EXPECT_NO_THROW(f.pilot.fly(h, -1.0));
        h.simulate(kFrame);
        EXPECT_NEAR(h.getThrottlePos(), before, 0.01);
    }
}

}  // namespace

// Pilots in a fleet, flown by simulate on two threads, against lone models
// with lone pilots given the same calls: the same bits.
TEST(HelicopterPilot, FleetPilotsFlyAsLonePilots) {
    constexpr std::size_t n = 5;
    const AIHelicopterInit r;
    HelicopterFleet fleet(n, r);
    std::vector<AIHelicopterFM> lone(n, AIHelicopterFM(r));
    std::vector<HelicopterPilot> pilots(n);
    double fuel[n], positions[3 * n], yaws[n];
    for (std::size_t i = 0; i < n; ++i) {
        fuel[i] = 1000.0 + 100.0 * double(i);
        positions[3 * i] = 30.0 * double(i);
        positions[3 * i + 1] = TobrinTest::restingOriginHeight(r, 0.0);
        positions[3 * i + 2] = 0.0;
        yaws[i] = 0.3 * double(i);
        lone[i].setFuel(fuel[i]);
        lone[i].initHotStart(Vec(positions[3 * i], positions[3 * i + 1], 0.0), float(yaws[i]), Vec());
    }
    fleet.setFuel(fuel);
    fleet.initHotStart(positions, yaws);
    const auto goals = [](HelicopterPilot& p, std::size_t i, int phase) {
        if (phase == 0 && i != 4)
            p.takeOff(15.0 + 5.0 * double(i));  // the last one stays idle
        if (phase == 1 && i % 2 == 0 && i != 4)
            p.flyTo(Vec(300.0, 60.0, 100.0 * double(i)), 30.0);
        if (phase == 2 && i == 0)
            p.land(Vec(300.0, 0.0, 0.0), 1.0);
    };
    for (int phase = 0; phase < 3; ++phase) {
        for (std::size_t i = 0; i < n; ++i) {
            goals(fleet.pilot(i), i, phase);
            goals(pilots[i], i, phase);
        }
        TobrinTest::flyFleetAndLone(fleet, lone, pilots, 60 * 25, kFrame);
    }
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(fleet.model(i).getPosition() == lone[i].getPosition());
        EXPECT_TRUE(fleet.model(i).getVelocity_w() == lone[i].getVelocity_w());
        EXPECT_EQ(fleet.pilot(i).mode(), pilots[i].mode());
    }
    EXPECT_GT(fleet.model(2).getPosition().x, 250.0);  // the pilots did fly
    EXPECT_EQ(fleet.pilot(4).mode(), Mode::Idle);
}
