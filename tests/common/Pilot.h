// A small autopilot for the default helicopter, shared by the long-run and
// determinism tests: holds a height (or sinks at a steady rate to land), a
// world velocity over the ground and a heading, one host frame at a time.
//
// Signs of the model's controls, as flown: positive stick X tilts the thrust
// aft and pitches the nose up; positive stick Z tilts it toward +z and rolls
// right; positive pedal turns the nose toward +z (the yaw falls). With the
// stick centred the disc is tilted forward by 0.07 rad, so the trims start
// near stick X 0.23 and a hover collective near 0.33.
//
// Loops: climb rate from the height error, collective from the climb-rate
// error (with an integrating trim); body pitch and roll from the velocity
// error (with integrating trims, since the disc tilt and the airspeed
// feedback of the model shift the attitude that holds a speed), stick from
// the attitude error; pedal from the heading error and the yaw rate. The body
// axes are taken as the world's, which holds for the small heading errors the
// pedal loop leaves.
#pragma once

#include <cmath>

#include "Tobrin/AIHelicopterFM.h"

namespace TobrinTest {

struct Pilot {
    // --- targets
    double height = 0.0;  // world y to hold, m
    double vx = 0.0;      // world velocity to hold, m/s
    double vz = 0.0;
    double yaw = 0.0;  // heading, rad
    bool land = false;  // sink at landRate instead of holding the height
    double landRate = 1.5;  // m/s

    // --- integrators
    double trimThrottle = 0.33;
    double trimStickX = 0.23;
    double trimStickZ = 0.0;
    double trimPitch = 0.0;
    double trimRoll = 0.0;

    static double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

    // Sets the controls for the next frame of length dt (s).
    void fly(Karvex::Tobrin::AIHelicopterFM& h, double dt) {
        const Math::Vector<3, double> p = h.getPosition();
        const Math::Vector<3, double> v = h.getVelocity_w();

        const double climb = land ? -landRate : clamp(0.4 * (height - p.y), -3.0, 3.0);
        const double climbError = climb - v.y;
        trimThrottle = clamp(trimThrottle + 0.03 * climbError * dt, 0.0, 1.0);
        h.setThrottle(trimThrottle + 0.08 * climbError);

        const double ex = vx - v.x, ez = vz - v.z;
        trimPitch = clamp(trimPitch - 0.004 * ex * dt, -0.15, 0.15);
        trimRoll = clamp(trimRoll + 0.004 * ez * dt, -0.15, 0.15);
        const double pitchError = clamp(trimPitch - 0.04 * ex, -0.2, 0.2) - h.getPitch();
        const double rollError = clamp(trimRoll + 0.04 * ez, -0.2, 0.2) - h.getRoll();
        trimStickX = clamp(trimStickX + 0.3 * pitchError * dt, -1.0, 1.0);
        trimStickZ = clamp(trimStickZ + 0.3 * rollError * dt, -1.0, 1.0);
        h.setStickX(trimStickX + 2.0 * pitchError);
        h.setStickZ(trimStickZ + 2.0 * rollError);

        const double headingError = std::remainder(h.getYaw() - yaw, 6.283185307179586);
        h.setRudder(2.0 * headingError + 2.0 * h.getRotateSpeed_l().y);
    }
};

}  // namespace TobrinTest
