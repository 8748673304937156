#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "Halvek/Atmosphere.h"
#include "Halvek/DynamicBody.h"
#include "Tobrin/AITurboshaft.h"
#include "Weather/StandardAtmosphere.h"
#include "common/TestAtmosphere.h"

using Karvex::DynamicBody;
using Karvex::DynamicState;
using Karvex::Tobrin::AITurboshaft;
using Karvex::Tobrin::AITurboshaftInit;
using Vec = Math::Vector<3, double>;

namespace {

// Default speed curve n(p) = r0 p^2 + r1 p + r2, for hand-worked targets.
double speedAt(double p) { return -0.08639 * p * p + 0.24277 * p + 0.84175; }

// A table whose rows differ in every coefficient, and a limit that never caps it.
AITurboshaftInit temperatureTable() {
    AITurboshaftInit r;
    const double rows[4][3] = {
        {0.0, -300.0, 2000.0}, {1.0, -310.0, 2200.0}, {2.0, -330.0, 2500.0}, {4.0, -360.0, 2650.0}};
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 3; ++k) r.powerTable[j][k] = rows[j][k];
    r.powerLimit[1] = 10000.0;
    return r;
}

class TurboshaftTest : public ::testing::Test {
protected:
    TobrinTest::TestAtmosphere air;
    TobrinTest::AtmosphereScope scope{&air};  // before the engine: it copies sAtmosphere when built
    DynamicBody body{0.02};
    AITurboshaft engine{&body};

    void placeAt(double height) {
        DynamicState s;
        s.position = Vec(0.0, height, 0.0);
        body.init(s);
    }
    void steps(int k) {
        for (int i = 0; i < k; ++i) engine.simulate(0.1);  // exactly one engine step each
    }
    // Governed from wherever it is until the speed has settled (60 s).
    void settle(double throttle, double droop) {
        engine.mode = 1;
        engine.throttle = throttle;
        engine.rotorDroop = droop;
        steps(600);
    }
    // Full throttle on a nominal rotor settles at relative power 1: the power is the power available, kW.
    double fullPowerAt(double height) {
        placeAt(height);
        settle(1.0, 0.0);
        return engine.power / 1000.0;
    }
};

}  // namespace

TEST_F(TurboshaftTest, ConstructionTakesTheRecordInItsUnits) {
    AITurboshaftInit r;
    r.powerLimit[0] = 1000.0;
    r.powerLimit[1] = 1500.0;
    r.powerLimit[2] = 2000.0;
    AITurboshaft e(&body, r);
    EXPECT_DOUBLE_EQ(e.step, 0.1);
    EXPECT_EQ(e.accumulator, 0.0);
    EXPECT_EQ(e.body, &body);
    EXPECT_EQ(e.atmosphere, &air);
    EXPECT_EQ(e.mode, 0);
    EXPECT_FALSE(e.failed);
    EXPECT_EQ(e.relativeRPM, 0.0);
    EXPECT_EQ(e.power, 0.0);
    EXPECT_EQ(e.powerLimit[0], 1.0e6);
    EXPECT_EQ(e.powerLimit[1], 1.5e6);
    EXPECT_EQ(e.powerLimit[2], 2.0e6);
    EXPECT_EQ(e.tableTemperature, 243.0);
    EXPECT_EQ(e.powerCoef[2], 2628.9);
    EXPECT_DOUBLE_EQ(e.powerSlope, -325.4);
}

TEST_F(TurboshaftTest, InitGuardsItsDivisionsAndKeepsTheEngineState) {
    settle(1.0, 0.0);
    const double n = engine.relativeRPM;
    air.temperature = 300.0;
    steps(1);
    ASSERT_EQ(engine.tableTemperature, 300.0);

    AITurboshaftInit r;
    r.rpmPowerDivisor = 0.0;
    r.rpmCoef[0] = 0.0;
    engine.init(r);
    EXPECT_EQ(engine.rpmPowerDivisor, 0.001);
    EXPECT_EQ(engine.rpmCoef[0], -0.001);
    EXPECT_EQ(engine.tableTemperature, 243.0);  // the cache starts again
    EXPECT_EQ(engine.mode, 1);
    EXPECT_EQ(engine.throttle, 1.0);
    EXPECT_EQ(engine.relativeRPM, n);

    // The degenerate record gives nonsense numbers, but numbers.
    for (int mode : {1, 2}) {
        engine.mode = mode;
        steps(50);
        EXPECT_TRUE(std::isfinite(engine.relativeRPM));
        EXPECT_TRUE(std::isfinite(engine.power));
        EXPECT_TRUE(std::isfinite(engine.fuelFlow));
    }
}

