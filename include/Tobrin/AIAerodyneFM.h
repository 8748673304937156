// Flight model of a heavier-than-air aircraft flown by the computer: a rigid
// body standing on three or four landing-gear legs, with rate-limited control
// positions, a fuel mass and a payload. It applies only gravity and the gear;
// the helicopter model derives from it and adds rotor, engines and airframe.
//
// Axes: world y up, gravity 9.81 m/s^2 along -y; body x forward, y up (along
// the struts), z right. Gear index of the indexed queries: 0 the support leg,
// 1 and 2 the main legs (z < 0 and z > 0); any other index gives 0.
// getGearPost also reaches 3, the second support leg of a pair, and on a
// helicopter 4, the tail skid.
//
// Steps: 0.006 s within 15 m of the surface under the first main leg (where
// the stiff gear springs act), 0.02 s higher up. The host calls simulate(dt)
// with its frame time; the model runs whole steps and keeps the remainder.
//
// Ownership: the model owns its body and its gear posts. A copy gets a body
// and posts of its own (each post pointing at the copy's body), so a host can
// clone an aircraft and fly the clone independently.
#pragma once

#include <cstdint>

#include "Halvek/DynamicBody.h"
#include "Math/Matrix.h"
#include "Math/Vector.h"
#include "Tobrin/AIGearPost.h"
#include "Tobrin/Export.h"
#include "Tobrin/Kernel.h"
#include "Halvek/Optimizable.h"
#include "Weather/IAtmosphere.h"

namespace Karvex {
namespace Tobrin {

// Parameters of an aerodyne: mass, inertia and gear geometry.
struct TOBRIN_API AIAerodyneInit {
    double emptyMass = 10000.0;  // kg, before fuel and payload
    double maxMass = 15000.0;    // kg; only sizes the gear springs
    double massCenterX = 0.0;    // mass centre along body x, m
    double massCenterY = 0.0;    // mass centre along body y, m (z is always 0)
    Math::Vector<3, double> momentOfInertia{12000.0, 35000.0, 40000.0};  // about body x, y, z, kg m^2
    // Main wheel contact point, strut extended, body axes, m. The two legs
    // stand at z = -|z| and +|z|; the sign given is ignored.
    Math::Vector<3, double> mainGearPos_l{-0.41, -1.81, -1.34};
    // Support (nose or tail) wheel contact point, body axes, m. |z| > 0.5 makes
    // it a pair of legs at -|z| and +|z|; otherwise one leg at the given z.
    Math::Vector<3, double> supportGearPos_l{4.41, -1.86, 0.0};
    double mainStrutLength = 0.295;     // stroke of each main leg, m
    double supportStrutLength = 0.21;   // stroke of each support leg, m
    // 0: skids on every leg; 1: wheels on the main legs only; 2: wheels on all
    // legs. Other non-zero values act as 1.
    std::int32_t gearType = 2;
};

enum AIFreezeState : std::int32_t {
    AIFreezeNone = 0,    // runs normally
    AIFreezeMotion = 1,  // controls and fuel mass follow; no force, no motion
    AIFreezeAll = 2,     // the step does nothing
};

class TOBRIN_API AIAerodyneFM : public Optimizable {
public:
    // Bounds of what the setters and placements take; a finite value beyond
    // one is limited to it. They lie far above any aircraft's, but for the
    // speed: above any helicopter's, and than aircraft fly near the ground
    // (at 1000 m/s a helicopter's airframe and rotor forces diverged).
    static constexpr double kMaxFuel = 1e6;             // kg on board
    static constexpr double kMaxPayload = 1e6;          // kg added or removed by one setPayload call
    static constexpr double kMaxPayloadDistance = 100;  // m, each body-axes component of a payload point
    static constexpr double kMaxCoordinate = 1e7;       // m, each world component of a position or surface height
    static constexpr double kMaxSpeed = 300;            // m/s, the magnitude of a velocity

    // step: the first step's length, s, until the model picks 0.006 or 0.02
    // itself; one that is not positive and finite gives 0.006.
    explicit AIAerodyneFM(double step = 0.006);
    AIAerodyneFM(const AIAerodyneInit& init, double step);
    AIAerodyneFM(const AIAerodyneFM& other);
    AIAerodyneFM& operator=(const AIAerodyneFM& other);
    ~AIAerodyneFM() override;

