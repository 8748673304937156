#include "Ground.h"

#include <cmath>

namespace TobrinSim {

void Ground::report(Karvex::Tobrin::AIAerodyneFM& a) const {
    const Surface s = surfaceAt(a.getPosition());
    a.setSurfaceProp(s.height, s.normal, s.velocity, s.center, float(s.yawRate), float(s.yaw));
}

Surface Runway::surfaceAt(const Vec&) const {
    Surface s;
    s.height = height_;
    return s;
}

SlopedPad::SlopedPad(double height, double slopeAngle, double downhillYaw)
    : height_(height), slope_(slopeAngle), downhill_(headingVector(downhillYaw)) {
    // The normal leans toward the downhill side.
    normal_ = Vec(downhill_.x * Karvex::Portable::sin(slope_), Karvex::Portable::cos(slope_),
                  downhill_.z * Karvex::Portable::sin(slope_));
}

Surface SlopedPad::surfaceAt(const Vec& p) const {
    Surface s;
    s.height = height_ - (Karvex::Portable::sin(slope_) / Karvex::Portable::cos(slope_)) *
                             (p.x * downhill_.x + p.z * downhill_.z);
    s.normal = normal_;
    return s;
}

ShipDeck::ShipDeck(const Vec& start, double deckHeight, double speed, double yaw0, double yawRate, double length,
                   double beam)
    : start_(start), height_(deckHeight), speed_(speed), yaw0_(yaw0), yawRate_(yawRate), length_(length), beam_(beam) {
    advance(0.0);
}

void ShipDeck::advance(double t) {
    yaw_ = yaw0_ + yawRate_ * t;
    // The centre runs along a circle of radius speed/yawRate (a straight line
    // when the ship does not turn); closed form, so no error accumulates.
    if (yawRate_ == 0.0) {
        center_ = start_ + headingVector(yaw0_) * (speed_ * t);
    } else {
        const double r = speed_ / yawRate_;
        center_ = start_ + Vec(r * (Karvex::Portable::sin(yaw_) - Karvex::Portable::sin(yaw0_)), 0.0,
                               r * (Karvex::Portable::cos(yaw_) - Karvex::Portable::cos(yaw0_)));
    }
    center_.y = height_;
}

bool ShipDeck::overDeck(const Vec& p) const {
    const Vec d = toDeck(p);
    return std::fabs(d.x) <= 0.5 * length_ && std::fabs(d.z) <= 0.5 * beam_;
}

Surface ShipDeck::surfaceAt(const Vec& p) const {
    Surface s;
    if (!overDeck(p)) return s;  // the sea
    s.height = height_;
    s.velocity = headingVector(yaw_) * speed_;
    s.center = center_;
    s.yawRate = yawRate_;
    s.yaw = yaw_;
    return s;
}

Vec ShipDeck::deckPoint(double forward, double starboard) const {
    return center_ + headingVector(yaw_) * forward + rightOfHeading(yaw_) * starboard;
}

Vec ShipDeck::deckPointVelocity(double forward, double starboard) const {
    return surfaceAt(center_).velocityAt(deckPoint(forward, starboard));
}

bool ShipDeck::vessel(Vessel* out) const {
    out->center = center_;
    out->yaw = yaw_;
    out->length = length_;
    out->beam = beam_;
    out->deckHeight = height_;
    return true;
}

Vec ShipDeck::toDeck(const Vec& p) const {
    const Vec d = p - center_;
    const Vec f = headingVector(yaw_), r = rightOfHeading(yaw_);
    return Vec(d.x * f.x + d.z * f.z, 0.0, d.x * r.x + d.z * r.z);
}

}  // namespace TobrinSim