TEST_F(TurboshaftTest, CopiesShareTheLinksAndRunOnTheirOwn) {
    settle(0.7, 0.0);
    engine.simulate(0.05);  // leave half a step in the accumulator
    AITurboshaft copy(engine);
    EXPECT_EQ(copy.body, &body);
    EXPECT_EQ(copy.atmosphere, &air);
    EXPECT_EQ(copy.relativeRPM, engine.relativeRPM);
    EXPECT_EQ(copy.accumulator, engine.accumulator);

    copy.throttle = 1.0;
    copy.simulate(1.0);
    EXPECT_GT(copy.relativeRPM, engine.relativeRPM);

    AITurboshaft assigned(nullptr);
    assigned = copy;
    EXPECT_EQ(assigned.body, &body);
    EXPECT_EQ(assigned.relativeRPM, copy.relativeRPM);
    AITurboshaft moved(std::move(assigned));
    EXPECT_EQ(moved.power, copy.power);
}

TEST_F(TurboshaftTest, EngineWithoutABodyRunsAtSeaLevel) {
    AITurboshaft e(nullptr);
    e.mode = 1;
    e.throttle = 1.0;
    for (int i = 0; i < 600; ++i) e.simulate(0.1);
    EXPECT_NEAR(e.power, 1670.0e3, 1e-3);
}

// --- modes

TEST_F(TurboshaftTest, FullThrottleFromRestAcceleratesAtMostSevenHundredthsPerSecond) {
    engine.mode = 1;
    engine.throttle = 1.0;
    int k = 0;
    while (engine.relativeRPM < 0.9 && k < 1000) {
        const double before = engine.relativeRPM;
        steps(1);
        ++k;
        EXPECT_LE(engine.relativeRPM - before, 0.007 + 1e-12);
        EXPECT_TRUE(engine.running);
    }
    EXPECT_EQ(k, 129);  // 0.9 / 0.07 = 12.86 s
}

TEST_F(TurboshaftTest, DecelerationIsNotRateLimited) {
    settle(1.0, 0.0);
    ASSERT_NEAR(engine.relativeRPM, speedAt(1.0), 1e-9);
    const double before = engine.relativeRPM;
    engine.throttle = 0.5;  // demand floors at 0.2
    steps(1);
    // Lag at 0.99813: 2.875 exp(-(0.99813/0.7)^2) + 0.65 = 1.02639 s.
    EXPECT_NEAR(engine.relativeRPM - before, 0.1 * (speedAt(0.2) - speedAt(1.0)) / 1.02639, 1e-6);
    EXPECT_LT(engine.relativeRPM - before, -0.007);
}

TEST_F(TurboshaftTest, UnknownModeValuesRunGoverned) {
    settle(0.8, 0.0);
    const double governed = engine.relativeRPM;
    for (int mode : {-1, 7}) {
        AITurboshaft e(&body);
        e.mode = mode;
        e.throttle = 0.8;
        for (int i = 0; i < 600; ++i) e.simulate(0.1);
        EXPECT_EQ(e.mode, mode);
        EXPECT_EQ(e.relativeRPM, governed);
    }
}

TEST_F(TurboshaftTest, StartingEngineSpoolsToThreeQuartersAndDeliversOnlyAboveOneFifth) {
    engine.mode = 2;
    engine.throttle = 1.0;  // the lever plays no part while starting
    bool sawDead = false, sawLive = false;
    for (int i = 0; i < 500; ++i) {
        const double before = engine.relativeRPM;
        steps(1);
        const double n = engine.relativeRPM;
        EXPECT_LE(n, 0.75);
        EXPECT_NEAR(n, std::fmin(before + 0.002, 0.75), 1e-12);
        if (n <= 0.2) {
            sawDead = true;
            EXPECT_FALSE(engine.running);
            EXPECT_EQ(engine.power, 0.0);
            EXPECT_EQ(engine.fuelFlow, 0.0);
        } else {
            sawLive = true;
            EXPECT_TRUE(engine.running);
            EXPECT_GT(engine.power, 0.0);
            EXPECT_GT(engine.fuelFlow, 0.0);
        }
    }
    EXPECT_TRUE(sawDead && sawLive);
    EXPECT_EQ(engine.relativeRPM, 0.75);
    EXPECT_EQ(engine.mode, 2);

    // Below the top of the speed curve a starting engine gives n / 9.1384 of
    // the 1670 kW available at sea level: 91.37 kW at half speed.
    engine.relativeRPM = 0.498;
    steps(1);
    ASSERT_NEAR(engine.relativeRPM, 0.5, 1e-12);
    EXPECT_NEAR(engine.power, 91.37e3, 10.0);
}

