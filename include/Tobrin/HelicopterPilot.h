// A computer pilot that flies an AIHelicopterFM to goals: take off, hover
// over a point, fly to a point at a ground speed, land on a (possibly
// moving) surface point. The host gives it a goal whenever it likes and calls
// fly(model, dt) before each model.simulate(dt); fly reads the model and sets
// stick, pedals, collective and the wheel brakes. Nothing else of the model
// is touched.
//
// World axes as the models use them (y up), positions m, speeds m/s,
// headings as the models' yaw (rad, + turned from +x toward -z).
//
// Gains come from the aircraft record as the model holds it (mass, moments
// of inertia, the hub's place over the mass centre, rotor radius, speed,
// blades and chord), so that any helicopter the library can build flies
// without a table of its own; the power it may use is found in flight, by
// the rotor speed it holds (the collective gives way below 95 %).
//
// Positions of hover and flyTo goals are the body origin's (what
// getPosition gives); a landing point is the surface point the wheels touch.
//
// A goal with a NaN or an infinity in it is refused with
// std::invalid_argument and the current goal stays. fly allocates nothing
// and throws nothing.
#pragma once

#include "Math/Vector.h"
#include "Tobrin/Export.h"

namespace Karvex {
namespace Tobrin {

class AIHelicopterFM;

class TOBRIN_API HelicopterPilot {
public:
    using Vec = Math::Vector<3, double>;

    enum class Mode {
        Idle,       // no goal yet: the controls are left as they are
        TakingOff,  // lifting off to the goal's height over the ground
        Hovering,   // going to a point and holding it (also after stop())
        Cruising,   // flying to a point at a ground speed
        Landing,    // approaching and touching down on a surface point
        Landed,     // on the ground, every leg loaded, collective down
    };

    HelicopterPilot();

    // Lift off vertically where the aircraft stands and hold `height` m of
    // gear height over the ground below (0.5 .. 3000).
    void takeOff(double height);
    // Go to the point and hold it, nose at `yaw`.
    void hover(const Vec& position, double yaw);
    // Fly there at `speed` m/s over the ground (at most 70 m/s), along the
    // line from where the aircraft is, climbing or descending to position.y,
    // nose on the track; end in a hover there, nose along the track.
    void flyTo(const Vec& position, double speed);
    // Approach the surface point, nose at `yaw`, and touch down on it. The
    // point may move with `velocity` (a ship's deck); a host may call land
    // again every frame with the point's new position. Landed and sent to a
    // point more than 3 m from the last, it lifts off and goes there.
    void land(const Vec& point, double yaw, const Vec& velocity = {});
    // Hold where the aircraft is now (a hover in the air, the brakes on the
    // ground).
    void stop();

    // Called by the host before each model.simulate(dt). The pilot works out
    // the controls every kDecisionPeriod of frames (at once after a new
    // goal); the model holds them in between and lags them by 0.17 s anyway,
    // so the frames between cost only a comparison.
    void fly(AIHelicopterFM& model, double dt);
    static constexpr double kDecisionPeriod = 0.1;

    Mode mode() const { return mode_; }
    // The current goal reached and held: within 1.5 m of it (2 m of height)
    // and slower than 0.5 m/s for a second, or landed with every leg loaded.
    // A cruise never arrives: it turns into a hover at its end.
    bool arrived() const { return arrived_; }

private:
    // Steps of a landing.
    enum class Phase { Approach, Descend, Touchdown };
    // What fly has worked out about the aircraft it flies: from its record
    // (mass, inertia, geometry, rotor), recomputed when the model, its mass
    // or the air density changes by a few per cent.
    struct Tuning {
        const void* model = nullptr;
        double mass = 0.0, density = 0.0;
        double gearY = 0.0;                               // main wheels below the body origin, body y, m
        double hoverSinPitch = 0.0;                       // sine of the pitch that holds a hover
        double stickXTrim = 0.0;                          // stick X that balances the hub's pitching moment
        double pitchP = 0.0, pitchD = 0.0, pitchI = 0.0;  // stick X per rad, per rad/s, per rad s
        double rollP = 0.0, rollD = 0.0, rollI = 0.0;     // stick Z likewise
        double yawP = 0.0, yawRate = 0.0;                 // pedal per rad/s; heading loop, 1/s
        double velocityP = 0.0, positionP = 0.0;          // 1/s
        double hoverCollective = 0.0;                     // lever that holds a hover
        double collectiveP = 0.0;                         // lever per m/s of climb-rate error
        double maxAccel = 0.0;                            // m/s^2, horizontal
    };
    void setGoal(Mode mode);
    void tune(const AIHelicopterFM& m);
    void neutral(AIHelicopterFM& m);

    Mode mode_ = Mode::Idle;
    Phase phase_ = Phase::Approach;
    bool arrived_ = false;
    bool fresh_ = true;  // the goal has not yet seen the aircraft: take its start from the next fly
    // The goal.
    Vec target_;                          // point, world, m
    Vec targetVelocity_;                  // velocity of a landing point, m/s
    Vec start_;                           // where a cruise leg began
    double yawCos_ = 1.0, yawSin_ = 0.0;  // heading to hold
    double speed_ = 0.0;                  // cruise ground speed, m/s
    double height_ = 0.0;                 // take-off gear height over the ground, m
    Tuning k_;
    // Trims the integrators find, and memories between frames.
    double collectiveI_ = 0.0, collectiveMax_ = 1.0;
    double pitchI_ = 0.0, rollI_ = 0.0, pedalI_ = 0.0;
    double accelForwardI_ = 0.0, accelRightI_ = 0.0;
    double held_ = 0.0;   // s the goal has been held
    double lever_ = 0.0;  // collective set in the last decision
    double sinceDecision_ = 0.0;
    double lastFuel_ = 0.0;  // kg at the last decision
    bool spinning_ = false;  // a yaw it cannot hold: decide every frame, let it down  // s of frames since the controls
                             // were last worked out
};

}  // namespace Tobrin
}  // namespace Karvex
