#include "Geodetic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace TobrinSim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
constexpr double kWgs84A = 6378137.0;                   // equatorial radius, m
constexpr double kWgs84F = 1.0 / 298.257223563;         // flattening
constexpr double kWgs84E2 = kWgs84F * (2.0 - kWgs84F);  // first eccentricity squared

bool number(const std::string& s, double* v) {
    char* end = nullptr;
    *v = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size() && std::isfinite(*v);
}

}  // namespace

Origin runwayOrigin() { return Origin{21.306802, -157.940067, 2.4, 90.0}; }
Origin seaOrigin() { return Origin{21.260000, -157.940067, 0.0, 90.0}; }

bool parseOrigin(const std::string& text, Origin* out, std::string* why) {
    std::string parts[4];
    int n = 0;
    for (char c : text) {
        if (c == ',') {
            if (++n > 3)
                break;
        } else {
            parts[n] += c;
        }
    }
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    if ((n != 1 && n != 3) || text.empty()) {
        *why = "--origin wants LAT,LON or LAT,LON,ALT,HEADING, not '" + text + "'";
        return false;
    }
    for (int i = 0; i <= n; ++i) {
        if (!number(parts[i], &v[i])) {
            *why = "--origin: '" + parts[i] + "' is not a number";
            return false;
        }
    }
    if (std::fabs(v[0]) > 89.0 || std::fabs(v[1]) > 180.0) {
        // Near a pole the east-west radius shrinks to nothing.
        *why = "--origin wants a latitude within 89 deg of the equator and a longitude within 180 deg";
        return false;
    }
    if (v[2] < -500.0 || v[2] > 10000.0) {
        *why = "--origin wants an altitude from -500 to 10000 m";
        return false;
    }
    *out = Origin{v[0], v[1], v[2], v[3]};
    return true;
}

LocalFrame::LocalFrame(const Origin& o)
    : origin_(o),
      cosH_(std::cos(o.heading * kRad)),
      sinH_(std::sin(o.heading * kRad)),
      lat0_(o.latitude * kRad),
      lon0_(o.longitude * kRad) {
    const double s = std::sin(lat0_);
    const double w = 1.0 - kWgs84E2 * s * s;
    const double meridian = kWgs84A * (1.0 - kWgs84E2) / (w * std::sqrt(w));
    const double primeVertical = kWgs84A / std::sqrt(w);
    northRadius_ = meridian + o.altitude;
    eastRadius_ = (primeVertical + o.altitude) * std::cos(lat0_);
}

Geodetic LocalFrame::toGeodetic(double x, double y, double z) const {
    const double north = x * cosH_ - z * sinH_;
    const double east = x * sinH_ + z * cosH_;
    Geodetic g;
    g.latitude = lat0_ + north / northRadius_;
    g.longitude = lon0_ + east / eastRadius_;
    if (g.longitude > kPi)
        g.longitude -= 2.0 * kPi;
    if (g.longitude <= -kPi)
        g.longitude += 2.0 * kPi;
    g.altitude = origin_.altitude + y;
    return g;
}

void LocalFrame::toNed(double x, double y, double z, double ned[3]) const {
    ned[0] = x * cosH_ - z * sinH_;
    ned[1] = x * sinH_ + z * cosH_;
    ned[2] = -y;
}

void LocalFrame::attitude(const double axes[3][3], double* roll, double* pitch, double* heading) const {
    // Read from the axes rather than from the models' Euler angles, so that
    // the viewers do not depend on the order those are taken in.
    double fwd[3], up[3], right[3];
    toNed(axes[0][0], axes[0][1], axes[0][2], fwd);
    toNed(axes[1][0], axes[1][1], axes[1][2], up);
    toNed(axes[2][0], axes[2][1], axes[2][2], right);
    const double h = std::atan2(fwd[1], fwd[0]);
    *heading = h < 0.0 ? h + 2.0 * kPi : h;
    *pitch = std::atan2(-fwd[2], std::hypot(fwd[0], fwd[1]));
    *roll = std::atan2(right[2], -up[2]);  // down components of the right and the down axis
}

}  // namespace TobrinSim