TEST_F(TurboshaftTest, FailedOrStoppedEngineSpoolsDownWithoutPowerOrFuel) {
    for (bool fail : {true, false}) {
        SCOPED_TRACE(fail ? "failed" : "stopped");
        AITurboshaft e(&body);
        e.mode = 1;
        e.throttle = 1.0;
        for (int i = 0; i < 600; ++i) e.simulate(0.1);
        ASSERT_GT(e.power, 1.0e6);
        const double n0 = e.relativeRPM;

        if (fail)
            e.failed = true;
        else
            e.mode = 0;
        e.simulate(0.1);
        EXPECT_EQ(e.mode, 0);
        EXPECT_FALSE(e.running);
        EXPECT_EQ(e.power, 0.0);
        EXPECT_EQ(e.fuelFlow, 0.0);
        EXPECT_NEAR(e.relativeRPM, n0 - 0.002, 1e-12);

        // The owner cannot run a failed engine again while the flag stands;
        // a stopped one picks up where it is.
        e.mode = 1;
        for (int i = 0; i < 10; ++i) e.simulate(0.1);
        if (fail) {
            EXPECT_EQ(e.mode, 0);
            EXPECT_NEAR(e.relativeRPM, n0 - 0.022, 1e-12);  // 0.02 per second over 1.1 s
            EXPECT_EQ(e.power, 0.0);
            for (int i = 0; i < 600; ++i) e.simulate(0.1);
            EXPECT_EQ(e.relativeRPM, 0.0);  // and no further
        } else {
            EXPECT_EQ(e.mode, 1);
            EXPECT_GT(e.relativeRPM, n0 - 0.002);
            EXPECT_GT(e.power, 1.0e6);
        }
    }
}

// --- governor

struct GovernedCase {
    const char* name;
    double throttle;
    double droop;
    double demand;  // hand-worked governed demand f
};

TEST_F(TurboshaftTest, SettlesOnTheSpeedAndPowerOfTheGovernedDemand) {
    const GovernedCase cases[] = {
        {"full lever", 1.0, 0.0, 1.0},
        {"part lever", 0.8, 0.0, 0.6656},           // 1.3 * 0.8^3
        {"low lever floors at 0.2", 0.5, 0.0, 0.2},  // 1.3 * 0.125 = 0.1625
        {"slow rotor adds 16 per droop", 0.5, 0.05, 0.9625},
        {"fast rotor takes demand back", 1.0, -0.05, 0.2},
        {"demand tops at 1", 0.8, 0.1, 1.0},
    };
    for (const GovernedCase& c : cases) {
        SCOPED_TRACE(c.name);
        AITurboshaft e(&body);
        e.mode = 1;
        e.throttle = c.throttle;
        e.rotorDroop = c.droop;
        for (int i = 0; i < 600; ++i) e.simulate(0.1);
        EXPECT_NEAR(e.relativeRPM, speedAt(c.demand), 1e-9);
        // Settled on n(f), the engine delivers relative power f of the 1670 kW available.
        EXPECT_NEAR(e.power, c.demand * 1670.0e3, 1e-2);
    }
}

TEST_F(TurboshaftTest, GovernorRaisesTheEngineSpeedWhenTheRotorDroops) {
    settle(0.5, 0.0);
    const double nominal = engine.relativeRPM;
    const double nominalPower = engine.power;
    engine.rotorDroop = 0.05;
    steps(600);
    EXPECT_GT(engine.relativeRPM, nominal + 0.1);  // 0.8868 -> 0.9954
    EXPECT_GT(engine.power, 4.0 * nominalPower);   // 334 kW -> 1607 kW
}

// --- fuel

struct FuelCase {
    const char* name;
    double throttle;
    double temperature;  // K
    double kW;           // settled power
    double fuelFlow;     // kg/s, by hand
};

