#include "Weather/StandardAtmosphere.h"

#include <cmath>

#include "Halvek/Elementary.h"

namespace Weather {

namespace {

constexpr double kG0 = 9.80665;        // standard gravity, m/s^2
// Specific gas constant of dry air, J/(kg K), from the gas constant and the
// molar mass of air that the published tables are computed with.
constexpr double kR = 8.31432 / 0.0289644;
constexpr double kGamma = 1.4;         // ratio of specific heats
constexpr double kT0 = 288.15;         // K
constexpr double kP0 = 101325.0;       // Pa

// Layers of the standard atmosphere: base altitude (m), base temperature (K),
// lapse rate (K/m), base pressure (Pa). Each base pressure is the top of the
// layer below, worked out with the constants above (the tables round them to
// 22632.06 Pa and 5474.889 Pa), so that the pressure has no step at a base.
struct Layer {
    double h, T, L, p;
};
constexpr Layer kLayers[] = {
    {0.0, kT0, -0.0065, kP0},
    {11000.0, 216.65, 0.0, 22632.063973},
    {20000.0, 216.65, 0.001, 5474.888670},
};

// Deepest height the troposphere's law is continued to, m; below it the air
// is that of this height. Carried on for ever, the law gives air as dense as
// water some hundreds of kilometres down, and a model placed there blew up.
constexpr double kLowest = -5000.0;

const Layer& layerOf(double h) {
    if (h >= kLayers[2].h) return kLayers[2];
    if (h >= kLayers[1].h) return kLayers[1];
    return kLayers[0];
}

}  // namespace

double StandardAtmosphere::standardTemperature(double h) {
    h = h > kLowest ? h : kLowest;
    const Layer& l = layerOf(h);
    return l.T + l.L * (h - l.h);
}

double StandardAtmosphere::standardPressure(double h) {
    h = h > kLowest ? h : kLowest;
    const Layer& l = layerOf(h);
    if (l.L == 0.0) return l.p * Karvex::Portable::exp(-kG0 * (h - l.h) / (kR * l.T));
    return l.p * Karvex::Portable::pow((l.T + l.L * (h - l.h)) / l.T, -kG0 / (kR * l.L));
}

void StandardAtmosphere::getAirTemperature(const Math::Vector<3, double>& point_w, double* pressure,
                                           double* temperature) const {
    *pressure = standardPressure(point_w.y);
    *temperature = standardTemperature(point_w.y) + temperatureOffset_;
}

void StandardAtmosphere::getAirState(const Math::Vector<3, double>& point_w, double* pressure, double* temperature,
                                     double* soundSpeed, double* density) const {
    const double p = standardPressure(point_w.y);
    const double T = standardTemperature(point_w.y) + temperatureOffset_;
    *pressure = p;
    *temperature = T;
    *soundSpeed = std::sqrt(kGamma * kR * T);
    *density = p / (kR * T);
}

namespace {

// A speed beyond kMaxWind keeps its direction. Within it (the usual case)
// the vector comes back as it is.
Math::Vector<3, double> limitedWind(const Math::Vector<3, double>& w) {
    const double v2 = w.x * w.x + w.y * w.y + w.z * w.z;
    if (v2 <= StandardAtmosphere::kMaxWind * StandardAtmosphere::kMaxWind) return w;
    // Scaled first, so that the length of a huge vector cannot overflow.
    const double big = std::fmax(std::fabs(w.x), std::fmax(std::fabs(w.y), std::fabs(w.z)));
    const Math::Vector<3, double> u = w / big;
    return u * (StandardAtmosphere::kMaxWind / std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z));
}

bool finite(const Math::Vector<3, double>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool StandardAtmosphere::setTemperatureOffset(double dT) {
    if (!std::isfinite(dT)) return false;
    const double m = kMaxTemperatureOffset;
    temperatureOffset_ = dT < m ? (dT > -m ? dT : -m) : m;
    return true;
}

bool StandardAtmosphere::setWind(const Math::Vector<3, double>& wind_w) {
    if (!finite(wind_w)) return false;
    wind_ = limitedWind(wind_w);
    windProfile_ = false;
    return true;
}

bool StandardAtmosphere::setWindProfile(const Math::Vector<3, double>& wind_w, double referenceHeight,
                                        double exponent) {
    if (!finite(wind_w) || !std::isfinite(referenceHeight) || !std::isfinite(exponent)) return false;
    wind_ = limitedWind(wind_w);
    windProfile_ = true;
    referenceHeight_ = referenceHeight > 0.0 ? (referenceHeight < kMaxReferenceHeight ? referenceHeight
                                                                                       : kMaxReferenceHeight)
                                             : 10.0;
    profileExponent_ = exponent > 0.0 ? (exponent < kMaxProfileExponent ? exponent : kMaxProfileExponent) : 0.0;
    return true;
}

Math::Vector<3, double> StandardAtmosphere::getWindVelocity(const Math::Vector<3, double>&,
                                                            double heightAboveGround) const {
    if (!windProfile_) return wind_;
    if (!(heightAboveGround > 0.0)) return Math::Vector<3, double>();
    return limitedWind(wind_ * Karvex::Portable::pow(heightAboveGround / referenceHeight_, profileExponent_));
}

int StandardAtmosphere::getSurfaceCategory(Math::Vector<3, double>) const { return surfaceCategory_; }

}  // namespace Weather
