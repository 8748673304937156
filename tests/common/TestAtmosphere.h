// An atmosphere whose every value the test sets, and that remembers how it
// was asked; and a guard that points sAtmosphere at one for a scope.
#pragma once

#include "Halvek/Atmosphere.h"
#include "Math/Vector.h"
#include "Weather/IAtmosphere.h"

namespace TobrinTest {

class TestAtmosphere : public Weather::IAtmosphere {
public:
    using Vec = Math::Vector<3, double>;

    double density = 1.225;        // kg/m^3
    double temperature = 288.15;   // K
    double pressure = 101325.0;    // Pa
    Vec wind;                      // world axes, m/s, at the ground ...
    Vec windPerMetre;              // ... growing by this much per metre of height over it
    int category = 0;              // surface category

    // What was asked, and where.
    mutable int temperatureCalls = 0;
    mutable int airStateCalls = 0;
    mutable int windCalls = 0;
    mutable int categoryCalls = 0;
    mutable Vec lastStatePoint;
    mutable Vec lastWindPoint;
    mutable double lastWindHeight = 0.0;
    mutable double windHeights[3] = {0.0, 0.0, 0.0};  // the heights of the latest three wind queries, in turn
    mutable Vec lastCategoryPoint{1.0, 1.0, 1.0};
    mutable Vec lastTemperaturePoint{1.0, 1.0, 1.0};

    void getAirTemperature(const Vec& p, double* pr, double* t) const override {
        ++temperatureCalls;
        lastTemperaturePoint = p;
        *pr = pressure;
        *t = temperature;
    }
    void getAirState(const Vec& p, double* pr, double* t, double* a, double* rho) const override {
        ++airStateCalls;
        lastStatePoint = p;
        *pr = pressure;
        *t = temperature;
        *a = 340.3;
        *rho = density;
    }
    Vec getWindVelocity(const Vec& p, double heightAboveGround) const override {
        lastWindPoint = p;
        lastWindHeight = heightAboveGround;
        windHeights[windCalls++ % 3] = heightAboveGround;
        // A height that is not a number still gets the constant wind.
        if (windPerMetre == Vec()) return wind;
        return wind + windPerMetre * heightAboveGround;
    }
    int getSurfaceCategory(Vec point) const override {
        ++categoryCalls;
        lastCategoryPoint = point;
        return category;
    }
};

// Points sAtmosphere at an atmosphere for one scope. Every model and part
// copies the pointer when it is built: open the scope first.
class AtmosphereScope {
public:
    explicit AtmosphereScope(Weather::IAtmosphere* a) : saved_(sAtmosphere) { sAtmosphere = a; }
    ~AtmosphereScope() { sAtmosphere = saved_; }
    AtmosphereScope(const AtmosphereScope&) = delete;
    AtmosphereScope& operator=(const AtmosphereScope&) = delete;

private:
    Weather::IAtmosphere* saved_;
};

}  // namespace TobrinTest