    // Loads the record into the body (mass, inertia, mass centre; position and
    // attitude reset) and sizes the gear so that the static load compresses
    // every leg to half its stroke.
    void init(const AIAerodyneInit& r);

    // The atmosphere every part of this model queries (the gear posts for the
    // surface category here; a helicopter's rotor, engines and airframe too):
    // sAtmosphere as it was when the model was built, until this call
    // re-points the whole model. A copy keeps its source's atmosphere. A null
    // pointer is ignored. The atmosphere must stay alive as long as any call
    // that steps the model can reach it (see Halvek/Atmosphere.h).
    void setAtmosphere(Weather::IAtmosphere* atmosphere);
    Weather::IAtmosphere* getAtmosphere() const { return atmosphere_; }

    // --- placement. pos: body origin, world axes, m; vel: world axes, m/s;
    // yaw (about world up, + turns the nose from +x toward -z, to the left),
    // pitch (nose up +), roll (about body x, + right side down): rad. The rest
    // of the body's state is kept.
    // Mind the argument order: setPositionState and initAirStart take
    // (pos, vel, yaw, pitch, roll); initHotStart and initColdStart take
    // (pos, yaw, vel), the yaw before the velocity.
    // A placement with a NaN or an infinity in it is refused (nothing
    // changes); position components are limited to +-kMaxCoordinate, the
    // speed to kMaxSpeed (in the same direction).
    void setPositionState(const Math::Vector<3, double>& pos, const Math::Vector<3, double>& vel, float yaw,
                          float pitch, float roll);
    // In the air at the given attitude.
    virtual void initAirStart(const Math::Vector<3, double>& pos, const Math::Vector<3, double>& vel, float yaw,
                              float pitch, float roll);
    // On the gear: pitched so that main and support wheels, struts extended,
    // touch a level surface together; roll kept. pos.y is the host's choice.
    virtual void initHotStart(const Math::Vector<3, double>& pos, float yaw, const Math::Vector<3, double>& vel);
    // The base model makes no difference between hot and cold.
    virtual void initColdStart(const Math::Vector<3, double>& pos, float yaw, const Math::Vector<3, double>& vel);

    // The ground under the aircraft: world height (m), normal (world axes,
    // stored as given), velocity (m/s, world), and a turn about the vertical
    // through surfaceCenter_w (x and z used) at surfaceYawRate (rad/s, positive
    // turns +x toward -z). surfaceYaw does not change the result.
    // The normal should be a unit vector with an upward part. One within 1 %
    // of unit length is used as given (its length scales each strut's spring
    // force, its square the damper); one further off is made of unit length;
    // one with no upward part (zero, horizontal, or pointing down) is taken
    // as level; one whose upward part is 0.999 or more counts as level ground
    // for the gear's geometry. A call with a NaN or an infinity in what it
    // uses is refused and the last good surface stays; height and velocity
    // are limited like a placement. Where the aircraft is under that surface
    // anyway (a strut bottomed with its top below it, or the airframe turned
    // over onto it), a sliding contact without restitution holds it on the
    // surface and pushes it out at no more than
    // AIGearPost::kMaxDepenetrationSpeed; a body under the surface beyond
    // every strut top (never placed, or under a ground that jumped up) rises
    // out as a whole, along the normal, at that speed.
    virtual void setSurfaceProp(double height, Math::Vector<3, double> normal, Math::Vector<3, double> velocity,
                                Math::Vector<3, double> surfaceCenter_w, float surfaceYawRate, float surfaceYaw);

    // Damage (element: the host's structure index; integrity 1 intact, 0
    // destroyed) and power plant: nothing in the base model.
    virtual void setStructureIF(int element, double integrity);
    virtual void start();
    virtual void stop();

