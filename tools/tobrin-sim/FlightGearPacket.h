// FlightGear's native flight-dynamics packet (FGNetFDM, version 24): what
// --native-fdm=socket,in reads to place an aircraft whose flight model runs
// elsewhere (FlightGear started with --fdm=external).
//
// On the wire it is 408 bytes, every field in network byte order: unsigned
// and signed 32-bit integers, IEEE floats (4 bytes) and doubles (8 bytes,
// swapped as one 64-bit word). The layout has no gaps (a padding word after
// the version aligns the doubles), and encode() writes it field by field at
// fixed offsets rather than copying a struct, so nothing depends on how this
// compiler lays structs out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TobrinSim {

struct Sample;
class LocalFrame;

struct FlightGearPacket {
    static constexpr std::uint32_t kVersion = 24;
    static constexpr std::size_t kSize = 408;
    static constexpr int kEngines = 4, kWheels = 3, kTanks = 4;

    // Position
    double longitude = 0.0, latitude = 0.0;      // geodetic, rad
    double altitude = 0.0;                       // m above sea level
    float agl = 0.0f;                            // m above the ground under it
    float phi = 0.0f, theta = 0.0f, psi = 0.0f;  // roll, pitch, true heading, rad
    float alpha = 0.0f, beta = 0.0f;             // angle of attack, sideslip, rad
    // Velocities
    float phidot = 0.0f, thetadot = 0.0f, psidot = 0.0f;  // rates of phi, theta, psi, rad/s
    float vcas = 0.0f;                                    // airspeed, kt
    float climbRate = 0.0f;                               // ft/s
    float vNorth = 0.0f, vEast = 0.0f, vDown = 0.0f;      // ft/s
    float vBodyU = 0.0f, vBodyV = 0.0f, vBodyW = 0.0f;    // through the air, body x fwd, y right, z down, ft/s
    // Accelerations: specific force at the pilot (what an accelerometer reads), body axes, ft/s^2
    float accelX = 0.0f, accelY = 0.0f, accelZ = 0.0f;
    float stallWarning = 0.0f;  // 0..1
    // The slip-skid ball's reading, as FlightGear's instrument works it out
    // and its own flight models send it (slipSkidBall); not an angle despite
    // the field's name, and not the sideslip.
    float slipDeg = 0.0f;
    // Engines
    std::uint32_t numEngines = 0;
    std::uint32_t engState[kEngines] = {};  // 0 off, 1 cranking, 2 running
    float rpm[kEngines] = {};
    float fuelFlow[kEngines] = {}, fuelPx[kEngines] = {}, egt[kEngines] = {}, cht[kEngines] = {};
    float mpOsi[kEngines] = {}, tit[kEngines] = {}, oilTemp[kEngines] = {}, oilPx[kEngines] = {};
    // Consumables
    std::uint32_t numTanks = 0;
    float fuelQuantity[kTanks] = {};  // US gal
    // Gear
    std::uint32_t numWheels = 0;
    std::uint32_t wow[kWheels] = {};      // weight on wheels, 0 or 1
    float gearPos[kWheels] = {};          // 0 up .. 1 down
    float gearSteer[kWheels] = {};        // -1..1, + to the right
    float gearCompression[kWheels] = {};  // 0 extended .. 1 bottomed
    // Environment
    std::uint32_t curTime = 0;  // Unix time, s
    std::int32_t warp = 0;      // s added to it
    float visibility = 0.0f;    // m
    // Control surface positions, -1..1
    float elevator = 0.0f, elevatorTrimTab = 0.0f, leftFlap = 0.0f, rightFlap = 0.0f;
    float leftAileron = 0.0f, rightAileron = 0.0f, rudder = 0.0f, noseWheel = 0.0f;
    float speedbrake = 0.0f, spoilers = 0.0f;

    // The packet on the wire.
    void encode(unsigned char out[kSize]) const;
};

// The slip-skid ball's reading from the specific force at the pilot, body
// axes (y right, z down), ft/s^2: ten times the lateral part over the
// vertical one, the vertical taken as at least 1 ft/s^2 (weightless, the
// ball would have no say). It is + with the specific force to the right,
// when the ball lies left of centre; 1 for a lateral tenth of the vertical.
// A receiving FlightGear shows it as it comes; the sender's instrument
// first lags it by a second (FlightGearStream does the same).
double slipSkidBall(double accelY, double accelZ);
// The same from a frame's load factor.
double slipSkidBall(const Sample& s);

// The aircraft of one host frame as FlightGear sees it, placed by the frame.
// unixTime goes into curTime. slipDeg is the ball's reading of this frame
// alone; alpha and beta are 0 below 1 m/s through the air.
FlightGearPacket flightGearPacket(const Sample& s, const LocalFrame& frame, bool helicopter, std::uint32_t unixTime);

}  // namespace TobrinSim