TEST_F(TurboshaftTest, FuelFlowFollowsTheSpecificConsumptionCurve) {
    // sfc(1670) = 2.045e-7*1670^2 - 0.0006328*1670 + 0.803 = 0.316554 kg/kWh,
    //   * (1 + 0.001 * 30) * 1670 kW / 3600 = 0.1512513 kg/s.
    // sfc(334) = 0.0228132 - 0.2113552 + 0.803 = 0.614458 kg/kWh,
    //   * (1 + 0.001 * 15) * 334 kW / 3600 = 0.0578632 kg/s: part load costs twice as much per kWh.
    const FuelCase cases[] = {
        {"full power, warm day", 1.0, 303.15, 1670.0, 0.1512513},
        {"idle demand, standard day", 0.5, 288.15, 334.0, 0.0578632},
    };
    for (const FuelCase& c : cases) {
        SCOPED_TRACE(c.name);
        air.temperature = c.temperature;
        AITurboshaft e(&body);
        e.mode = 1;
        e.throttle = c.throttle;
        for (int i = 0; i < 600; ++i) e.simulate(0.1);
        ASSERT_NEAR(e.power, c.kW * 1000.0, 1e-2);
        EXPECT_NEAR(e.fuelFlow, c.fuelFlow, 1e-7);
        EXPECT_EQ(e.getFuelFlow(), e.fuelFlow);
        EXPECT_EQ(e.getPower(), e.power);
    }
}

// --- power available

