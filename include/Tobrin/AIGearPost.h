// One landing-gear leg: a strut parallel to the body y axis with a wheel or a
// skid at its lower end, acting on its aircraft's rigid body.
//
// Each owner step the post finds the ground plane under it (height, normal and
// velocity reported by the host through the owner), compresses its strut
// (spring law k*c^e plus preload, damper while compressing, a rebound snubber
// while it extends faster than kReboundSpeed), and adds tyre
// friction along body x and z: rolling resistance, braking or skidding, side
// friction, and a static hold that anchors a tyre that has come almost to
// rest. It also castors a self-aligning wheel, lowers a flat or lost tyre and
// keeps the wheel turning for animation. The force acts at the strut top.
//
// Axes: body x forward, y up along the strut, z right; world y up. The ground
// is the plane through (body x, surfaceHeight, body z) with normal
// surfaceNormal_w, moving at surfaceVelocity_w.
//
// The post is not an Optimizable: its owner calls simulate(step) once per own
// step, then applyForces(). It never owns the body. Its members are public:
// the owners configure it and read its results directly.
#pragma once

#include <cstdint>

#include "Halvek/DynamicBody.h"
#include "Halvek/Randomizer.h"
#include "Math/Vector.h"
#include "Tobrin/Export.h"
#include "Tobrin/Kernel.h"
#include "Weather/IAtmosphere.h"

namespace Karvex {
namespace Tobrin {

struct TOBRIN_API AIGearPostInit {
    Math::Vector<3, double> pos_l;  // wheel contact point with the strut fully extended, body axes, m
    double strutLength = 0.1;       // strut stroke: the compression at which it bottoms out, m (> 0)
    double springPreload = 0.0;     // strut force at zero compression, N
    double springStiffness = 0.0;   // k of the spring law k*c^e, N/m^e
    double springExponent = 1.0;    // e of the spring law, dimensionless
    double damping = 0.0;           // damper, N per m/s, only while compressing
    double wheelRadius = 0.3;       // m; 0 or less: a skid
};

class TOBRIN_API AIGearPost {
public:
    // Contacts that correct a penetration (a strut bottomed with its top
    // under the ground, the owner's hull points) push the body out at no
    // more than kMaxDepenetrationSpeed along the normal, and give nothing of
    // the speed they met back: they have no restitution. A strut whose top
    // is under the ground pushes, spring included, no harder than it takes
    // to bring its top out at its stop's speed (depenetrationSpeed), but at
    // no less than kBottomedRelease, so that a strut caught bottomed with its
    // top just under the ground still gets out: a body placed or caught deep
    // under the ground comes out at about the depenetration speed instead of
    // being thrown out by its bottomed springs, and a bottomed strut lets
    // its stored energy go slowly.
    static constexpr double kMaxDepenetrationSpeed = 2.0;  // m/s
    static constexpr double kBottomedRelease = 0.5;        // m/s
    // The rebound snubber: a strut extending faster than this (its wheel
    // point leaving the ground along the normal, m/s) is damped, the whole
    // excess taken off in each step, and never pulls. Settling, taxiing and
    // touchdowns up to 2 m/s extend the default gear at up to 1.6 m/s (a
    // level 2 m/s touchdown's nose wheel leaving the ground); a strut
    // released from deep compression (a hard landing, a body coming out of
    // the ground) extends at 3 to 8 m/s and kicks its end of the aircraft
    // up. Slower extension has no damper at all.
    static constexpr double kReboundSpeed = 2.5;  // m/s

    // --- link
    DynamicBody* body;  // the aircraft's body the force goes to; not owned

