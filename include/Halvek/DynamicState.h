// Snapshot of a rigid body: what DynamicBody::init takes and
// DynamicBody::getDynamicState returns.
#pragma once

#include "Math/Vector.h"

namespace Karvex {

struct DynamicState {
    Math::Vector<3, double> position;         // world position of the body origin, m
    Math::Vector<3, double> velocity;         // world velocity of the body origin, m/s, world axes
    float yaw = 0.0f;                         // rad, about world up; + carries the nose from +x toward -z
    float pitch = 0.0f;                       // rad, nose up positive, [-pi/2, pi/2]
    float roll = 0.0f;                        // rad, about body x
    Math::Vector<3, double> rotateSpeed;      // rad/s, world axes
    double mass = 1.0;                        // kg
    // principal moments of inertia about body x, y, z through the mass centre, kg m^2
    Math::Vector<3, double> momentOfInertia{1.0, 1.0, 1.0};
    Math::Vector<3, double> massCenter;       // mass centre, body axes, m
};

}  // namespace Karvex