TEST_F(TurboshaftTest, LimitHoldsToAbout2950mThenPowerFallsLinearly) {
    struct {
        double height;  // m
        double kW;      // 2628.9 - 325.4 h, capped at 1670
    } const cases[] = {
        {0.0, 1670.0}, {2900.0, 1670.0}, {3000.0, 1652.7}, {5000.0, 1001.9}, {7000.0, 351.1}, {8000.0, 25.7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_NEAR(fullPowerAt(c.height), c.kW, 1e-6);
    }
    EXPECT_NEAR(fullPowerAt(4000.0) - fullPowerAt(5000.0), 325.4, 1e-6);
    // The temperature is that of the day, asked at the world origin, not at the engine.
    EXPECT_EQ(air.lastTemperaturePoint.x, 0.0);
    EXPECT_EQ(air.lastTemperaturePoint.y, 0.0);
    EXPECT_EQ(air.lastTemperaturePoint.z, 0.0);
}

TEST_F(TurboshaftTest, AboveSixKilometresTheCurveGoesOnAsItsTangent) {
    AITurboshaftInit r;
    for (auto& row : r.powerTable) {
        row[0] = -20.0;
        row[1] = -100.0;
        row[2] = 2600.0;
    }
    r.powerLimit[1] = 5000.0;
    engine.init(r);
    // P(6) = -720 - 600 + 2600 = 1280 kW, slope there 12 * -20 - 100 = -340 kW/km;
    // the parabola itself would give 920 kW at 7 km.
    EXPECT_NEAR(fullPowerAt(5000.0), 1600.0, 1e-6);
    EXPECT_NEAR(fullPowerAt(6000.0), 1280.0, 1e-6);
    EXPECT_NEAR(fullPowerAt(7000.0), 940.0, 1e-6);
    EXPECT_NEAR(fullPowerAt(8000.0), 600.0, 1e-6);
}

TEST_F(TurboshaftTest, AboveItsCeilingARunningEngineDeliversNothingAndBurnsNothing) {
    // The default curve crosses zero at 2628.9 / 325.4 = 8.08 km.
    for (double height : {8100.0, 9000.0, 15000.0}) {
        SCOPED_TRACE(height);
        EXPECT_EQ(fullPowerAt(height), 0.0);
        EXPECT_EQ(engine.fuelFlow, 0.0);
        EXPECT_TRUE(engine.running);
        EXPECT_NEAR(engine.relativeRPM, speedAt(1.0), 1e-9);  // still governed
    }
    // A starting engine up there gives nothing either.
    engine.mode = 2;
    engine.relativeRPM = 0.5;
    steps(1);
    EXPECT_EQ(engine.power, 0.0);
    EXPECT_EQ(engine.fuelFlow, 0.0);
}

// --- temperature

struct TemperatureCase {
    double temperature;  // K
    double a, b, c;      // hand-interpolated power curve, kW over km
};

TEST_F(TurboshaftTest, PowerCurveIsInterpolatedInTemperature) {
    const TemperatureCase cases[] = {
        {230.0, 0.0, -300.0, 2000.0},                                  // coldest table, no extrapolation
        {243.5, 0.0, -300.0, 2000.0},                                  // within 1 K of the start value
        {250.0, 7.0 / 15.0, -300.0 - 70.0 / 15.0, 2000.0 + 1400.0 / 15.0},
        {258.0, 1.0, -310.0, 2200.0},                                  // on a breakpoint
        {273.0, 1.5, -320.0, 2350.0},                                  // halfway 258..288
        {300.0, 2.8, -342.0, 2560.0},                                  // 0.4 of 288..318
        {330.0, 4.8, -372.0, 2710.0},                                  // 1.4 of 288..318: extrapolated
    };
    for (const TemperatureCase& t : cases) {
        SCOPED_TRACE(t.temperature);
        air.temperature = t.temperature;
        engine.init(temperatureTable());
        placeAt(1000.0);
        engine.mode = 2;
        engine.relativeRPM = 0.75;  // held at its top while starting
        steps(1);
        EXPECT_NEAR(engine.powerCoef[0], t.a, 1e-12);
        EXPECT_NEAR(engine.powerCoef[1], t.b, 1e-9);
        EXPECT_NEAR(engine.powerCoef[2], t.c, 1e-9);
        EXPECT_NEAR(engine.powerSlope, 12.0 * t.a + t.b, 1e-9);
        // And the engine uses it: a starting engine at 0.75 gives 0.75 / 9.1384 of P(1 km).
        EXPECT_NEAR(engine.power, 0.75 / 9.1384 * (t.a + t.b + t.c) * 1000.0, 1e-6);
    }
}

TEST_F(TurboshaftTest, CurveIsKeptWithinOneKelvinWhileFuelFollowsEveryChange) {
    engine.init(temperatureTable());
    engine.mode = 2;
    engine.relativeRPM = 0.75;
    air.temperature = 273.0;
    steps(1);
    ASSERT_NEAR(engine.powerCoef[2], 2350.0, 1e-9);
    const double power = engine.power;
    const double fuel = engine.fuelFlow;

    for (double T : {273.9, 274.0, 272.0}) {  // up to exactly 1 K away
        SCOPED_TRACE(T);
        air.temperature = T;
        steps(1);
        EXPECT_EQ(engine.tableTemperature, 273.0);
        EXPECT_EQ(engine.powerCoef[2], 2350.0);
        EXPECT_EQ(engine.power, power);
        // The fuel's temperature factor 1 + 0.001 (T - 273.15) is taken afresh.
        EXPECT_NEAR(engine.fuelFlow / fuel, (1.0 + 0.001 * (T - 273.15)) / (1.0 + 0.001 * (273.0 - 273.15)), 1e-12);
    }

    air.temperature = 274.5;  // 16.5 K into 258..288
    steps(1);
    EXPECT_EQ(engine.tableTemperature, 274.5);
    EXPECT_NEAR(engine.powerCoef[0], 1.55, 1e-12);
    EXPECT_NEAR(engine.powerCoef[1], -321.0, 1e-9);
    EXPECT_NEAR(engine.powerCoef[2], 2365.0, 1e-9);
    EXPECT_GT(engine.power, power);
}

namespace {
// A host's atmosphere built on the standard one: ten kelvin hotter than it says.
class HotterStandard : public Weather::StandardAtmosphere {
public:
    void getAirTemperature(const Vec& p, double* pr, double* t) const override {
        ++calls;
        StandardAtmosphere::getAirTemperature(p, pr, t);
        *t += 10.0;
    }
    mutable int calls = 0;
};
}  // namespace

TEST_F(TurboshaftTest, TheStandardAtmosphereAndAClassDerivedFromItGiveTheirTemperatures) {
    // The table is indexed by 298.15 K (ISA+10) in all three cases: the
    // standard atmosphere with an offset, a test atmosphere saying so, and a
    // derived class whose own getAirTemperature adds the 10 K.
    Weather::StandardAtmosphere isa10;
    isa10.setTemperatureOffset(10.0);
    HotterStandard hotter;
    air.temperature = 298.15;
    double fuel[3] = {0.0, 0.0, 0.0};
    const Weather::IAtmosphere* atmospheres[3] = {&isa10, &air, &hotter};
    for (int i = 0; i < 3; ++i) {
        AITurboshaft e(&body, temperatureTable());
        e.atmosphere = const_cast<Weather::IAtmosphere*>(atmospheres[i]);
        e.mode = 2;
        e.relativeRPM = 0.75;
        e.simulate(0.1);
        EXPECT_NEAR(e.tableTemperature, 298.15, 1e-12);
        fuel[i] = e.fuelFlow;
    }
    EXPECT_GT(hotter.calls, 0);
    EXPECT_EQ(fuel[0], fuel[1]);
    EXPECT_EQ(fuel[2], fuel[1]);
}
