#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "Halvek/Atmosphere.h"
#include "Weather/StandardAtmosphere.h"

using Weather::StandardAtmosphere;
using Vec = Math::Vector<3, double>;

namespace {

struct AirState {
    double pressure, temperature, soundSpeed, density;
};

AirState airAt(const Weather::IAtmosphere& a, double height) {
    AirState s{};
    a.getAirState(Vec(1234.0, height, -567.0), &s.pressure, &s.temperature, &s.soundSpeed, &s.density);
    return s;
}

}  // namespace

// Published standard-atmosphere values at geopotential altitudes.
struct TableRow {
    double height;       // m
    double temperature;  // K
    double pressure;     // Pa
    double density;      // kg/m^3
};

void PrintTo(const TableRow& r, std::ostream* os) { *os << r.height << " m"; }

class StandardAtmosphereTable : public ::testing::TestWithParam<TableRow> {};

TEST_P(StandardAtmosphereTable, MatchesThePublishedTable) {
    const TableRow& r = GetParam();
    const StandardAtmosphere atm;
    const AirState s = airAt(atm, r.height);
    EXPECT_NEAR(s.temperature, r.temperature, 0.005);
    EXPECT_NEAR(s.pressure / r.pressure, 1.0, 2e-5);
    EXPECT_NEAR(s.density / r.density, 1.0, 2e-5);

    double p = 0.0, T = 0.0;
    atm.getAirTemperature(Vec(0.0, r.height, 0.0), &p, &T);
    EXPECT_DOUBLE_EQ(T, s.temperature);
    EXPECT_DOUBLE_EQ(p, s.pressure);
    EXPECT_DOUBLE_EQ(atm.getAirDensity(Vec(0.0, r.height, 0.0)), s.density);
}

INSTANTIATE_TEST_SUITE_P(Heights, StandardAtmosphereTable,
                         ::testing::Values(TableRow{-500.0, 291.40, 107477.7, 1.28489},
                                           TableRow{0.0, 288.15, 101325.0, 1.22500},
                                           TableRow{1000.0, 281.65, 89874.6, 1.11164},
                                           TableRow{2000.0, 275.15, 79495.2, 1.00649},
                                           TableRow{5000.0, 255.65, 54019.9, 0.736116},
                                           TableRow{8000.0, 236.15, 35599.8, 0.525168},
                                           TableRow{11000.0, 216.65, 22632.1, 0.363918},
                                           TableRow{15000.0, 216.65, 12044.6, 0.193674},
                                           TableRow{20000.0, 216.65, 5474.89, 0.0880349},
                                           TableRow{32000.0, 228.65, 868.019, 0.0132250}));

TEST(StandardAtmosphere, LayersJoinWithoutAStep) {
    for (double h : {11000.0, 20000.0}) {
        EXPECT_NEAR(StandardAtmosphere::standardPressure(h - 1e-6) / StandardAtmosphere::standardPressure(h + 1e-6),
                    1.0, 1e-9)
            << h;
        EXPECT_NEAR(StandardAtmosphere::standardTemperature(h - 1e-6),
                    StandardAtmosphere::standardTemperature(h + 1e-6), 1e-8)
            << h;
    }
}

TEST(StandardAtmosphere, SpeedOfSound) {
    const StandardAtmosphere atm;
    EXPECT_NEAR(airAt(atm, 0.0).soundSpeed, 340.294, 0.001);
    EXPECT_NEAR(airAt(atm, 11000.0).soundSpeed, 295.070, 0.001);
}

TEST(StandardAtmosphere, TemperatureOffsetWarmsTheAirAtTheSamePressure) {
    StandardAtmosphere atm;
    atm.setTemperatureOffset(15.0);
    EXPECT_DOUBLE_EQ(atm.getTemperatureOffset(), 15.0);
    for (double h : {0.0, 3000.0, 15000.0}) {
        const AirState std = airAt(StandardAtmosphere(), h), hot = airAt(atm, h);
        EXPECT_NEAR(hot.temperature, std.temperature + 15.0, 1e-12) << h;
        EXPECT_DOUBLE_EQ(hot.pressure, std.pressure) << h;
        // Gas law at equal pressure: density falls as temperature rises.
        EXPECT_NEAR(hot.density / std.density, std.temperature / hot.temperature, 1e-12) << h;
        EXPECT_NEAR(hot.soundSpeed / std.soundSpeed, std::sqrt(hot.temperature / std.temperature), 1e-12) << h;
    }
    EXPECT_NEAR(airAt(atm, 0.0).density, 1.16439, 1e-5);  // 101325 / (287.05287 * 303.15)
}

TEST(StandardAtmosphere, ConstantWindBlowsAtEveryHeight) {
    StandardAtmosphere atm;
    EXPECT_EQ(atm.getWindVelocity(Vec(), 50.0), Vec());
    atm.setWind(Vec(5.0, 0.0, -3.0));
    for (double h : {-2.0, 0.0, 1.0, 500.0}) EXPECT_EQ(atm.getWindVelocity(Vec(10.0, h, 20.0), h), Vec(5.0, 0.0, -3.0));
}

