// One turboshaft engine of a helicopter, at the level a computer-controlled
// aircraft needs.
//
// The gas-generator speed (relative RPM, 1 = nominal) follows a governed
// target with a lag that is long at low speed and short near full speed;
// acceleration is limited, deceleration is not. The shaft power follows from
// that speed through the inverse of the engine's speed-over-power curve, times
// the power available, which depends on altitude (a quadratic in km, continued
// by its tangent above 6 km) and on the air temperature (linear between four
// tables at 243, 258, 288 and 318 K). Fuel flow comes from a specific-
// consumption curve over the delivered power with a small temperature factor.
//
// Three modes, commanded by the owner: 0 stopped (spools down), 2 starting
// (spools up slowly to at most 0.75, delivers power above 0.2), 1 running
// (governed). A failed engine is held in mode 0.
//
// The engine applies no force: its owner sums the engines' power into the
// rotor's shaft power, feeds the rotor's speed deficit back as rotorDroop and
// burns fuelFlow. The only body quantity read is the world height (y up).
// Steps at 0.1 s through its own scheduler, whatever the owner's step is.
#pragma once

#include <cstdint>

#include "Halvek/DynamicBody.h"
#include "Tobrin/Export.h"
#include "Halvek/Optimizable.h"
#include "Weather/IAtmosphere.h"

namespace Karvex {
namespace Tobrin {

struct TOBRIN_API AITurboshaftInit {
    // Power values, kW; [1] caps the power available, [0] and [2] are carried only.
    double powerLimit[3] = {1670.0, 1670.0, 1670.0};
    // Power available P(h) = a*h^2 + b*h + c, kW, over the altitude h in km;
    // row j holds (a, b, c) for an air temperature of 243, 258, 288, 318 K.
    double powerTable[4][3] = {
        {0.0, -325.4, 2628.9}, {0.0, -325.4, 2628.9}, {0.0, -325.4, 2628.9}, {0.0, -325.4, 2628.9}};
    // Specific fuel consumption sfc(P) = f0*P^2 + f1*P + f2, kg/kWh, P delivered power in kW.
    double fuelCoef[3] = {2.045e-7, -0.0006328, 0.803};
    // Relative gas-generator speed over relative power: n(p) = r0*p^2 + r1*p + r2.
    double rpmCoef[3] = {-0.08639, 0.24277, 0.84175};
    // The relative power is never less than the relative speed divided by this (> 0).
    double rpmPowerDivisor = 9.1384;
};

class TOBRIN_API AITurboshaft : public Optimizable {
public:
    // --- inputs, written by the owner before each simulate
    double throttle;     // power-lever position, 0..1
    double rotorDroop;   // 1 - rotor speed / nominal rotor speed: the governor's error, + when the rotor is slow
    std::int32_t mode;   // 0 stopped, 1 running (governed), 2 starting; any other value runs
    bool failed;         // engine failed: forces mode 0 in every step

    // --- links, not owned
    Weather::IAtmosphere* atmosphere;  // copied from sAtmosphere at construction
    DynamicBody* body;                 // the aircraft's body; only its world height is read

    // --- results of the last step, and the integrated state
    double power;        // delivered shaft power, W (>= 0)
    double relativeRPM;  // gas-generator speed, 1 = nominal, >= 0
    double fuelFlow;     // kg/s (>= 0 for a consumption curve that stays positive, as the default)
    bool running;        // the engine delivered power in the last step (running or started past 0.2)

    // --- parameters, from the record
    double powerLimit[3];        // W; [1] caps the power available
    double powerTable[4][3];     // (a, b, c) of the power curve in kW over km, per temperature breakpoint
    double fuelCoef[3];          // sfc coefficients, kg/kWh over kW
    double rpmCoef[3];           // n(p) coefficients; r0 never 0
    double rpmPowerDivisor;      // >= 0.001

    // --- power curve for the last interpolation temperature (a cache)
    double tableTemperature;  // K, temperature powerCoef was worked out for
    double powerCoef[3];      // (a, b, c) of the power curve at tableTemperature, kW over km
    double powerSlope;        // dP/dh of that curve at 6 km, kW per km

    explicit AITurboshaft(DynamicBody* body);
    AITurboshaft(DynamicBody* body, const AITurboshaftInit& init);
    // Member-wise: a copy shares the source's body and atmosphere.
    AITurboshaft(const AITurboshaft&) = default;
    AITurboshaft(AITurboshaft&&) = default;
    AITurboshaft& operator=(const AITurboshaft&) = default;
    AITurboshaft& operator=(AITurboshaft&&) = default;
    ~AITurboshaft() override;

    // Takes the parameters and resets the power-curve cache; inputs, state and
    // results are left as they are.
    void init(const AITurboshaftInit& init);

    double getPower() const { return power; }              // delivered shaft power, W, >= 0
    double getFuelFlow() const { return fuelFlow; }        // kg/s, >= 0 for the default curve
    double getRelativeRPM() const { return relativeRPM; }  // gas-generator speed, 1 nominal, >= 0
    std::int32_t getMode() const { return mode; }          // 0 stopped, 1 running (governed), 2 starting
    bool getFailed() const { return failed; }              // failed: held stopped whatever the mode says
    bool getRunning() const { return running; }            // delivered power in the last step
    double getThrottle() const { return throttle; }        // power lever as last written by the owner, 0..1
    // The model has no gas temperature; this is the air temperature, K, that
    // the power curve was last interpolated for (the air at the world origin).
    double getTableTemperature() const { return tableTemperature; }

protected:
    // One engine step of `step` seconds (0.1 s).
    void doSimulate() override;

private:
    // Power curve for air temperature T: linear between the tables, held at the
    // coldest one below 243 K, extrapolated from the 288-318 K segment above.
    void interpolatePowerCurve(double T);
};

}  // namespace Tobrin
}  // namespace Karvex
