#include "Tobrin/HelicopterFleet.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace Karvex {
namespace Tobrin {

HelicopterFleet::HelicopterFleet(std::size_t n, const AIHelicopterInit& init) {
    models_.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        models_.emplace_back(init);
    pilots_.resize(n);
}

HelicopterFleet::HelicopterFleet(std::size_t n, const AIHelicopterFM& pattern) {
    models_.assign(n, pattern);
    pilots_.resize(n);
}

namespace {

using Vec = Math::Vector<3, double>;

Vec at(const double* a, std::size_t i) { return a ? Vec(a[3 * i], a[3 * i + 1], a[3 * i + 2]) : Vec(); }
double one(const double* a, std::size_t i) { return a ? a[i] : 0.0; }

// Every value of the arrays finite (and, with positive, above 0); otherwise
// the first aircraft that is not.
void check(const char* call, std::size_t n, const double* vectors, const double* values, bool positive = false,
           const double* more = nullptr) {
    for (std::size_t i = 0; i < n; ++i) {
        const Vec v = at(vectors, i), w = at(more, i);
        const double x = one(values, i);
        const bool ok = std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(w.x) &&
                        std::isfinite(w.y) && std::isfinite(w.z) && std::isfinite(x) && (!positive || x > 0.0);
        if (!ok)
            throw std::invalid_argument(std::string("HelicopterFleet::") + call + ": aircraft " + std::to_string(i) +
                                        " has a goal that is not finite" + (positive ? " or a speed not above 0" : ""));
    }
}

void require(const void* p, const char* call, const char* what) {
    if (!p)
        throw std::invalid_argument(std::string("HelicopterFleet::") + call + ": " + what + " is null");
}

}  // namespace

void HelicopterFleet::takeOff(const double* heights) {
    const Busy busy(*this);  // not while simulate flies the pilots
    require(heights, "takeOff", "heights");
    check("takeOff", size(), nullptr, heights);
    for (std::size_t i = 0; i < size(); ++i)
        pilot(i).takeOff(heights[i]);
}

void HelicopterFleet::hover(const double* positions, const double* yaws) {
    const Busy busy(*this);  // not while simulate flies the pilots
    require(positions, "hover", "positions");
    check("hover", size(), positions, yaws);
    for (std::size_t i = 0; i < size(); ++i)
        pilot(i).hover(at(positions, i), one(yaws, i));
}

void HelicopterFleet::flyTo(const double* positions, const double* speeds) {
    const Busy busy(*this);  // not while simulate flies the pilots
    require(positions, "flyTo", "positions");
    require(speeds, "flyTo", "speeds");
    check("flyTo", size(), positions, speeds, true);
    for (std::size_t i = 0; i < size(); ++i)
        pilot(i).flyTo(at(positions, i), speeds[i]);
}

void HelicopterFleet::land(const double* points, const double* yaws, const double* velocities) {
    const Busy busy(*this);  // not while simulate flies the pilots
    require(points, "land", "points");
    check("land", size(), points, yaws, false, velocities);
    for (std::size_t i = 0; i < size(); ++i)
        pilot(i).land(at(points, i), one(yaws, i), at(velocities, i));
}

void HelicopterFleet::arrived(std::uint8_t* out) const {
    const Busy busy(*this);  // not while simulate flies the pilots
    for (std::size_t i = 0; i < size(); ++i)
        out[i] = pilots_[i].arrived() ? 1 : 0;
}

void HelicopterFleet::pilotModes(std::int32_t* out) const {
    const Busy busy(*this);  // not while simulate flies the pilots
    for (std::size_t i = 0; i < size(); ++i)
        out[i] = std::int32_t(pilots_[i].mode());
}

void HelicopterFleet::rotorRelativeRPM(double* out) const {
    each([out](std::size_t i, const AIHelicopterFM& h) { out[i] = h.getRotorRelativeRPM(); });
}

}  // namespace Tobrin
}  // namespace Karvex
