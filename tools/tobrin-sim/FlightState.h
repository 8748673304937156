// What the example host's scripts read of an aircraft and the levers they
// set when the library's pilots are not flying it (on the ground before a
// start, after a shut-down).
#pragma once

#include "Ground.h"
#include "Tobrin/AIHelicopterFM.h"

namespace TobrinSim {

// What a script reads of the aircraft in one frame.
struct FlightState {
    Vec position;           // body origin, world, m
    Vec velocity;           // world, m/s
    double yaw = 0.0;       // rad
    double pitch = 0.0;     // rad, nose up +
    double roll = 0.0;      // rad, right wing down +
    Vec rate_l;             // body rates: x roll, y yaw, z pitch, rad/s
    Vec velocity_l;         // velocity in body axes, m/s (the air is taken as still)
    double height = 0.0;    // gear height above the surface under the aircraft, m
    bool onGround = false;  // a main wheel carries load

    // restingHeight: height of the body origin over level ground when the
    // aircraft stands on extended struts (restingOriginHeight of its record).
    static FlightState of(const Karvex::Tobrin::AIAerodyneFM& a, const Ground& g, double restingHeight);
};

// Lever positions for the model's setters.
struct Controls {
    double stickX = 0.0;    // -1..1
    double stickZ = 0.0;    // -1..1
    double rudder = 0.0;    // -1..1
    double throttle = 0.0;  // 0..1, the collective
};

// Applies the controls to the model's setters.
void apply(Karvex::Tobrin::AIAerodyneFM& a, const Controls& c);

}  // namespace TobrinSim