    // --- configuration (written by the owners at assembly and by damage).
    // strutTop_l must always equal pos_l + (0, strutLength, 0): whoever
    // writes pos_l or strutLength writes strutTop_l with it.
    Math::Vector<3, double> pos_l;       // wheel contact point with the strut extended, body axes, m
    Math::Vector<3, double> strutTop_l;  // upper strut end, body axes, m: compression reference and force point
    double springPreload;                // strut force at zero compression, N
    double springStiffness;              // k of the spring law k*c^e, N/m^e
    double springExponent;               // e of the spring law, dimensionless
    double damping;                      // damper, N per m/s, only while the strut compresses
    double wheelRadius;                  // wheel radius, m; 0 or less is a skid without a rolling wheel
    float yawLim;                        // largest wheel yaw relative to the body, rad, 0..pi
    bool selfAttitude;                   // the wheel castors: its yaw follows its track over the ground

    // --- results of the last step (strutLength is configuration; it sits here to keep the class layout)
    Math::Vector<3, double> force_l;  // contact force, body axes, N
    double strutLength;               // strut stroke: the compression at which it bottoms out, m
    double strutCompression;          // strut compression, m, 0..strutLength
    double wheelSpeed;                // rim speed of the wheel (its rolling speed over the ground), m/s
    double wheelPhase;                // wheel rotation angle, rad, in (0, 2pi] after a step
    bool contactFlag;                 // the post touched the ground in the last step

    // --- tyre and castor state
    bool staticHold;        // the tyre is held by static friction
    double holdOffsetX;     // drift along body x since the hold began, m
    double holdOffsetZ;     // drift along body z since the hold began, m
    float relativeYaw;      // wheel yaw relative to the body, rad, within +-yawLim
    double reverseTravel;   // distance rolled backwards since the castor last rolled forwards, m (<= 0)
    Randomizer randomizer;  // carried and copied with the post; never drawn from

    // --- inputs from the owner
    bool wheelBrake;                            // the wheel brake is applied
    double wheelIntegrity;                      // 1 intact, below 0.51 flat tyre, exactly 0 wheel lost
    double surfaceHeight;                       // world height (y) of the ground under the body origin, m
    Math::Vector<3, double> surfaceNormal_w;    // unit ground normal, world axes
    Math::Vector<3, double> surfaceVelocity_w;  // ground velocity (a moving deck), world axes, m/s

    // --- appended after the original layout, so no member above moves
    double normalForce;  // result: strut force along the ground normal in the last step, N, >= 0; 0 in the air
    // Input from the owner: the wheel yaw it steers toward, as a fraction of
    // yawLim, -1..1, + to the left like relativeYaw. The owner's step turns
    // relativeYaw toward it at a limited rate; the post itself never reads it.
    double steeringCmd;

    explicit AIGearPost(DynamicBody* body);
    AIGearPost(DynamicBody* body, const AIGearPostInit& p);
    AIGearPost(const AIGearPost&) = default;
    AIGearPost& operator=(const AIGearPost&) = default;
    virtual ~AIGearPost();

    // Takes the configuration; leaves the dynamic state as it is.
    void init(const AIGearPostInit& p);

