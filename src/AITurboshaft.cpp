#include "Tobrin/AITurboshaft.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "Halvek/Atmosphere.h"
#include "Halvek/Elementary.h"
#include "Weather/StandardAtmosphere.h"

namespace Karvex {
namespace Tobrin {

namespace {
constexpr double kEngineStep = 0.1;                                  // s
constexpr double kTableTemperature[4] = {243.0, 258.0, 288.0, 318.0};  // K, rows of the power table
constexpr double kTangentHeight = 6.0;     // km above which the power curve goes on as its tangent
constexpr double kSpoolRate = 0.02;        // relative speed per second while starting or stopping
constexpr double kStartSpeedMax = 0.75;    // a starting engine spools up no further
constexpr double kStartPowerSpeed = 0.2;   // a starting engine delivers power above this speed
constexpr double kMaxAcceleration = 0.07;  // relative speed per second, governed
constexpr double kGovernorGain = 16.0;     // demand per unit of rotor droop
constexpr double kMinDemand = 0.2;         // a running engine never targets less than n(0.2)
constexpr double kCacheBand = 1.0;         // K the temperature may move before the curve is redone
}  // namespace

AITurboshaft::AITurboshaft(DynamicBody* b) : AITurboshaft(b, AITurboshaftInit()) {}

AITurboshaft::AITurboshaft(DynamicBody* b, const AITurboshaftInit& p)
    : Optimizable(kEngineStep),
      throttle(0.0),
      rotorDroop(0.0),
      mode(0),
      failed(false),
      atmosphere(currentAtmosphere()),
      body(b),
      power(0.0),
      relativeRPM(0.0),
      fuelFlow(0.0),
      running(false),
      powerLimit(),
      powerTable(),
      fuelCoef(),
      rpmCoef(),
      rpmPowerDivisor(1.0),
      tableTemperature(kTableTemperature[0]),
      powerCoef(),
      powerSlope(0.0) {
    init(p);
}

AITurboshaft::~AITurboshaft() = default;

void AITurboshaft::init(const AITurboshaftInit& p) {
    for (int k = 0; k < 3; ++k) powerLimit[k] = p.powerLimit[k] * 1000.0;
    // Guards the two divisions of the step.
    rpmPowerDivisor = std::max(0.001, p.rpmPowerDivisor);
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 3; ++k) powerTable[j][k] = p.powerTable[j][k];
    for (int k = 0; k < 3; ++k) {
        fuelCoef[k] = p.fuelCoef[k];
        rpmCoef[k] = p.rpmCoef[k];
    }
    tableTemperature = kTableTemperature[0];
    for (int k = 0; k < 3; ++k) powerCoef[k] = powerTable[0][k];
    powerSlope = 2.0 * powerCoef[0] * kTangentHeight + powerCoef[1];
    if (rpmCoef[0] == 0.0) rpmCoef[0] = -0.001;
}

void AITurboshaft::interpolatePowerCurve(double T) {
    tableTemperature = T;
    int i = 0;
    while (i < 3 && !(kTableTemperature[i] > T)) ++i;
    if (i == 0) {
        for (int k = 0; k < 3; ++k) powerCoef[k] = powerTable[0][k];
    } else {
        const double t0 = kTableTemperature[i - 1];
        const double t1 = kTableTemperature[i];
        for (int k = 0; k < 3; ++k) {
            const double lo = powerTable[i - 1][k];
            powerCoef[k] = lo + (powerTable[i][k] - lo) * (T - t0) / (t1 - t0);
        }
    }
    powerSlope = 2.0 * powerCoef[0] * kTangentHeight + powerCoef[1];
}

void AITurboshaft::doSimulate() {
    const double dt = step;
    double n = relativeRPM;

    if (failed) mode = 0;

    // Gas-generator speed by mode.
    if (mode == 2) {
        n = std::min(n + kSpoolRate * dt, kStartSpeedMax);
        running = n > kStartPowerSpeed;
    } else if (mode == 0) {
        running = false;
        n = std::max(0.0, n - kSpoolRate * dt);
    } else {
        // Governor: the lever sets a demand, a slow rotor adds to it.
        const double lever = std::max(0.0, std::min(1.0, 1.3 * throttle * throttle * throttle));
        const double f = std::max(kMinDemand, std::min(1.0, kGovernorGain * rotorDroop + lever));
        const double target = rpmCoef[0] * f * f + rpmCoef[1] * f + rpmCoef[2];
        // Spool lag: slow at low speed, about 0.65 s near full speed.
        const double x = n / 0.7;
        const double tau = 2.875 * Portable::exp(-x * x) + 0.65;
        n += dt * std::min(kMaxAcceleration, (target - n) / tau);
        running = true;
    }
    relativeRPM = n;

    if (!running) {
        power = 0.0;
        fuelFlow = 0.0;
        return;
    }

    // The table is indexed by the temperature of the day, taken at the world
    // origin; the altitude curve carries the lapse with height.
    // The built-in atmosphere's temperature comes without the pressure that
    // its getAirTemperature works out alongside (the same sum as there); any
    // other atmosphere, a host's class derived from it too, is asked.
    double T = 0.0;
    const Weather::IAtmosphere& air = *atmosphere;
    if (typeid(air) == typeid(Weather::StandardAtmosphere)) {
        T = Weather::StandardAtmosphere::standardTemperature(0.0) +
            static_cast<const Weather::StandardAtmosphere&>(air).getTemperatureOffset();
    } else {
        double pressure = 0.0;
        air.getAirTemperature(Math::Vector<3, double>(), &pressure, &T);
    }
    if (std::fabs(T - tableTemperature) > kCacheBand) interpolatePowerCurve(T);

    // Power available at this height, kW. An engine without a body runs at sea level.
    const double h = body ? body->position_w.y / 1000.0 : 0.0;
    const double a = powerCoef[0];
    const double b = powerCoef[1];
    const double c = powerCoef[2];
    double P;
    if (h > kTangentHeight)
        P = powerSlope * h + 36.0 * a + 6.0 * b + c - 6.0 * powerSlope;
    else
        P = a * h * h + b * h + c;
    // Above its ceiling the curve goes negative; an engine there delivers
    // nothing rather than taking power (and fuel) back.
    const double available = std::max(0.0, std::min(1000.0 * P, powerLimit[1]));

    // Relative power from the speed: the root of n(p) = n, at least n / divisor.
    // Beyond the top of the speed curve there is no root and the floor holds.
    const double r0 = rpmCoef[0];
    const double r1 = rpmCoef[1];
    const double r2 = rpmCoef[2];
    const double pMin = n / rpmPowerDivisor;
    double relativePower = pMin;
    const double disc = r1 * r1 - 4.0 * r0 * (r2 - n);
    if (disc >= 0.0) {
        const double p = (std::sqrt(disc) - r1) / (2.0 * r0);
        if (p > pMin) relativePower = p;
    }
    power = relativePower * available;

    // Fuel from the specific consumption (kg/kWh) at the delivered power.
    const double kW = power / 1000.0;
    const double sfc = fuelCoef[0] * kW * kW + fuelCoef[1] * kW + fuelCoef[2];
    fuelFlow = sfc * (1.0 + 0.001 * (T - 273.15)) * kW / 3600.0;
}

}  // namespace Tobrin
}  // namespace Karvex
