// Main rotor of a helicopter: one lumped blade element coupled with momentum
// theory, and a torque balance that integrates the rotor's angular speed.
//
// Each 0.1 s step the rotor reads the air (wind and density at the body) and
// the body's velocity and yaw rate, finds the thrust and the induced velocity
// through the disc that agree with each other by a bounded fixed-point
// iteration, and advances its speed from the shaft drive, the aerodynamic
// torque (lowered by ground effect near the ground) and friction or the brake.
//
// Assumptions: the shaft is the body y axis; the disc sees the body's velocity
// at the body origin; the momentum balance does not distinguish climb from
// descent. The rotor applies nothing to the body: its owner reads `thrust`,
// `omega` and `flowVelocity` and applies the thrust along the tilted disc
// itself. One rotor may stand for a tandem pair; `thrust` is then per rotor.
//
// Axes: body x forward, y up (the shaft), z right; world y up.
#pragma once

#include "Halvek/DynamicBody.h"
#include "Math/Vector.h"
#include "Tobrin/Export.h"
#include "Tobrin/Kernel.h"
#include "Halvek/Optimizable.h"
#include "Weather/IAtmosphere.h"

namespace Karvex {
namespace Tobrin {

// Configuration of a rotor; the helicopter's record derives from it.
struct TOBRIN_API AIRotorInit {
    int bladesNum = 6;              // number of blades
    double diam = 14.4;             // rotor diameter, m
    double rpm = 300.0;             // nominal speed, rev/min; a negative value turns the rotor the other way
    double rotorInertia = 8300.0;   // moment of inertia of the rotor about its shaft, kg m^2
    double engineInertia = 7715.0;  // inertia added to the rotor system per engaged engine, kg m^2
    double bladeChord = 0.53;       // blade chord c, m
    double thrustFactor = 0.55;     // scales the blade lift (thrust), not the blade drag
};

class TOBRIN_API AIRotor : public Optimizable {
    friend struct detail::Kernel;  // the step and snapshots (src/kernel/, src/State.cpp)

public:
    // --- inputs, written by the owner before each simulate
    double pitch;              // collective pitch of the blades, rad
    double shaftPower;         // power the engines deliver to the shaft, W
    int enginesEngaged;        // engines coupled to the shaft; each adds engineInertia
    bool brake;                // rotor brake applied (acts below 20 % of the nominal speed)
    bool destroyed;            // rotor destroyed: no speed, thrust or flow
    bool fixed;                // rotor held still: no speed, thrust or flow
    double heightAboveGround;  // height of the rotor over the ground, m (ground effect below 15 m)

    // --- links, not owned
    Weather::IAtmosphere* atmosphere;  // sAtmosphere at construction
    DynamicBody* body;                 // the body the rotor belongs to

    // --- results of the last step
    double thrust;        // rotor thrust T along the shaft, N (per rotor in tandem)
    double flowVelocity;  // induced velocity v_i through the disc, m/s, signed like the thrust

    // --- state
    double omega;  // rotor angular speed, rad/s, never negative

    // --- air seen by the disc in the last step
    double airSpeed;                  // magnitude of the air velocity relative to the body, m/s
    Math::Vector<3, double> wind_l;   // wind velocity, body axes, m/s (for reading only)
    double cosInflow;                 // cosine of the inflow angle
    double sinInflow;                 // component of the relative air along the shaft over airSpeed; -1 in still air
    double airDensity;                // rho, kg/m^3

    // --- parameters (from the record; the helicopter's init writes them directly)
    int bladesNum;         // number of blades
    double diam;           // rotor diameter, m
    double omegaNom;       // nominal angular speed, rad/s, >= 0
    short omegaSign;       // direction of rotation: -1 or +1
    double rotorInertia;   // rotor moment of inertia about the shaft, kg m^2
    double engineInertia;  // inertia per engaged engine, kg m^2
    double bladeChord;     // blade chord, m
    double thrustFactor;   // scale of the blade lift
    bool tandem;           // two identical rotors in tandem: doubles the rotor inertia and aerodynamic torque

    // --- result appended after the original layout, so no member above moves
    // Aerodynamic torque about the shaft in the last step, N m, ground effect
    // included, both rotors of a tandem: what the drive must supply (besides
    // 300 N m of friction) to hold the speed; + resists the rotation. 0 while
    // the rotor is destroyed or held.
    double torque;

    explicit AIRotor(DynamicBody* body);
    AIRotor(DynamicBody* body, const AIRotorInit& init);
    AIRotor(const AIRotor&) = default;
    AIRotor(AIRotor&&) = default;
    AIRotor& operator=(const AIRotor&) = default;
    AIRotor& operator=(AIRotor&&) = default;
    ~AIRotor() override;

    // Takes the parameters of the record; state, inputs, results and tandem stay.
    void init(const AIRotorInit& init);
    void setTandem(bool on) { tandem = on; }

    // Thrust along the shaft, N, + upward along body y (per rotor in tandem);
    // negative at a negative blade angle.
    double getThrust() const { return thrust; }
    // Induced velocity through the disc, m/s, the sign of the thrust (+ air driven downward).
    double getFlowVelocity() const { return flowVelocity; }
    double getOmega() const { return omega; }            // rad/s, >= 0, whichever way the rotor turns
    double getTorque() const { return torque; }          // N m, see torque
    double getPitch() const { return pitch; }            // collective blade pitch, rad, + raises the thrust
    double getShaftPower() const { return shaftPower; }  // W the engines deliver to the shaft, >= 0
    bool getBrake() const { return brake; }              // the rotor brake is applied
    // A rotor without a nominal speed (rpm 0 in its record) never turns and reports 0, not 0/0.
    double getRelativeRPM() const { return omegaNom > 0.0 ? omega / omegaNom : 0.0; }
    // +1: the rotor turns right-handed about body y (anticlockwise seen from
    // above), and its torque turns the fuselage the other way, nose to the
    // right; -1 the mirror image (a record with a negative rpm).
    short getOmegaSign() const { return omegaSign; }
    int getBladesNum() const { return bladesNum; }
    double getDiam() const { return diam; }

private:
    void doSimulate() override;

    // Where the induced-velocity root search last found its bracket: only
    // where the next search starts looking, never what it finds.
    int bracketHint_ = 0;
};

}  // namespace Tobrin
}  // namespace Karvex
