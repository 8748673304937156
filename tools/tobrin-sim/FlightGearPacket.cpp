#include "FlightGearPacket.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Geodetic.h"
#include "Telemetry.h"

namespace TobrinSim {

namespace {

constexpr double kFoot = 0.3048;               // m
constexpr double kKnot = 1852.0 / 3600.0;      // m/s
constexpr double kG = 9.81;                    // m/s^2, as the library's gravity
constexpr double kUsGallon = 3.785411784;      // L
constexpr double kFuelDensity = 0.8;           // kg/L, kerosene
constexpr double kRunningRelativeSpeed = 0.5;  // gas generator above this: running, not cranking
constexpr double kMinAirspeed = 1.0;           // m/s; slower, alpha and beta are sent as 0

// Big-endian writers: the wire is network byte order whatever this machine is.
void putU32(unsigned char*& p, std::uint32_t v) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
    p += 4;
}
void putI32(unsigned char*& p, std::int32_t v) { putU32(p, std::uint32_t(v)); }
void putFloat(unsigned char*& p, float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    putU32(p, u);
}
void putDouble(unsigned char*& p, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    putU32(p, std::uint32_t(u >> 32));
    putU32(p, std::uint32_t(u));
}
template <int N>
void putFloats(unsigned char*& p, const float (&v)[N]) {
    for (float f : v)
        putFloat(p, f);
}
template <int N>
void putU32s(unsigned char*& p, const std::uint32_t (&v)[N]) {
    for (std::uint32_t u : v)
        putU32(p, u);
}

}  // namespace

void FlightGearPacket::encode(unsigned char out[kSize]) const {
    unsigned char* p = out;
    putU32(p, kVersion);
    putU32(p, 0);  // padding
    putDouble(p, longitude);
    putDouble(p, latitude);
    putDouble(p, altitude);
    for (float f : {agl,    phi,   theta, psi,    alpha,  beta,   phidot, thetadot, psidot, vcas,         climbRate,
                    vNorth, vEast, vDown, vBodyU, vBodyV, vBodyW, accelX, accelY,   accelZ, stallWarning, slipDeg})
        putFloat(p, f);
    putU32(p, numEngines);
    putU32s(p, engState);
    putFloats(p, rpm);
    putFloats(p, fuelFlow);
    putFloats(p, fuelPx);
    putFloats(p, egt);
    putFloats(p, cht);
    putFloats(p, mpOsi);
    putFloats(p, tit);
    putFloats(p, oilTemp);
    putFloats(p, oilPx);
    putU32(p, numTanks);
    putFloats(p, fuelQuantity);
    putU32(p, numWheels);
    putU32s(p, wow);
    putFloats(p, gearPos);
    putFloats(p, gearSteer);
    putFloats(p, gearCompression);
    putU32(p, curTime);
    putI32(p, warp);
    putFloat(p, visibility);
    for (float f : {elevator, elevatorTrimTab, leftFlap, rightFlap, leftAileron, rightAileron, rudder, noseWheel,
                    speedbrake, spoilers})
        putFloat(p, f);
}

double slipSkidBall(double accelY, double accelZ) {
    const double vertical = std::max(-accelZ, 1.0);
    return 10.0 * accelY / vertical;
}

double slipSkidBall(const Sample& s) { return slipSkidBall(s.nz * kG / kFoot, -s.ny * kG / kFoot); }

FlightGearPacket flightGearPacket(const Sample& s, const LocalFrame& frame, bool helicopter, std::uint32_t unixTime) {
    FlightGearPacket k;
    const Geodetic g = frame.toGeodetic(s.x, s.y, s.z);
    k.longitude = g.longitude;
    k.latitude = g.latitude;
    k.altitude = g.altitude;
    k.agl = float(s.y - s.groundY);

    // FlightGear's body axes are x forward, y right, z down (ours: x forward, y up, z right).
    double phi, theta, psi;
    frame.attitude(s.axes, &phi, &theta, &psi);
    k.phi = float(phi);
    k.theta = float(theta);
    k.psi = float(psi);

    // Body rates p (roll right), q (nose up), r (nose right), and from them
    // the rates of the Euler angles, which is what these three fields carry.
    const double pr = s.rate_l[0], qr = s.rate_l[2], rr = -s.rate_l[1];
    const double cphi = std::cos(phi), sphi = std::sin(phi);
    const double cth = std::max(std::cos(theta), 1e-6);
    const double turn = qr * sphi + rr * cphi;
    k.phidot = float(pr + std::tan(theta) * turn);
    k.thetadot = float(qr * cphi - rr * sphi);
    k.psidot = float(turn / cth);

    // The scenarios fly in still air, so ground and air velocity are one.
    const double u = s.velocity_l[0], v = s.velocity_l[2], w = -s.velocity_l[1];
    const double speed = std::sqrt(u * u + v * v + w * w);
    // Standing or creeping, the direction of the air is noise: a parked
    // aircraft settling backwards by a millimetre a second would read 180 deg.
    if (speed >= kMinAirspeed) {
        k.alpha = float(std::atan2(w, u));
        k.beta = float(std::asin(std::clamp(v / speed, -1.0, 1.0)));
    }
    k.vcas = float(speed / kKnot);
    k.climbRate = float(s.vy / kFoot);
    double ned[3];
    frame.toNed(s.vx, s.vy, s.vz, ned);
    k.vNorth = float(ned[0] / kFoot);
    k.vEast = float(ned[1] / kFoot);
    k.vDown = float(ned[2] / kFoot);
    k.vBodyU = float(u / kFoot);
    k.vBodyV = float(v / kFoot);
    k.vBodyW = float(w / kFoot);

    // Load factor (0, 1, 0) standing still is the specific force (0, 0, -g)
    // in FlightGear's axes.
    k.accelX = float(s.nx * kG / kFoot);
    k.accelY = float(s.nz * kG / kFoot);
    k.accelZ = float(-s.ny * kG / kFoot);
    k.slipDeg = float(slipSkidBall(s));

    if (helicopter) {
        // The model knows its engines' speeds relative to nominal only: rpm
        // carries the gas-generator speed in percent, as turboshaft gauges show it.
        k.numEngines = 2;
        const double n[2] = {s.engine1Rpm, s.engine2Rpm};
        for (int i = 0; i < 2; ++i) {
            k.rpm[i] = float(n[i]);
            k.engState[i] = n[i] > 100.0 * kRunningRelativeSpeed ? 2u : (n[i] > 0.0 ? 1u : 0u);
        }
    }
    k.numTanks = 1;
    k.fuelQuantity[0] = float(s.fuel / (kFuelDensity * kUsGallon));

    k.numWheels = 3;  // 0 nose, 1 left main, 2 right main: the same order as ours
    const double strut[3] = {s.strutSupport, s.strutLeft, s.strutRight};
    for (int i = 0; i < 3; ++i) {
        k.wow[i] = strut[i] > 0.0 ? 1u : 0u;
        k.gearPos[i] = 1.0f;  // fixed gear
        k.gearCompression[i] = float(strut[i]);
    }
    k.gearSteer[0] = float(-s.noseWheel);  // ours + to the left

    k.curTime = unixTime;
    k.visibility = 20000.0f;

    // Surface positions, FlightGear's senses: elevator + nose down, aileron
    // + roll right (the right one moves the other way), rudder + nose right.
    k.elevator = float(-s.stickX);
    k.leftAileron = float(s.stickZ);
    k.rightAileron = float(-s.stickZ);
    k.rudder = float(s.pedals);
    k.noseWheel = float(-s.noseWheel);
    return k;
}

}  // namespace TobrinSim
