#include "Autopilot.h"

#include <algorithm>
#include <cmath>

#include "Halvek/Elementary.h"

namespace TobrinSim {

namespace {

constexpr double kGravity = 9.81;
constexpr double kSeaLevelDensity = 1.225;  // kg/m^3

double clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

// Integrates e*dt into i, but keeps i within [lo, hi] so that a loop that
// cannot follow (a lever at its stop, a wheel on the ground) does not wind up.
void integrate(double& i, double e, double dt, double lo, double hi) { i = clamp(i + e * dt, lo, hi); }

}  // namespace

FlightState FlightState::of(const Karvex::Tobrin::AIAerodyneFM& a, const Ground& g, double restingHeight) {
    FlightState s;
    s.position = a.getPosition();
    s.velocity = a.getVelocity_w();
    s.yaw = a.getYaw();
    s.pitch = a.getPitch();
    s.roll = a.getRoll();
    s.rate_l = a.getRotateSpeed_l();
    s.velocity_l = a.getVelocity_l();
    s.height = s.position.y - g.surfaceAt(s.position).height - restingHeight;
    s.onGround = a.getStrutCompression(1) > 0.02 || a.getStrutCompression(2) > 0.02;
    s.mass = a.getDynamicBody()->mass;
    return s;
}

void Autopilot::reset() {
    collectiveI_ = accelFwdI_ = accelLatI_ = pitchI_ = rollI_ = yawI_ = 0.0;
    pitchCmd_ = rollCmd_ = 0.0;
}

Controls Autopilot::update(const FlightState& s, const Guidance& g, double dt) {
    const Gains& k = gains_;
    const bool airborne = !s.onGround;
    Controls c;

    // Height -> climb rate -> collective.
    if (g.vertical == Guidance::Vertical::Collective) {
        c.throttle = g.collective;
        // Bumpless hand-over to the climb loops: the integrator takes up the lever.
        collectiveI_ = g.collective - k.collectiveTrim;
    } else {
        double climb = g.climbRate;
        if (g.vertical == Guidance::Vertical::Height)
            climb = clamp(k.climbFromHeight * (g.height - s.height), -g.maxDescent, g.maxClimb);
        const double e = climb - s.velocity.y;
        // On the wheels the ground stops a descent; only a wish to climb may wind the lever up.
        if (airborne || e > 0.0) integrate(collectiveI_, k.collectiveIntegral * e, dt, -0.35, 0.6);
        c.throttle = clamp(k.collectiveTrim + collectiveI_ + k.collectivePerClimb * e, 0.0, 1.0);
    }

    // Position -> velocity -> acceleration, worked in the heading's axes
    // (forward, right), where the trim the integrators find belongs.
    const Vec fwd = headingVector(s.yaw), right = rightOfHeading(s.yaw);
    double accFwd = 0.0, accLat = 0.0;
    if (g.horizontal != Guidance::Horizontal::Level) {
        Vec v = g.velocity;
        if (g.horizontal == Guidance::Horizontal::Position) {
            Vec d = g.position - s.position;
            d.y = 0.0;
            Vec rel = d * k.speedFromPosition;
            const double n = std::sqrt(rel.x * rel.x + rel.z * rel.z);
            if (n > g.maxSpeed) rel = rel * (g.maxSpeed / n);
            v = g.referenceVelocity + rel;
        }
        const Vec e = v - s.velocity;
        const double eFwd = e.x * fwd.x + e.z * fwd.z, eLat = e.x * right.x + e.z * right.z;
        Vec ff = g.acceleration;
        if (g.horizontal == Guidance::Horizontal::Position) ff = Vec();
        // The integrators learn the trim (drag, the disc's lean) in steady
        // flight only, close to the velocity asked for: while the mission
        // manoeuvres, the lag behind its command is no trim and would be
        // unlearnt only slowly.
        const bool steady = ff.x == 0.0 && ff.z == 0.0 && std::sqrt(e.x * e.x + e.z * e.z) < 1.0;
        if (airborne && steady) {
            integrate(accelFwdI_, k.accelIntegral * eFwd, dt, -k.maxAccelTrim, k.maxAccelTrim);
            integrate(accelLatI_, k.accelIntegral * eLat, dt, -k.maxAccelTrim, k.maxAccelTrim);
        }
        accFwd = k.accelFromSpeed * eFwd + accelFwdI_ + (ff.x * fwd.x + ff.z * fwd.z);
        accLat = k.accelFromSpeed * eLat + accelLatI_ + (ff.x * right.x + ff.z * right.z);
        if (k.dragArea > 0.0 && s.mass > 0.0) {
            // Sea-level air: the scenarios fly low.
            const double speed = std::sqrt(s.velocity.x * s.velocity.x + s.velocity.z * s.velocity.z);
            const double perSpeed = 0.5 * kSeaLevelDensity * k.dragArea * speed / s.mass;
            accFwd += perSpeed * (s.velocity.x * fwd.x + s.velocity.z * fwd.z);
            accLat += perSpeed * (s.velocity.x * right.x + s.velocity.z * right.z);
        }
        const double n = std::sqrt(accFwd * accFwd + accLat * accLat);
        if (n > g.maxAccel) {
            accFwd *= g.maxAccel / n;
            accLat *= g.maxAccel / n;
        }
    }
    pitchCmd_ = clamp(k.pitchTrim - Karvex::Portable::atan(accFwd / kGravity), k.minPitch, k.maxPitch);
    rollCmd_ = clamp(Karvex::Portable::atan(accLat / kGravity), -k.maxRoll, k.maxRoll);

    // Attitude -> stick. Body rate z is the pitch rate, x the roll rate.
    const double ePitch = pitchCmd_ - s.pitch, eRoll = rollCmd_ - s.roll;
    if (airborne) {
        integrate(pitchI_, k.stickPitchIntegral * ePitch, dt, -0.6, 0.6);
        integrate(rollI_, k.stickRollIntegral * eRoll, dt, -0.6, 0.6);
    }
    c.stickX = clamp(k.stickXPerForwardSpeed * s.velocity_l.x + k.stickPerPitch * ePitch -
                         k.stickPerPitchRate * s.rate_l.z + pitchI_,
                     -1.0, 1.0);
    c.stickZ =
        clamp(k.stickZPerSideSpeed * s.velocity_l.z + k.stickPerRoll * eRoll - k.stickPerRollRate * s.rate_l.x + rollI_,
              -1.0, 1.0);

    // Heading -> yaw rate -> pedals; a positive pedal lowers the yaw rate.
    if (g.heading == Guidance::Heading::Hold) {
        const double rate =
            clamp(k.yawRateFromHeading * headingError(g.yaw, s.yaw), -k.maxYawRate, k.maxYawRate) + g.yawRate;
        const double e = rate - s.rate_l.y;
        if (airborne) integrate(yawI_, k.pedalIntegral * e, dt, -0.6, 0.6);
        c.rudder = clamp(-(k.pedalPerYawRate * e + yawI_), -1.0, 1.0);
    }
    return c;
}

void apply(Karvex::Tobrin::AIAerodyneFM& a, const Controls& c) {
    a.setStickX(c.stickX);
    a.setStickZ(c.stickZ);
    a.setRudder(c.rudder);
    a.setThrottle(c.throttle);
}

}  // namespace TobrinSim