    virtual double getFuel() const { return fuel; }  // kg
    // 0 for any index in the base model.
    virtual double getEngineRelativeRPM(int engine) const;
    // Relative strut compression of the leg with that gear index (0 support,
    // 1 and 2 main; any other 0), 0 extended to 1 bottomed.
    virtual double getStrutCompression(int gear) const;
    // Fraction of a wheel turn of the leg with that gear index, 0..1.
    virtual double getWheelRotationPhase(int gear) const;
    // Yaw of the support wheel as a fraction of its limit, -1 to 1, + the
    // wheel turned to the left (the sense of yaw).
    virtual double getSupportGearPostRelativeYaw() const;

    // Advances by dt seconds in whole steps, as Optimizable::simulate (which
    // this hides), with the same results; a helicopter of the library's own
    // class reached through its base takes AIHelicopterFM::simulate.
    void simulate(double dt);

    // --- freeze, load, controls
    void setFreeze(AIFreezeState state);
    AIFreezeState getFreeze() const { return freeze; }
    // Adds mass kg (negative removes) at point_l (body axes, m); (99999.9,
    // 99999.9, 99999.9) means the current mass centre. Inertia is not changed.
    // mass is limited to +-kMaxPayload, and further so that the aircraft's
    // mass (fuel included) stays within kMinMassShare..kMaxMassShare of the
    // mass its gear was sized for, (emptyMass + maxMass) / 2 of its record
    // (a call never moves the mass further out of that range). Each
    // component of the point is limited to the airframe: the box through the
    // gear's strut tops (|x| <= 4.41 m, |y| <= 1.65 m, |z| <= 1.34 m on the
    // default record), and never beyond +-kMaxPayloadDistance; so is the
    // mass centre that results (mass taken away moves it away from the
    // point). Beyond these a
    // helicopter's mass centre left its rotor far behind (10 t at 19 m to
    // the side gave NaN within a third of a second), or the gear could not
    // hold it.
    static constexpr double kMinMassShare = 0.25;
    static constexpr double kMaxMassShare = 10.0;
    void setPayload(double mass, const Math::Vector<3, double>& point_l);
    // Fuel on board, kg, limited to 0..kMaxFuel (negative gives 0); NaN is
    // ignored. The body's mass follows in the next step.
    void setFuel(double fuel);
    // Commands, limited to their range (an infinity too; a NaN is ignored and
    // the last value kept); the positions follow them with a lag
    // (getStickXPos and the others). The base model applies no control force:
    // the senses are those the helicopter gives them.
    void setStickX(double x);          // fore-and-aft stick, -1..1, + pulls back: nose up
    void setStickZ(double z);          // lateral stick, -1..1, + to the right: right side down
    void setRudder(double r);          // pedals, -1..1, + nose to the right (yaw falls)
    void setThrottle(double t);        // throttle (collective for a helicopter), 0..1, + more
    void setWheelBrakeOnOff(bool on);  // brakes of both main legs
    // Steering of the support leg or legs (the nose or tail wheels), -1..1, +
    // turns the nose to the right (the yaw falls), like the pedals. The wheels
    // turn to that fraction of their yaw limit (+-30 deg on the aerodyne, so
    // +1 points them 30 deg to the right of the nose) and get there like the
    // other controls: a lag of 0.17 s, at most a full deflection (1) per
    // second. NaN is ignored; anything beyond +-1, infinities too, clamps. A
    // castoring support leg ignores it: it follows its own track. That is so
    // on every helicopter, which turns on the ground with the pedals; the
    // command is kept all the same and getSteering returns it.
    void setSteering(double s);

