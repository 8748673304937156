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
// of inertia, rotor radius, speed and blade pitch range, installed power), so
// that any helicopter the library can build flies without a table of its own.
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
    // Fly there at `speed` m/s over the ground (limited to what the aircraft
    // can do), climbing or descending to position.y, turning to the track;
    // end in a hover there, nose along the last track.
    void flyTo(const Vec& position, double speed);
    // Approach the surface point, nose at `yaw`, and touch down on it. The
    // point may move with `velocity` (a ship's deck); a host may call land
    // again every frame with the point's new position.
    void land(const Vec& point, double yaw, const Vec& velocity = {});
    // Hold where the aircraft is now (a hover in the air, the brakes on the
    // ground).
    void stop();

    // Called by the host before each model.simulate(dt).
    void fly(AIHelicopterFM& model, double dt);

    Mode mode() const { return mode_; }
    // The current goal reached and held: within a few metres of it and nearly
    // still, or on the ground with every leg loaded.
    bool arrived() const { return arrived_; }

private:
    struct Tuning;
    void setGoal(Mode mode, const Vec& target, double yaw, double speed, const Vec& velocity);
    void tune(const AIHelicopterFM& m);

    Mode mode_ = Mode::Idle;
    bool arrived_ = false;
    // The goal.
    Vec target_;          // point (world), or for a take-off x, z where it began
    Vec targetVelocity_;  // velocity of a landing point, m/s
    double targetYaw_ = 0.0;
    double speed_ = 0.0;       // cruise ground speed, m/s
    double height_ = 0.0;      // take-off height over the ground, m
    bool yawFree_ = false;     // the nose follows the track
    bool needsStart_ = true;   // the goal has not yet seen the aircraft
    // Gains from the record, worked out on the first fly of a model.
    const void* tunedFor_ = nullptr;
    double weightPerCollective_ = 0.0;  // thrust change per unit lever, over the weight
    double hoverCollective_ = 0.0;      // first guess of the hover lever
    double pitchStick_ = 0.0, pitchStickRate_ = 0.0;  // stick X per rad and per rad/s
    double rollStick_ = 0.0, rollStickRate_ = 0.0;    // stick Z per rad and per rad/s
    double pedalRate_ = 0.0;  // pedal per rad/s of yaw rate error
    double maxSpeed_ = 0.0;   // m/s the aircraft is flown at most
    double maxTilt_ = 0.0;    // rad of pitch or roll asked for at most
    // Integrators and memories.
    double collectiveI_ = 0.0, pitchI_ = 0.0, rollI_ = 0.0, pedalI_ = 0.0;
    double accelI_x_ = 0.0, accelI_z_ = 0.0;
    double held_ = 0.0;        // s the goal has been held
    double touchdown_ = 0.0;   // s on the ground during a landing
    double trackYaw_ = 0.0;    // heading of the cruise track
    double groundHeight_ = 0.0;  // gear height over the surface of the last fly
};

}  // namespace Tobrin
}  // namespace Karvex
