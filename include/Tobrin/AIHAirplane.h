// Aerodynamics of a helicopter's airframe, the rotors apart.
//
// Three contributions, each in the local air: a tail surface pair (horizontal
// stabiliser, set 4 degrees nose-up, and vertical fin) at the tail point; a
// weaker pair of the same kind ahead of the mass centre (half the stabiliser,
// no setting angle, the full fin), standing for the fuselage nose; and the
// drag of the whole airframe, blended between its along-axis and cross-flow
// coefficients by the total flow angle. Surface coefficients are a factor on
// the sine of the flow angle, clamped to +-1.5 (a crude stall).
//
// Recomputed every 0.04 s (an Optimizable driven by its owner with the
// owner's step). Between recomputations the owner hands the last force and
// moment to the body in every one of its steps with applyForce(): the force
// at the mass centre, the moment already taken about the mass centre of the
// recomputation. The wind at the body's position, in body axes, is left in
// wind_l for the owner's rotor.
//
// Body axes: x forward, y up, z right; world axes: y up. Members are public:
// the helicopter writes the surface and the tail flag and reads the results.
#pragma once

#include "Halvek/DynamicBody.h"
#include "Math/Vector.h"
#include "Tobrin/Export.h"
#include "Halvek/Optimizable.h"
#include "Weather/IAtmosphere.h"

namespace Karvex {
namespace Tobrin {

struct TOBRIN_API AIHAirplaneInit {
    double dragCoef0 = 0.76;                            // drag coefficient, airflow along body x, 1
    double dragCoef90 = 5.9;                            // drag coefficient, airflow across body x, 1
    double dragArea = 3.7;                              // reference area of the drag, m^2
    Math::Vector<3, double> tailPos_l{-5.0, 0.0, 0.0};  // tail surfaces' point, body axes, m
    double hStabLiftFactor = 4.58;                      // stabiliser: factor on sin(angle of attack), 1
    double vStabSideFactor = 4.58;                      // fin: factor on sin(sideslip), 1
    double hStabArea = 2.94;                            // stabiliser area, m^2
    double vStabArea = 1.45;                            // fin area, m^2
};

class TOBRIN_API AIHAirplane : public Optimizable {
public:
    // --- links
    Weather::IAtmosphere* atmosphere;  // copied from sAtmosphere at construction; must outlive this object
    DynamicBody* body;                 // the helicopter's body; not owned, never null

    // --- results of the last recomputation (zero before the first)
    Math::Vector<3, double> force_l;   // resultant airframe force, body axes, N, acting at the mass centre
    Math::Vector<3, double> moment_l;  // resultant moment about the mass centre, body axes, N m
    Math::Vector<3, double> wind_l;    // wind at the body's position, body axes, m/s

    // --- parameters (as in AIHAirplaneInit)
    double dragCoef0;                   // 1
    double dragCoef90;                  // 1
    double dragArea;                    // m^2
    Math::Vector<3, double> tailPos_l;  // tail surfaces' point, body axes, m
    double hStabLiftFactor;             // 1
    double vStabSideFactor;             // 1
    double hStabArea;                   // m^2
    double vStabArea;                   // m^2
    // Fore surfaces' point, body axes, m: half the tail arm ahead of the mass
    // centre, at the tail's height. Set at construction and in init only.
    Math::Vector<3, double> forePos_l;

    // --- inputs from the owner
    Math::Vector<3, double> surfacePoint_w;   // a point on the ground surface, world axes, m
    Math::Vector<3, double> surfaceNormal_w;  // unit ground normal, world axes; n.y 0 or not finite: level ground
    bool tailBroken;                          // tail lost: the tail surfaces give no force

    explicit AIHAirplane(DynamicBody* body);
    AIHAirplane(DynamicBody* body, const AIHAirplaneInit& p);
    AIHAirplane(const AIHAirplane&) = default;
    AIHAirplane(AIHAirplane&&) = default;
    AIHAirplane& operator=(const AIHAirplane&) = default;
    AIHAirplane& operator=(AIHAirplane&&) = default;
    ~AIHAirplane() override;

    // Takes the parameters and places the fore point from the body's present
    // mass centre; results, wind, surface, tail flag and scheduler stay.
    void init(const AIHAirplaneInit& p);

    // Results of the last recomputation (every 0.04 s; the owner applies them
    // in every step between): force at the mass centre, body axes, N; moment
    // about the mass centre, body axes, N m (+x rolls right side down, +y
    // turns the nose left, +z raises the nose); wind, body axes, m/s.
    Math::Vector<3, double> getForce_l() const { return force_l; }
    Math::Vector<3, double> getMoment_l() const { return moment_l; }
    Math::Vector<3, double> getWind_l() const { return wind_l; }
    Math::Vector<3, double> getTailPos_l() const { return tailPos_l; }

    // Hands the last force (at the mass centre) and moment to the body.
    void applyForce() {
        body->addForce_l(force_l);
        body->addMoment_l(moment_l);
    }

private:
    // One recomputation of force_l, moment_l and wind_l.
    void doSimulate() override;
};

}  // namespace Tobrin
}  // namespace Karvex
