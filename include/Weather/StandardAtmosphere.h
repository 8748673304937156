// The international standard atmosphere (ICAO / ISO 2533, the same as the
// 1976 U.S. standard up to 32 km), from the sea to 32 km, with a sea-level
// temperature offset, a wind and a surface category.
//
// Heights are the world y of the query point, taken as geopotential altitude
// (the difference from geometric height is below 0.2 % up to 20 km).
// Below 0 m the troposphere's law is continued down to -5 km, and the air
// below is that of -5 km; above 32 km the 20-32 km layer goes on.
// The temperature offset shifts the temperature at every height and leaves the
// standard pressure profile as it is; density follows from the gas law.
//
// All queries are const and touch no shared state: safe from several threads.
#pragma once

#include "Halvek/Export.h"
#include "Weather/IAtmosphere.h"

namespace Weather {

class HALVEK_API StandardAtmosphere : public IAtmosphere {
public:
    constexpr StandardAtmosphere() = default;

    void getAirTemperature(const Math::Vector<3, double>& point_w, double* pressure,
                           double* temperature) const override;
    void getAirState(const Math::Vector<3, double>& point_w, double* pressure, double* temperature,
                     double* soundSpeed, double* density) const override;
    Math::Vector<3, double> getWindVelocity(const Math::Vector<3, double>& point_w,
                                            double heightAboveGround) const override;
    int getSurfaceCategory(Math::Vector<3, double> point) const override;

    // Every setter refuses a NaN or an infinity in what it is given: it
    // returns false and changes nothing, since one such value would reach
    // every model that reads this air. Finite values are limited as each
    // setter says, and it returns true.
    static constexpr double kMaxTemperatureOffset = 100.0;  // K
    // m/s: the speed of the wind given, and of the wind any query returns
    // (a profile grows with height), above the strongest gusts measured.
    static constexpr double kMaxWind = 100.0;
    static constexpr double kMaxReferenceHeight = 10000.0;  // m
    static constexpr double kMaxProfileExponent = 1.0;      // a wind growing linearly with height

    // Temperature difference from the standard day, K (e.g. +15 for ISA+15).
    // Limited to +-kMaxTemperatureOffset, so that the air is never at or
    // below absolute zero.
    bool setTemperatureOffset(double dT);
    double getTemperatureOffset() const { return temperatureOffset_; }

    // Constant wind, world axes, m/s (what blows at every height), the way
    // the air moves: (0, 0, 4) blows toward +z. A speed beyond kMaxWind is
    // limited to it in the same direction.
    bool setWind(const Math::Vector<3, double>& wind_w);
    // Wind growing with height above ground by the power law
    // w(h) = wind_w * (h / referenceHeight)^exponent, zero at and below the
    // ground, no faster than kMaxWind. A typical open-terrain exponent is 1/7
    // with a 10 m reference height. wind_w is limited as by setWind; a
    // reference height that is not positive falls back to 10 m, one above
    // kMaxReferenceHeight is limited to it; an exponent that is not positive
    // gives wind_w at every height above the ground (a negative one would
    // make the wind grow without bound toward the ground), one above
    // kMaxProfileExponent is limited to it.
    bool setWindProfile(const Math::Vector<3, double>& wind_w, double referenceHeight, double exponent);
    Math::Vector<3, double> getWind() const { return wind_; }

    void setSurfaceCategory(int category) { surfaceCategory_ = category; }

    // Standard-day values without the offset, for tests and hosts.
    static double standardTemperature(double altitude);
    static double standardPressure(double altitude);

private:
    double temperatureOffset_ = 0.0;
    Math::Vector<3, double> wind_{};
    double referenceHeight_ = 10.0;
    double profileExponent_ = 0.0;
    bool windProfile_ = false;  // false: the same wind at every height
    int surfaceCategory_ = 0;
};

}  // namespace Weather
