// Rigid body of the base library: six degrees of freedom, integrated in
// fixed steps (it is an Optimizable).
//
// The body origin is the reference point that gear, rotor and airframe
// positions are given from; the mass centre lies at massCenter_l in body axes.
// Body axes: x forward, y up, z right. World axes: y up. The moments of inertia
// are principal moments about the body axes through the mass centre. Rates
// and moments are right-handed about their axes: about body x + rolls the
// right side down, about y + turns the nose to the left (toward -z), about
// body z + raises the nose.
//
// Integration: semi-implicit (symplectic) Euler on the mass centre, velocity
// first, then position with the new velocity. The rotation follows Euler's
// equations I*dw/dt = M - w x (I*w) in their angular-momentum form: the moment
// changes the body-axes angular momentum first; the torque-free turn over the
// step is then a symmetric composition of five turns about the principal
// axes, each applied to the attitude and, the other way round, to the momentum.
// World angular momentum is therefore kept to rounding when no moment acts, and
// the kinetic energy stays within a bounded error of order (w*dt)^2 instead of
// drifting. The attitude is a unit quaternion, renormalised every step. Forces
// and moments are constant over a step: the models add them before every step.
//
// Degenerate bodies: a mass that is not positive gives no linear acceleration
// (the body coasts at its velocity), and an axis whose moment of inertia is
// not positive does not turn (its rate is held at zero). Nothing divides by
// zero and nothing crashes.
#pragma once

#include "Halvek/DynamicState.h"
#include "Halvek/Export.h"
#include "Math/Matrix.h"
#include "Math/Vector.h"
#include "Halvek/Optimizable.h"

namespace Karvex {

namespace Tobrin {
namespace detail {
struct Kernel;
}
}  // namespace Tobrin

class HALVEK_API DynamicBody : public Tobrin::Optimizable {
    friend struct Tobrin::detail::Kernel;  // the library's own code: snapshots, and an owner's step that knows the body's step is due

public:
    // --- state read directly by the models
    Math::Vector<3, double> position_w;     // world position of the body origin, m
    Math::Vector<3, double> velocity_w;     // world velocity of the body origin, m/s
    Math::Vector<3, double> rotateSpeed_w;  // rotation rate, rad/s, world axes
    double mass = 1.0;                      // kg
    Math::Vector<3, double> massCenter_l;   // mass centre, body axes, m

    explicit DynamicBody(double step);
    DynamicBody(const DynamicBody&) = default;
    DynamicBody& operator=(const DynamicBody&) = default;
    ~DynamicBody() override;

    // Takes over every field of the state. The force and moment sums and the
    // last acceleration are kept: they belong to the step, not to the state.
    void init(const DynamicState& s);
    // Yaw and roll in [-pi, pi], pitch in [-pi/2, pi/2]; init of the result
    // rebuilds the attitude. With the nose straight up or down the roll is 0
    // and the yaw carries the whole turn about the vertical.
    DynamicState getDynamicState() const;

    // dm kg added at body point p (negative removes), dI added to the moments
    // of inertia (no parallel-axis shift). The mass centre becomes the combined
    // one; the body origin stays where it is in the world.
    void changeMass__MassPos_l__MOI_l(double dm, const Math::Vector<3, double>& p, const Math::Vector<3, double>& dI);

    // --- forces, accumulated until the next step
    void addForce_w(const Math::Vector<3, double>& F);                                 // world axes, at the mass centre
    void addForce_l(const Math::Vector<3, double>& F, const Math::Vector<3, double>& p); // body axes, at body point p
    void addForce_l(const Math::Vector<3, double>& F);                                 // body axes, at the mass centre
    void addMoment_l(const Math::Vector<3, double>& M);  // body axes, N m, about the mass centre
    void resetForce() { forceSum_w_ = Math::Vector<3, double>(); }
    void resetMoment() { momentSum_l_ = Math::Vector<3, double>(); }

    // --- read-back, body axes unless named _w
    Math::Vector<3, double> getVelocity_l() const { return Math::rotate(Tw_, velocity_w); }
    Math::Vector<3, double> getRotateSpeed_l() const { return Math::rotate(Tw_, rotateSpeed_w); }
    // Mass-centre acceleration of the last integration, gravity included
    // (zero at rest on the ground, g downward in free fall).
    Math::Vector<3, double> getAcceleration_l() const {
        return accelerationInBody_ ? acceleration_l_ : toBody(acceleration_w_);
    }
    // Rows are the body axes in world axes.
    Math::Matrix<3, float> getOrientation() const { return orientation_; }
    // Rows are the world axes in body axes: carries world vectors into body axes.
    Math::Matrix<3, float> getOrientationT() const { return orientationT_; }
    // Velocity of body point p, body axes, rotation included.
    Math::Vector<3, double> calcSpeedInPoint_l(const Math::Vector<3, double>& p) const;
    // Mass that a force at body point p along the unit direction d (body
    // axes) moves, turning included: 1 / (1/m + sum (r x d)_i^2 / I_i) with r
    // from the mass centre; an axis that does not turn adds nothing. 0 for a
    // body without positive mass.
    double effectiveMass_l(const Math::Vector<3, double>& p, const Math::Vector<3, double>& d) const;

