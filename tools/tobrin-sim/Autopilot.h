// A small helicopter autopilot for the example host: what a host's AI pilot
// does on top of the flight model, nothing of it in the library.
//
// Loops, outer to inner, each a proportional path plus a slow integrator that
// finds the trim:
//   position -> ground velocity -> horizontal acceleration -> pitch and roll
//   pitch -> stick X (nose-up for +), roll -> stick Z (right wing down for +)
//   heading -> yaw rate -> pedals (+ pedal turns the nose right, yaw falls)
//   height -> climb rate -> collective (the throttle lever)
// The rotor's thrust tilts with the body, so horizontal acceleration follows
// the attitude: nose down to accelerate forward, right wing down to go right.
// Integrators hold still while the aircraft sits on its wheels, where the
// gear and not the rotor holds the attitude.
#pragma once

#include "Ground.h"
#include "Tobrin/AIHelicopterFM.h"

namespace TobrinSim {

// What the pilot sees of the aircraft in one frame.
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
    double mass = 0.0;      // kg, fuel and payload included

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

// What the mission asks of the pilot in this frame.
struct Guidance {
    enum class Vertical { Collective, ClimbRate, Height };
    enum class Horizontal { Level, Velocity, Position };
    enum class Heading { Free, Hold };

    Vertical vertical = Vertical::Collective;
    double collective = 0.0;  // Collective: lever position, 0..1
    double climbRate = 0.0;   // ClimbRate: m/s, + up
    double height = 0.0;      // Height: gear height to hold, m
    double maxClimb = 2.5;    // limits of the height loop, m/s
    double maxDescent = 2.0;

    Horizontal horizontal = Horizontal::Level;
    Vec velocity;            // Velocity: ground velocity to hold, world, m/s (y ignored)
    Vec acceleration;        // Velocity: how the mission changes that velocity, world, m/s^2 (feed-forward)
    Vec position;            // Position: world point to reach (y ignored), m
    Vec referenceVelocity;   // Position: velocity of that point (a moving deck), m/s
    double maxSpeed = 30.0;  // Position: speed relative to the point, m/s
    double maxAccel = 2.5;   // horizontal acceleration the pilot asks for, m/s^2

    Heading heading = Heading::Free;
    double yaw = 0.0;      // Hold: heading, rad
    double yawRate = 0.0;  // Hold: feed-forward turn rate, rad/s
};

class Autopilot {
public:
    struct Gains {
        double collectiveTrim = 0.35;      // lever for a hover, a first guess the integrator refines
        double climbFromHeight = 0.5;      // climb rate per metre of height error, 1/s
        double collectivePerClimb = 0.06;  // lever per m/s of climb-rate error
        double collectiveIntegral = 0.04;  // lever per m of accumulated climb-rate error
        double speedFromPosition = 0.3;    // m/s per metre of position error
        double accelFromSpeed = 0.7;       // m/s^2 per m/s of velocity error
        double accelIntegral = 0.05;       // m/s^2 per m of accumulated velocity error
        double maxAccelTrim = 0.8;         // m/s^2 the velocity integrators may hold
        double pitchTrim = 0.065;          // hover pitch, rad: the disc leans forward on the shaft
        double maxPitch = 0.30, minPitch = -0.35, maxRoll = 0.45;  // rad
        // The rotor leans its disc aft with forward speed and away from a
        // sideways motion; the sticks take that out before the loops act.
        double stickXPerForwardSpeed = -0.01;  // stick X per m/s along body x
        double stickZPerSideSpeed = 0.01146;   // stick Z per m/s along body z
        double stickPerPitch = 3.0;            // stick X per rad of pitch error
        double stickPerPitchRate = 1.5;        // stick X per rad/s of pitch rate
        double stickPitchIntegral = 0.8;       // stick X per rad s of pitch error
        double stickPerRoll = 2.0;             // stick Z per rad of roll error
        double stickPerRollRate = 0.4;         // stick Z per rad/s of roll rate
        double stickRollIntegral = 0.5;        // stick Z per rad s of roll error
        double yawRateFromHeading = 0.6;       // rad/s per rad of heading error
        double maxYawRate = 0.35;              // rad/s
        double pedalPerYawRate = 2.5;          // pedal per rad/s of yaw-rate error
        double pedalIntegral = 0.8;            // pedal per rad of accumulated yaw-rate error
        // The airframe's drag area along body x (drag coefficient times its
        // reference area), m^2: the pilot adds the deceleration the drag
        // gives the aircraft's mass to the acceleration it asks for, so that
        // an airframe of any drag per tonne holds its speed. 0: none.
        double dragArea = 0.0;

        // The gains for an aircraft: what its record says of its airframe.
        static Gains forRecord(const Karvex::Tobrin::AIHelicopterInit& r) {
            Gains g;
            g.dragArea = r.dragCoef0 * r.dragArea;
            return g;
        }
    };

    Autopilot() = default;
    explicit Autopilot(const Gains& g) : gains_(g) {}

    // Forgets the trim the integrators have found.
    void reset();
    Controls update(const FlightState& s, const Guidance& g, double dt);

    // Attitude the last update asked for, rad (telemetry).
    double pitchCommand() const { return pitchCmd_; }
    double rollCommand() const { return rollCmd_; }
    const Gains& gains() const { return gains_; }

private:
    Gains gains_;
    double collectiveI_ = 0.0;
    double accelFwdI_ = 0.0, accelLatI_ = 0.0;
    double pitchI_ = 0.0, rollI_ = 0.0, yawI_ = 0.0;
    double pitchCmd_ = 0.0, rollCmd_ = 0.0;
};

// Applies the controls to the model's setters.
void apply(Karvex::Tobrin::AIAerodyneFM& a, const Controls& c);

}  // namespace TobrinSim