    // --- read-back
    Math::Vector<3, double> getPosition() const { return body->position_w; }  // body origin, world, m
    // Position extrapolated to the host's current time (position + accumulator * velocity).
    Math::Vector<3, double> getTimePosition() const;  // world, m
    Math::Vector<3, double> getVelocity_w() const { return body->velocity_w; }        // world, m/s
    // Rotation rate, world axes, rad/s, right-handed: + y turns the nose to the left.
    Math::Vector<3, double> getRotateSpeed_w() const { return body->rotateSpeed_w; }
    Math::Vector<3, double> getVelocity_l() const { return body->getVelocity_l(); }        // body axes, m/s
    // Body axes, rad/s, right-handed: + x rolls right side down, + y turns the
    // nose to the left, + z raises the nose.
    Math::Vector<3, double> getRotateSpeed_l() const { return body->getRotateSpeed_l(); }
    Math::Matrix<3, float> getOrientation() const { return body->getOrientation(); }  // rows: body axes in world
    double getYaw() const;    // rad, -pi..pi, + turned to the left of world +x (toward -z)
    double getPitch() const;  // rad, nose up +, -pi/2..pi/2
    double getRoll() const;   // rad, -pi..pi, + right side down
    // Angles of attack (air from below +, -pi..pi) and sideslip (motion toward
    // body +z +, -pi/2..pi/2) of the body velocity, rad, computed at most once
    // per step however often they are read.
    double getCommonAoA();
    double getCommonAoS();
    // Load factor in body axes, in g: (0, 1, 0) at rest on level ground.
    Math::Vector<3, double> calcGFactor() const;
    // Lagged control positions (not the commands): stick and pedals -1..1,
    // throttle 0..1.
    double getStickXPos() const { return stickXPos; }
    double getStickZPos() const { return stickZPos; }
    double getRudderPos() const { return rudderPos; }
    double getThrottlePos() const { return throttlePos; }
    double getSteering() const;  // the steering command, -1..1, + nose to the right
    // Yaw of the support wheel in the sense of setSteering, -1..1, + to the
    // right: -getSupportGearPostRelativeYaw(). On a castoring leg, its castor angle.
    double getSteeringPos() const;
    // Read-only; getLastForce_w and getLastMoment_l give the sums of the last step.
    const DynamicBody* getDynamicBody() const { return body; }
    // The leg with that index, read-only, or null: 0 the support leg (of a
    // pair, the one at z = -|z|), 1 the left main leg (z < 0), 2 the right
    // main leg, 3 the second support leg of a pair (z = +|z|); on a
    // helicopter, 4 the tail skid while it has one (none behind a tail wheel,
    // none once the tail is lost). Any other index, or a leg the aircraft does
    // not have, gives null. The pointer stays valid until init or assignment.
    const AIGearPost* getGearPost(int index) const;
    // The aircraft can roll on its wheels: main wheels present and no indexed
    // leg's wheel at or below half integrity.
    bool isGroundMobility() const;

    // Asks the memory system for everything a step of this aircraft reads:
    // the model and each of its parts. A host stepping many aircraft calls
    // it for the next one while it steps this one, so that a fleet larger
    // than the caches does not wait for memory part by part. Changes nothing.
    void prefetch() const;

protected:
    friend struct detail::Kernel;  // the step's stages (src/kernel/) and snapshots (src/State.cpp)
    void doSimulate() override;

    // --- owned parts
    DynamicBody* body;         // the rigid body
    AIGearPost* mainPost1;     // main leg at z = -|z|; gear index 1
    AIGearPost* mainPost2;     // main leg at z = +|z|; gear index 2
    AIGearPost* supportPost;   // support leg (or the z = -|z| one of a pair); gear index 0
    AIGearPost* supportPost2;  // the z = +|z| support leg of a pair, or null
    // --- angle cache, valid within one step
    double commonAoA;
    double commonAoS;
    bool commonAoAValid;
    bool commonAoSValid;
    // --- load
    double fuel;         // kg on board, never negative
    double appliedFuel;  // kg of fuel the body currently carries
    // --- commands (setters) and lagged positions (the step): stick and
    // pedals -1..1, throttle 0..1
    double stickXCmd;
    double stickZCmd;
    double rudderCmd;
    double throttleCmd;
    double stickXPos;
    double stickZPos;
    double rudderPos;
    double throttlePos;
    AIFreezeState freeze;

private:
    Weather::IAtmosphere* atmosphere_;  // what every part of the model queries
    // The airframe's upper hull points (the strut tops mirrored over the body
    // origin, fore and aft) lie within hullReach_ of it, m, with |x| <= hullX_,
    // |z| <= hullZ_ and hullYlo_ <= y <= hullYhi_ (body axes). They can touch
    // the ground only while the body is less than hullGate_ over the surface
    // height, and the surface rises at most hullRise_ within hullReach_.
    double hullReach_;
    double hullGate_;
    double hullRise_;
    double hullX_, hullZ_, hullYlo_, hullYhi_;
};

}  // namespace Tobrin
}  // namespace Karvex