    // World position of a body point, and world/body conversions, in double precision.
    Math::Vector<3, double> toWorld(const Math::Vector<3, double>& v_l) const { return Math::rotate(Rw_, v_l); }
    Math::Vector<3, double> toBody(const Math::Vector<3, double>& v_w) const { return Math::rotate(Tw_, v_w); }
    Math::Vector<3, double> pointToWorld(const Math::Vector<3, double>& p_l) const { return position_w + toWorld(p_l); }

    // Principal moments about body x, y, z through the mass centre, kg m^2.
    Math::Vector<3, double> getMomentOfInertia() const { return momentOfInertia_; }
    // The sums gathered so far for the next step (the models clear them after
    // every integration, so a host reads zeros here between frames).
    Math::Vector<3, double> getForceSum_w() const { return forceSum_w_; }
    Math::Vector<3, double> getMomentSum_l() const { return momentSum_l_; }
    // The sums the last completed integration used, gravity included: force in
    // world axes, N (about zero at rest on the ground, the weight (0, -m g, 0)
    // in free fall); moment about the mass centre in body axes, N m. Zero
    // before the first step; init and a copy keep them.
    Math::Vector<3, double> getLastForce_w() const { return lastForce_w_; }
    Math::Vector<3, double> getLastMoment_l() const { return lastMoment_l_; }

protected:
    void doSimulate() override;

private:
    void updateOrientationCache();
    void updateInertiaCache();

    double qw_ = 1.0, qx_ = 0.0, qy_ = 0.0, qz_ = 0.0;  // attitude, body to world
    Math::Vector<3, double> momentOfInertia_{1.0, 1.0, 1.0};
    double inverseInertia_[3] = {1.0, 1.0, 1.0};  // 1/I, 0 for an axis that does not turn
    int turnOrder_[3] = {0, 1, 2};                // axes by rising moment of inertia
    Math::Vector<3, double> forceSum_w_;
    Math::Vector<3, double> momentSum_l_;  // about the mass centre
    Math::Vector<3, double> acceleration_l_;
    Math::Matrix<3, double> Rw_ = Math::Matrix<3, double>::identity();  // rows: body axes in world axes
    Math::Matrix<3, double> Tw_ = Math::Matrix<3, double>::identity();  // its transpose
    Math::Matrix<3, float> orientation_ = Math::Matrix<3, float>::identity();
    Math::Matrix<3, float> orientationT_ = Math::Matrix<3, float>::identity();
    // Kept last so that the members above keep their places.
    Math::Vector<3, double> lastForce_w_;   // forceSum_w_ as the last step integrated it
    Math::Vector<3, double> lastMoment_l_;  // momentSum_l_ as the last step integrated it
    // The last step's acceleration is kept in world axes and carried into
    // body axes only when it is read: the step itself has no use for it. init
    // turns the body, so it fixes the body-axes value first (in
    // acceleration_l_, accelerationInBody_ set) to keep what the getter gave.
    Math::Vector<3, double> acceleration_w_;
    bool accelerationInBody_ = true;
};

// Sums too short for a call through the shared library's symbol table.
inline void DynamicBody::addForce_w(const Math::Vector<3, double>& F) { forceSum_w_ += F; }
inline void DynamicBody::addForce_l(const Math::Vector<3, double>& F) { forceSum_w_ += toWorld(F); }
inline void DynamicBody::addMoment_l(const Math::Vector<3, double>& M) { momentSum_l_ += M; }

// Inline for the fuel burnt in every step, whose dI is a zero the caller's
// compiler sees.
inline void DynamicBody::changeMass__MassPos_l__MOI_l(double dm, const Math::Vector<3, double>& p,
                                                      const Math::Vector<3, double>& dI) {
    const double m1 = mass + dm;
    // A body whose mass vanishes keeps its mass centre: there is nothing to
    // average over.
    if (m1 != 0.0)
        massCenter_l = (massCenter_l * mass + p * dm) / m1;
    mass = m1;
    momentOfInertia_ += dI;
    // The fuel burnt in every step changes the mass alone; the inverse
    // moments and the turn order stay valid then.
    if (dI.x != 0.0 || dI.y != 0.0 || dI.z != 0.0)
        updateInertiaCache();
}

}  // namespace Karvex
