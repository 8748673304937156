// The air and the ground as the flight models query them.
//
// The four operations the models call are pure virtual, in this order; the
// rest of the interface has default bodies, so a host (or a test) implements
// it with four functions.
#pragma once

#include "Math/Vector.h"

namespace Weather {

// The densest air the flight models take, kg/m^3: above any air on Earth
// (the standard atmosphere gives 1.92 at its deepest, -5 km). Denser values
// (an atmosphere that reports water's 1000 kg/m^3) are taken as this, a
// negative one as 0, a NaN as this: the aerodynamic forces act explicitly
// over 0.04 s and 0.1 s steps, and in air much denser they overshoot and grow
// without bound, at 10 kg/m^3 already in fast flight.
constexpr double kMaxDensity = 2.0;
inline double usableDensity(double rho) {
    rho = rho < kMaxDensity ? rho : kMaxDensity;
    return rho > 0.0 ? rho : 0.0;
}

class IAtmosphere {
public:
    virtual ~IAtmosphere() = default;

    // Static pressure (Pa) and air temperature (K) at a world point.
    virtual void getAirTemperature(const Math::Vector<3, double>& point_w, double* pressure,
                                   double* temperature) const = 0;
    // Pressure (Pa), temperature (K), speed of sound (m/s) and density (kg/m^3) at a world point.
    virtual void getAirState(const Math::Vector<3, double>& point_w, double* pressure, double* temperature,
                             double* soundSpeed, double* density) const = 0;
    // Wind velocity at a world point that lies heightAboveGround metres over the ground, world axes, m/s:
    // the way the air moves, so (5, 0, 0) blows toward +x.
    virtual Math::Vector<3, double> getWindVelocity(const Math::Vector<3, double>& point_w,
                                                    double heightAboveGround) const = 0;
    // Category of the ground surface; 1, 2 and 3 stand for surfaces that reduce
    // tyre friction (wet, icy or soft ground), anything else for a dry hard surface.
    virtual int getSurfaceCategory(Math::Vector<3, double> point) const = 0;

    // Density alone, for callers that need nothing else.
    virtual double getAirDensity(const Math::Vector<3, double>& point_w) const {
        double p = 0, t = 0, a = 0, rho = 0;
        getAirState(point_w, &p, &t, &a, &rho);
        return rho;
    }
};

}  // namespace Weather