    Math::Vector<3, double> getPos_l() const { return pos_l; }  // wheel contact point, strut extended, body axes, m
    // The wheel (or skid) touched the ground in the last step.
    bool getContactFlag() const { return contactFlag; }
    // Strut force along the ground normal in the last step, N, >= 0: the load
    // the leg carries; 0 in the air. (For a normal of length L given to
    // setSurfaceProp the force along it is L times this: give unit normals.)
    double getNormalForce() const { return normalForce; }
    // Whole contact force of the last step (strut and tyre friction), body
    // axes, N, acting at getStrutTop_l(); zero in the air.
    Math::Vector<3, double> getForce_l() const { return force_l; }
    Math::Vector<3, double> getStrutTop_l() const { return strutTop_l; }  // body axes, m
    // The tyre is held where it stands by static friction (it slid less than
    // 0.1 m/s and has not drifted 1 cm since).
    bool getStaticHold() const { return staticHold; }
    // Rim speed of the wheel in the last step, m/s: the ground speed of the
    // contact point along the wheel's heading, + rolling forwards, - backwards.
    // A braked wheel is not locked and reports the same; a skid reports its
    // sliding speed the same way. In the air it spins down at 4 m/s^2.
    double getWheelSpeed() const { return wheelSpeed; }
    bool getWheelBrake() const { return wheelBrake; }            // the brake is applied
    double getWheelIntegrity() const { return wheelIntegrity; }  // 1 intact, < 0.51 flat, 0 lost
    // Relative compression, 0 extended to 1 bottomed. A post without stroke
    // (strutLength 0 or less) cannot compress and reports 0, not 0/0.
    double getStrutCompression() const { return strutLength > 0.0 ? strutCompression / strutLength : 0.0; }
    // Wheel yaw as a fraction of its limit, -1..1 (0 while the limit is 0).
    // + the wheel points to the left of the body's x axis (toward -z), the
    // sense of yaw: a nose wheel at + turns the aircraft to the left.
    float getRelativeYaw() const { return yawLim > 0.0f ? relativeYaw / yawLim : 0.0f; }
    // Fraction of a wheel turn: 0 before the first step, in (0, 1] after it.
    double getWheelRotationPhase() const { return wheelPhase / 6.283185307179586; }
    double getWheelRadius() const { return wheelRadius; }  // m; 0 or less: a skid

    void setSelfAttitude(bool on) { selfAttitude = on; }
    void setYawLim(float lim);
    // Steers by a fraction of the limit, at once; + to the left, as getRelativeYaw.
    void setRelativeYaw(float r);
    // The configuration as a record (no dynamic state).
    AIGearPostInit getAIGearPostState() const;

    // The atmosphere asked for the surface category: sAtmosphere when the
    // post was built, or the one set here (a null pointer is ignored). A copy
    // keeps its source's. Its owner keeps it the same as its own.
    void setAtmosphere(Weather::IAtmosphere* atmosphere) {
        if (atmosphere) atmosphere_ = atmosphere;
    }
    Weather::IAtmosphere* getAtmosphere() const { return atmosphere_; }

    // Speed, m/s, at which a point depth metres under the ground is pushed
    // out: kDepenetrationRate per second of the depth, at most
    // kMaxDepenetrationSpeed (from 0.1 m down), so that a point nearly out
    // leaves the ground slowly.
    static constexpr double kDepenetrationRate = 20.0;  // 1/s
    static double depenetrationSpeed(double depth) {
        const double v = kDepenetrationRate * depth;
        return v < kMaxDepenetrationSpeed ? v : kMaxDepenetrationSpeed;
    }
    // Load, N, of the stop that holds a body point which has gone depth
    // metres under the ground (along the unit normal n_l, body axes) while
    // moving along the normal at vn m/s (negative: into the ground), for one
    // step of dt seconds: it takes the share (0.15 by default) of the gap
    // between vn and depenetrationSpeed(depth) off in the step, on the
    // body's effective mass at that point. Nothing is stored, so nothing
    // comes back: the point stops, then rises at the depenetration speed.
    // Several stops on one body add up; a caller holding n of them at once
    // passes a share that keeps their sum below 1. Negative where the point
    // leaves faster than that speed; callers add only a positive load. 0 for
    // a step that is not positive.
    static constexpr double kStopShare = 0.15;
    static double stopLoad(const DynamicBody& body, const Math::Vector<3, double>& p_l,
                           const Math::Vector<3, double>& n_l, double depth, double vn, double dt,
                           double share = kStopShare);

    // One contact step of dt seconds (the owner's step). A strut bottomed
    // with its top under the ground adds the stop at its top, and pushes in
    // all no faster out than the depenetration speed.
    virtual void simulate(double dt);
    // Hands the force of the last step to the body, at the strut top; a post
    // in the air has none, and the call is saved.
    void applyForces();

private:
    friend struct detail::Kernel;  // the step's stages (src/kernel/) and snapshots (src/State.cpp)

    Weather::IAtmosphere* atmosphere_;
};

}  // namespace Tobrin
}  // namespace Karvex
