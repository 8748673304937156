// The ground under the example host's aircraft: what a host knows about its
// terrain and tells a model every frame through setSurfaceProp.
//
// A model sees the ground as one plane under its body origin (height, normal,
// velocity) that may turn about a vertical axis. Each ground here answers
// "which plane lies under this point now" and reports it to a model:
//   Runway     level ground at a fixed height;
//   SlopedPad  one inclined plane, falling by a given angle toward a heading;
//   ShipDeck   a level deck on a ship that sails at a constant speed along
//              its heading while that heading turns at a constant rate;
//              around it the sea, level and still.
//
// World axes as the library's: y up, yaw a right-handed turn about y, so a
// heading psi points along (cos psi, 0, -sin psi).
#pragma once

#include <cmath>

#include "Halvek/Elementary.h"
#include "Math/Vector.h"
#include "Tobrin/AIAerodyneFM.h"

namespace TobrinSim {

using Vec = Math::Vector<3, double>;

// Horizontal unit vector of a heading (rad), world axes.
inline Vec headingVector(double yaw) { return Vec(Karvex::Portable::cos(yaw), 0.0, -Karvex::Portable::sin(yaw)); }
// The horizontal unit vector 90 deg to the right of that heading.
inline Vec rightOfHeading(double yaw) { return Vec(Karvex::Portable::sin(yaw), 0.0, Karvex::Portable::cos(yaw)); }
// target - yaw wrapped into [-pi, pi): how far to turn, + to the left.
inline double headingError(double target, double yaw) {
    constexpr double pi = 3.14159265358979323846;
    double e = Karvex::Portable::fmod(target - yaw + pi, 2.0 * pi);
    if (e < 0.0) e += 2.0 * pi;
    return e - pi;
}

// The plane under one point, in the terms of setSurfaceProp.
struct Surface {
    double height = 0.0;        // world y of the plane under the point, m
    Vec normal{0.0, 1.0, 0.0};  // unit normal, world axes
    Vec velocity;               // velocity of the surface at its turning centre, world, m/s
    Vec center;                 // point the surface turns about (x, z used), world, m
    double yawRate = 0.0;       // turn rate about world y, rad/s (positive turns +x toward -z)
    double yaw = 0.0;           // heading of the surface, rad

    // Velocity of the surface at a world point, turning included.
    Vec velocityAt(const Vec& p) const {
        return velocity + Vec(yawRate * (p.z - center.z), 0.0, -yawRate * (p.x - center.x));
    }
};

class Ground {
public:
    virtual ~Ground() = default;
    virtual const char* name() const = 0;
    // Moves the ground to host time t (s). Fixed ground does nothing.
    virtual void advance(double /*t*/) {}
    // The plane under the world point p at the current time.
    virtual Surface surfaceAt(const Vec& p) const = 0;
    // Tells the model what lies under its body origin now.
    void report(Karvex::Tobrin::AIAerodyneFM& a) const;

    // A ship this ground is the deck of: its centre and heading now, and its
    // size (for the viewers). False for ground that is not a ship.
    struct Vessel {
        Vec center;
        double yaw = 0.0, length = 0.0, beam = 0.0, deckHeight = 0.0;
    };
    virtual bool vessel(Vessel* /*out*/) const { return false; }
};

// Level ground at a fixed height.
class Runway : public Ground {
public:
    explicit Runway(double height = 0.0) : height_(height) {}
    const char* name() const override { return "runway"; }
    Surface surfaceAt(const Vec& p) const override;

private:
    double height_;
};

// An inclined plane through (0, height, 0) that falls by slopeAngle (rad)
// toward the horizontal heading downhillYaw.
class SlopedPad : public Ground {
public:
    SlopedPad(double height, double slopeAngle, double downhillYaw);
    const char* name() const override { return "sloped pad"; }
    Surface surfaceAt(const Vec& p) const override;
    double slopeAngle() const { return slope_; }
    Vec downhill() const { return downhill_; }

private:
    double height_;
    double slope_;
    Vec downhill_;  // horizontal unit vector
    Vec normal_;
};

// A ship whose level deck, length by beam metres about its centre, lies at
// deckHeight over a sea at height 0. At t = 0 its centre (the point it turns
// about) is at start and its heading is yaw0; it sails at speed along its
// heading while the heading changes at yawRate.
class ShipDeck : public Ground {
public:
    ShipDeck(const Vec& start, double deckHeight, double speed, double yaw0, double yawRate, double length,
             double beam);
    const char* name() const override { return "ship deck"; }
    void advance(double t) override;
    Surface surfaceAt(const Vec& p) const override;

    double yaw() const { return yaw_; }
    Vec center() const { return center_; }
    double deckHeight() const { return height_; }
    // World position and velocity of a deck point given in deck axes
    // (x forward along the ship's heading, z to starboard), on the deck.
    Vec deckPoint(double forward, double starboard) const;
    Vec deckPointVelocity(double forward, double starboard) const;
    // Where the world point p lies on the deck: (forward, 0, starboard), m.
    Vec toDeck(const Vec& p) const;
    // The world point p lies over the deck.
    bool overDeck(const Vec& p) const;
    bool vessel(Vessel* out) const override;

private:
    Vec start_;
    double height_, speed_, yaw0_, yawRate_, length_, beam_;
    Vec center_;
    double yaw_;
};

}  // namespace TobrinSim