TEST(StandardAtmosphere, PowerLawWindGrowsWithHeightAndVanishesAtTheGround) {
    StandardAtmosphere atm;
    atm.setWindProfile(Vec(10.0, 0.0, 2.0), 10.0, 1.0 / 7.0);
    const Vec at10 = atm.getWindVelocity(Vec(), 10.0);
    EXPECT_NEAR(at10.x, 10.0, 1e-12);
    EXPECT_NEAR(at10.z, 2.0, 1e-12);
    const Vec at80 = atm.getWindVelocity(Vec(), 80.0);
    EXPECT_NEAR(at80.x, 10.0 * 1.345900193, 1e-8);  // 8^(1/7)
    EXPECT_NEAR(at80.z, 2.0 * 1.345900193, 1e-8);
    EXPECT_NEAR(atm.getWindVelocity(Vec(), 0.1).x, 10.0 * 0.5179474679, 1e-8);  // 0.01^(1/7)
    for (double h : {0.0, -3.0, std::nan("")}) EXPECT_EQ(atm.getWindVelocity(Vec(), h), Vec()) << h;

    // A flat profile is still a profile: nothing at or below the ground.
    atm.setWindProfile(Vec(4.0, 0.0, 0.0), 10.0, 0.0);
    EXPECT_EQ(atm.getWindVelocity(Vec(), 25.0), Vec(4.0, 0.0, 0.0));
    EXPECT_EQ(atm.getWindVelocity(Vec(), 0.0), Vec());
    // Unusable parameters give a bounded wind: reference 10 m, exponent 0.
    atm.setWindProfile(Vec(4.0, 0.0, 0.0), -1.0, -0.5);
    EXPECT_EQ(atm.getWindVelocity(Vec(), 1e-9), Vec(4.0, 0.0, 0.0));
    atm.setWindProfile(Vec(4.0, 0.0, 0.0), 0.0, 0.5);
    EXPECT_NEAR(atm.getWindVelocity(Vec(), 40.0).x, 8.0, 1e-12);
    // Back to a constant wind.
    atm.setWind(Vec(1.0, 0.0, 0.0));
    EXPECT_EQ(atm.getWindVelocity(Vec(), 0.0), Vec(1.0, 0.0, 0.0));
}

TEST(StandardAtmosphere, SurfaceCategoryIsWhatWasSet) {
    StandardAtmosphere atm;
    EXPECT_EQ(atm.getSurfaceCategory(Vec()), 0);
    atm.setSurfaceCategory(2);
    EXPECT_EQ(atm.getSurfaceCategory(Vec()), 2);
    EXPECT_EQ(atm.getSurfaceCategory(Vec(100.0, 5.0, -7.0)), 2);
}

TEST(StandardAtmosphere, GlobalAtmosphereWorksBeforeAnyoneSetsIt) {
    ASSERT_NE(sAtmosphere, nullptr);
    EXPECT_EQ(sAtmosphere, Karvex::defaultAtmosphere());
    const AirState s = airAt(*sAtmosphere, 0.0);
    EXPECT_NEAR(s.density, 1.2250, 1e-4);
    EXPECT_NEAR(s.temperature, 288.15, 1e-9);
    EXPECT_EQ(sAtmosphere->getWindVelocity(Vec(), 10.0), Vec());
    EXPECT_EQ(sAtmosphere->getSurfaceCategory(Vec()), 0);
}

// A NaN wind or temperature set here reached every model that reads this
// air. Each setter refuses a value that is not finite and changes nothing;
// finite values are limited.
TEST(StandardAtmosphere, SettersRefuseWhatIsNotFiniteAndLimitTheRest) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    StandardAtmosphere atm;
    ASSERT_TRUE(atm.setTemperatureOffset(15.0));
    ASSERT_TRUE(atm.setWind(Vec(3.0, 0.0, 4.0)));
    for (double bad : {nan, inf, -inf}) {
        EXPECT_FALSE(atm.setTemperatureOffset(bad)) << bad;
        EXPECT_FALSE(atm.setWind(Vec(1.0, bad, 0.0))) << bad;
        EXPECT_FALSE(atm.setWindProfile(Vec(bad, 0.0, 0.0), 10.0, 0.2)) << bad;
        EXPECT_FALSE(atm.setWindProfile(Vec(1.0, 0.0, 0.0), bad, 0.2)) << bad;
        EXPECT_FALSE(atm.setWindProfile(Vec(1.0, 0.0, 0.0), 10.0, bad)) << bad;
        EXPECT_EQ(atm.getTemperatureOffset(), 15.0) << bad;
        EXPECT_EQ(atm.getWindVelocity(Vec(), 100.0), Vec(3.0, 0.0, 4.0)) << bad;
    }
    EXPECT_TRUE(atm.setTemperatureOffset(-1e300));
    EXPECT_EQ(atm.getTemperatureOffset(), -StandardAtmosphere::kMaxTemperatureOffset);
    // 1e300 m/s along (3, 0, 4): 100 m/s in that direction.
    EXPECT_TRUE(atm.setWind(Vec(3e300, 0.0, 4e300)));
    const Vec w = atm.getWindVelocity(Vec(), 10.0);
    EXPECT_NEAR(w.x, 60.0, 1e-9);
    EXPECT_NEAR(w.z, 80.0, 1e-9);
    // A profile of 50 m/s at 1 m growing with the cube of the height is
    // limited to a linear growth and, from 2 m up, to 100 m/s.
    EXPECT_TRUE(atm.setWindProfile(Vec(50.0, 0.0, 0.0), 1.0, 3.0));
    EXPECT_NEAR(atm.getWindVelocity(Vec(), 1.5).x, 75.0, 1e-9);
    EXPECT_NEAR(atm.getWindVelocity(Vec(), 1e6).x, StandardAtmosphere::kMaxWind, 1e-9);
    // A reference height above 10 km is taken as 10 km.
    EXPECT_TRUE(atm.setWindProfile(Vec(10.0, 0.0, 0.0), 1e9, 1.0));
    EXPECT_NEAR(atm.getWindVelocity(Vec(), 5000.0).x, 5.0, 1e-9);
}
