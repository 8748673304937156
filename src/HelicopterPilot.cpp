#include "Tobrin/HelicopterPilot.h"

#include <cmath>
#include <stdexcept>

#include "Halvek/Elementary.h"
#include "Tobrin/AIHelicopterFM.h"

namespace Karvex {
namespace Tobrin {

using Vec = Math::Vector<3, double>;

namespace {

constexpr double kG = 9.81;
constexpr double kPi = 3.141592653589793;
constexpr double kDeg = 0.017453292519943295;

// The helicopter model's control laws, the same for every record: the disc
// tilts 0.3 rad per unit of stick X (aft) and 0.2617 per unit of stick Z,
// sits 0.07 rad forward with the stick centred, and leans 0.003 rad aft per
// m/s of forward air speed (away from a sideways one); the body's pitch and
// roll are damped with 60000 N m per rad/s; the pedals give a yaw moment of
// thrust/3 per unit, and the yaw is damped with thrust/5 per rad/s; the
// collective lever sets 3 + 15 * lever degrees of blade pitch; every control
// follows its command with a lag of 0.17 s.
constexpr double kTiltPerStickX = 0.3;
constexpr double kTiltPerStickZ = 0.2617;
constexpr double kTiltAtCentre = -0.07;
constexpr double kTiltPerSpeed = 0.003;
constexpr double kRotorDamping = 60000.0;
constexpr double kPedalMoment = 1.0 / 3.0;
constexpr double kYawDamping = 0.2;
constexpr double kPitchAtLever0 = 3.0 * kDeg;
constexpr double kPitchPerLever = 15.0 * kDeg;
constexpr double kLiftSlope = 0.08 / kDeg;  // blade lift coefficient per rad
constexpr double kControlLag = 0.17;

// Loop speeds, 1/s. The attitude loops are as quick as the controls' lag
// allows; each outer loop is a few times slower than the one it drives.
constexpr double kAttitudeSpeed = 1.0 / (3.0 * kControlLag);
constexpr double kAttitudeDamping = 0.8;
constexpr double kMaxStickPerRad = 8.0;  // beyond this, the stick only hits its stops
constexpr double kYawSpeed = 2.0;
constexpr double kVerticalSpeed = 1.5;
constexpr double kHeightP = 0.4;  // climb rate per metre of height error, 1/s

// Limits of what the pilot asks of any aircraft.
constexpr double kMaxTilt = 0.33;        // rad of bank or pitch for an acceleration
constexpr double kBrakeAccel = 1.6;      // m/s^2 it plans to slow down with
constexpr double kMaxClimb = 4.0;        // m/s
constexpr double kMaxDescent = 3.0;      // m/s
constexpr double kMaxYawRate = 0.3;      // rad/s
constexpr double kMaxCruise = 70.0;      // m/s
constexpr double kMaxAccelTrim = 2.0;    // m/s^2 the velocity integrators may hold
constexpr double kSpinRate = 1.0;        // rad/s of yaw: beyond it the pilot only lets the aircraft down
constexpr double kMinRotorSpeed = 0.95;  // the collective gives way below this rotor speed

// Landing.
constexpr double kApproachSpeed = 20.0;   // m/s, unless a cruise speed was given
constexpr double kApproachHeight = 10.0;  // gear height over the point before the descent, m
constexpr double kFinalRadius = 40.0;     // m from the point: slow, turn to its heading
constexpr double kDescendError = 1.5;     // m off the point at most to go down
constexpr double kAbortError = 4.0;       // m off the point: stop going down
constexpr double kSinkPerHeight = 0.3;    // m/s of descent per metre of gear height, near the ground
constexpr double kMinSink = 0.35;         // m/s: the descent it touches down with
constexpr double kLeverDownRate = 0.5;    // per second, once on the wheels
constexpr double kGlideSlope = 0.12;      // m of height per m from the point
constexpr double kFuelReserve = 120.0;    // s of the present burn kept to land

// Arrival.
constexpr double kArriveDistance = 1.5;  // m horizontally
constexpr double kArriveHeight = 2.0;    // m
constexpr double kArriveSpeed = 0.5;     // m/s relative to the goal
constexpr double kArriveHold = 1.0;      // s

inline double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline bool finite(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline double hypot2(double x, double z) { return std::sqrt(x * x + z * z); }

void require(bool ok, const char* what) {
    if (!ok)
        throw std::invalid_argument(what);
}

// Stick per rad and per rad/s for an attitude loop of an axis with moment of
// inertia I and control moment M per unit of stick, and the speed (1/s) the
// loop then has. The rotor's own damping already slows a light airframe;
// there the proportional gain alone places the slow pole.
double attitudeGains(double I, double M, double& p, double& d) {
    const double w = kAttitudeSpeed;
    if (kRotorDamping >= 2.0 * w * I) {
        // Poles at w and at damping / I - w, the faster.
        p = w * (kRotorDamping - I * w) / M;
        d = 0.0;
    } else {
        p = I * w * w / M;
        d = (2.0 * kAttitudeDamping * w * I - kRotorDamping) / M;
        if (d < 0.0)
            d = 0.0;  // the rotor's damping alone gives between 0.8 and 1 of critical
    }
    if (p > kMaxStickPerRad) {
        p = kMaxStickPerRad;
        // Overdamped: the slow pole sits near stiffness over damping.
        return p * M / (kRotorDamping + d * M);
    }
    return w;
}

}  // namespace

HelicopterPilot::HelicopterPilot() = default;

void HelicopterPilot::setGoal(Mode mode) {
    if (mode != mode_) {
        sinceDecision_ = kDecisionPeriod;  // decide at the next fly
        arrived_ = false;
        held_ = 0.0;
        phase_ = Phase::Approach;
    }
    mode_ = mode;
}

void HelicopterPilot::takeOff(double height) {
    require(std::isfinite(height), "HelicopterPilot::takeOff: height must be finite");
    height_ = clamp(height, 0.5, 3000.0);
    setGoal(Mode::TakingOff);
    fresh_ = true;
}

void HelicopterPilot::hover(const Vec& position, double yaw) {
    require(finite(position) && std::isfinite(yaw), "HelicopterPilot::hover: position and yaw must be finite");
    const bool moved = !(position == target_) || mode_ != Mode::Hovering;
    target_ = position;
    targetVelocity_ = Vec();
    yawCos_ = Portable::cos(yaw);
    yawSin_ = Portable::sin(yaw);
    setGoal(Mode::Hovering);
    if (moved)
        arrived_ = false;
    fresh_ = false;
}

void HelicopterPilot::flyTo(const Vec& position, double speed) {
    require(finite(position) && std::isfinite(speed) && speed > 0.0,
            "HelicopterPilot::flyTo: position must be finite and speed positive");
    // A host may repeat the goal every frame; the leg begins where the first
    // call found the aircraft.
    if (mode_ != Mode::Cruising || !(position == target_))
        fresh_ = true;
    target_ = position;
    targetVelocity_ = Vec();
    speed_ = clamp(speed, 0.5, kMaxCruise);
    setGoal(Mode::Cruising);
}

void HelicopterPilot::land(const Vec& point, double yaw, const Vec& velocity) {
    require(finite(point) && std::isfinite(yaw) && finite(velocity),
            "HelicopterPilot::land: point, yaw and velocity must be finite");
    // Landed, and sent to land somewhere else: off again. A point that moves
    // with the deck it stands on is the same point.
    const bool elsewhere =
        mode_ == Mode::Landed && hypot2(point.x - target_.x, point.z - target_.z) > 2.0 * kArriveDistance;
    target_ = point;
    targetVelocity_ = velocity;
    yawCos_ = Portable::cos(yaw);
    yawSin_ = Portable::sin(yaw);
    if ((mode_ != Mode::Landing && mode_ != Mode::Landed) || elsewhere) {
        if (speed_ <= 0.0)
            speed_ = kApproachSpeed;
        setGoal(Mode::Landing);
        fresh_ = true;  // the approach begins at the height the next fly finds
    }
}

void HelicopterPilot::stop() {
    setGoal(Mode::Hovering);
    fresh_ = true;  // the point is wherever the next fly finds the aircraft
    arrived_ = false;
    held_ = 0.0;
}

void HelicopterPilot::tune(const AIHelicopterFM& m) {
    const DynamicBody& b = *m.getDynamicBody();
    const AIRotor& rotor = *m.getRotor();
    Tuning& k = k_;
    k.model = &m;
    k.mass = b.mass;
    k.density = rotor.airDensity;
    const double mass = b.mass > 1.0 ? b.mass : 1.0;
    const double weight = mass * kG;
    k.gearY = m.getGearPost(1)->pos_l.y;

    // The disc's lever over the mass centre, and the tilt that balances the
    // hub standing ahead of or behind it. A tandem pulls at both hubs.
    const Vec cg = b.massCenter_l;
    Vec hub = m.getRotorPos_l() - cg;
    if (m.getRotorScheme() == RotorSchemeTandem)
        hub = (hub + (m.getAirframe()->tailPos_l - cg)) * 0.5;
    const double arm = hub.y > 0.3 ? hub.y : 0.3;
    const double balance = -Portable::atan(hub.x / arm);  // disc pitch for no moment, rad
    k.hoverSinPitch = Portable::sin(-balance);
    k.stickXTrim = (balance - kTiltAtCentre) / kTiltPerStickX;

    const Vec I = b.getMomentOfInertia();
    const double pitchSpeed = attitudeGains(I.z, kTiltPerStickX * weight * arm, k.pitchP, k.pitchD);
    const double rollSpeed = attitudeGains(I.x, kTiltPerStickZ * weight * arm, k.rollP, k.rollD);
    k.pitchI = 0.3 * pitchSpeed * k.pitchP;
    k.rollI = 0.3 * rollSpeed * k.rollP;
    const double attitudeSpeed = pitchSpeed < rollSpeed ? pitchSpeed : rollSpeed;
    k.velocityP = clamp(attitudeSpeed / 3.0, 0.15, 0.6);
    k.positionP = k.velocityP / 2.5;
    k.maxAccel = kG * Portable::sin(kMaxTilt) / Portable::cos(kMaxTilt);

    // Yaw: the pedal's moment and the yaw damping both scale with the thrust,
    // which is the weight in a hover.
    k.yawP = clamp((1.0 / kPedalMoment) * (kYawSpeed * I.y / weight - kYawDamping), 0.3, 6.0);
    k.yawRate = kYawSpeed / 3.0;

    // Collective: blade-element thrust of the disc at nominal tip speed,
    // T = K (theta - phi), with the induced inflow phi = v/U growing as the
    // square root of the thrust, which takes back part of each change.
    const double R = rotor.diam * 0.5;
    const double U = R * rotor.omegaNom;
    const double rho = rotor.airDensity > 0.01 ? rotor.airDensity : 0.01;
    const int rotors = m.getRotorScheme() == RotorSchemeTandem ? 2 : 1;
    const double K = 0.25 * kLiftSlope * rho * U * U * rotor.bladesNum * R * rotor.bladeChord * rotor.thrustFactor;
    const double perRotor = weight / rotors;
    const double vi = std::sqrt(perRotor / (2.0 * rho * kPi * R * R));
    if (K > 0.0 && U > 0.0) {
        const double dTdTheta = rotors * K / (1.0 + K * vi / (2.0 * perRotor * U));
        const double theta = perRotor / K + Portable::atan(vi / U);
        k.hoverCollective = clamp((theta - kPitchAtLever0) / kPitchPerLever, 0.05, 0.95);
        k.collectiveP = clamp(kVerticalSpeed * mass / (dTdTheta * kPitchPerLever), 0.005, 0.5);
    } else {
        k.hoverCollective = 0.5;
        k.collectiveP = 0.05;
    }
}

void HelicopterPilot::neutral(AIHelicopterFM& m) {
    m.setStickX(0.0);
    m.setStickZ(0.0);
    m.setRudder(0.0);
    m.setThrottle(0.0);
    m.setWheelBrakeOnOff(true);
    lever_ = 0.0;
}

void HelicopterPilot::fly(AIHelicopterFM& m, double frame) {
    if (mode_ == Mode::Idle || !(frame > 0.0) || !(frame <= 1.0))
        return;
    // The host's frames gather until a decision is due; a frame a hair short
    // of the period (six of 1/60 s) counts as reaching it.
    sinceDecision_ += frame;
    if (sinceDecision_ < kDecisionPeriod * (1.0 - 1e-9) && !fresh_ && k_.model == &m && !spinning_)
        return;
    const double dt = sinceDecision_ < 1.0 ? sinceDecision_ : 1.0;
    sinceDecision_ = 0.0;
    const DynamicBody& b = *m.getDynamicBody();
    const Vec p = b.position_w;
    const Vec v = b.velocity_w;
    if (!finite(p) || !finite(v))
        return;
    const AIRotor& rotor = *m.getRotor();
    if (k_.model != &m || std::fabs(b.mass - k_.mass) > 0.02 * k_.mass ||
        std::fabs(rotor.airDensity - k_.density) > 0.03 * k_.density)
        tune(m);
    const Tuning& k = k_;

    // Attitude from the orientation's rows (body axes in world axes): the
    // nose's heading and the sines of pitch and bank, without the angles.
    const Math::Matrix<3, float> R = b.getOrientation();
    const double nx = R.m[0][0], nz = R.m[0][2];
    const double nh = hypot2(nx, nz);
    const double cy = nh > 1e-6 ? nx / nh : 1.0;   // cos yaw
    const double sy = nh > 1e-6 ? -nz / nh : 0.0;  // sin yaw
    const double sinPitch = R.m[0][1];
    const double sinRoll = nh > 1e-6 ? -R.m[2][1] / nh : 0.0;
    const Vec rate = b.getRotateSpeed_l();  // x roll (+ right down), y yaw (+ left), z pitch (+ up)

    // Nothing sensible is left to fly: a rotor gone, or the aircraft on its
    // side or upside down.
    if (rotor.destroyed || m.getRotorIF() <= 0.0 || R.m[1][1] < 0.5f) {
        neutral(m);
        arrived_ = false;
        return;
    }

    const AIGearPost& leftLeg = *m.getGearPost(1);
    const AIGearPost& rightLeg = *m.getGearPost(2);
    const double ground = leftLeg.surfaceHeight;
    const double gearHeight = p.y + k.gearY - ground;
    const bool onWheels = leftLeg.normalForce > 0.0 || rightLeg.normalForce > 0.0;
    const AIGearPost* support = m.getGearPost(0);
    const AIGearPost* support2 = m.getGearPost(3);
    const bool allLoaded = leftLeg.normalForce > 0.0 && rightLeg.normalForce > 0.0 &&
                           (!support || support->normalForce > 0.0) && (!support2 || support2->normalForce > 0.0);
    const double rotorSpeed = m.getRotorRelativeRPM();

    // Goals that begin from where the aircraft is.
    if (fresh_) {
        fresh_ = false;
        start_ = p;
        if (mode_ == Mode::TakingOff || mode_ == Mode::Hovering) {
            target_ = mode_ == Mode::TakingOff ? Vec(p.x, ground - k.gearY + height_, p.z) : p;
            yawCos_ = cy;
            yawSin_ = sy;
            if (mode_ == Mode::Hovering && onWheels)
                setGoal(Mode::Landed);
        }
        if (mode_ == Mode::Cruising) {
            const double dx = target_.x - p.x, dz = target_.z - p.z, d = hypot2(dx, dz);
            if (d > 1.0) {
                yawCos_ = dx / d;
                yawSin_ = -dz / d;
            } else {
                yawCos_ = cy;
                yawSin_ = sy;
            }
        }
    }
    if (mode_ == Mode::TakingOff)
        target_.y = ground - k.gearY + height_;

    // Too little fuel left for the goal: land where it is.
    // The burn is the fall since the last decision (a refuelling reads as
    // none), watched at every decision so that it always spans one.
    const double fuel = m.getFuel();
    const double burn = fuel < lastFuel_ ? (lastFuel_ - fuel) / dt : 0.0;
    lastFuel_ = fuel;
    if (mode_ != Mode::Landing && mode_ != Mode::Landed && !onWheels) {
        if (fuel < burn * kFuelReserve) {
            target_ = Vec(p.x, ground, p.z);
            targetVelocity_ = leftLeg.surfaceVelocity_w;
            yawCos_ = cy;
            yawSin_ = sy;
            setGoal(Mode::Landing);
            start_ = p;
        }
    }

    if (mode_ == Mode::Landed) {
        // Collective down and the brakes on; the sticks trimmed for the
        // ground, the pedals still.
        lever_ = lever_ - kLeverDownRate * dt > 0.0 ? lever_ - kLeverDownRate * dt : 0.0;
        m.setThrottle(lever_);
        m.setStickX(k.stickXTrim);
        m.setStickZ(0.0);
        m.setRudder(0.0);
        m.setWheelBrakeOnOff(true);
        arrived_ = allLoaded;
        return;
    }

    // A yaw the pedals no longer hold (a tail rotor lost): the aircraft
    // cannot hover or go anywhere, and the cyclic's lag is a good part of a
    // turn. Keep it level with gentle sticks, decided every frame, and let
    // it down where it is.
    if (std::fabs(rate.y) > kSpinRate || (spinning_ && std::fabs(rate.y) > 0.3 * kSpinRate)) {
        spinning_ = true;
        if (mode_ != Mode::Landed) {
            if (mode_ != Mode::Landing)
                setGoal(Mode::Landing);
            target_ = Vec(p.x, ground, p.z);
            targetVelocity_ = leftLeg.surfaceVelocity_w;
        }
        double lever = lever_;
        if (onWheels) {
            lever = lever - kLeverDownRate * dt > 0.0 ? lever - kLeverDownRate * dt : 0.0;
            if (allLoaded && lever <= 0.0)
                setGoal(Mode::Landed);
        } else {
            const double sink = gearHeight > 8.0 ? kMaxDescent : 1.0;
            const double e = -sink - v.y;
            collectiveI_ = clamp(collectiveI_ + 0.3 * k.collectiveP * e * dt, -0.5, 0.5);
            lever = clamp(k.hoverCollective + collectiveI_ + k.collectiveP * e, 0.0, collectiveMax_);
        }
        lever_ = lever;
        m.setThrottle(lever);
        // The sticks' lag turns with the body by rate * lag: the gains fall
        // with its square, so that they do not pump the wobble they fight.
        const double turn = rate.y * kControlLag;
        const double soft = 0.3 / (1.0 + turn * turn);
        const Vec air = b.getVelocity_l() - m.getAirframe()->wind_l;
        m.setStickX(k.stickXTrim - kTiltPerSpeed / kTiltPerStickX * air.x +
                    soft * (k.pitchP * (k.hoverSinPitch - sinPitch) - k.pitchD * rate.z));
        m.setStickZ(kTiltPerSpeed / kTiltPerStickZ * air.z + soft * (k.rollP * (0.0 - sinRoll) - k.rollD * rate.x));
        m.setRudder(0.0);
        m.setWheelBrakeOnOff(onWheels);
        arrived_ = mode_ == Mode::Landed && allLoaded;
        return;
    }
    spinning_ = false;

    // A rotor not up to speed on the ground, or no engine driving it (a cold
    // aircraft, an engine start under way, a rotor still coasting after a
    // shut-down): wait on the brakes.
    // Standing: a leg loaded in the last step, or (before any step after a
    // placement) the wheels within a hand's breadth of the ground.
    const bool powered = rotor.shaftPower > 0.0;
    const bool standing = onWheels || gearHeight < 0.1;
    if (standing && ((rotorSpeed < 0.9 && lever_ < 0.1) || !powered)) {
        neutral(m);
        return;
    }

    // --- guidance: where to go horizontally (a wanted ground velocity), how
    // high (a wanted climb rate), which way to point.
    Vec want = targetVelocity_;
    double climb = 0.0;
    bool descending = false;  // the final descent of a landing: no height hold
    double dx = target_.x - p.x, dz = target_.z - p.z;
    const double dist = hypot2(dx, dz);
    const double cruise = speed_ > 0.0 ? speed_ : kApproachSpeed;
    double speedLimit = kMaxCruise;
    double yawC = yawCos_, yawS = yawSin_;

    if (mode_ == Mode::Cruising) {
        // Along the leg from where it began, the cross-track error flown out,
        // slowing to stop on the point.
        double ux = target_.x - start_.x, uz = target_.z - start_.z;
        const double leg = hypot2(ux, uz);
        if (leg > 1.0) {
            ux /= leg;
            uz /= leg;
        } else {
            ux = cy;
            uz = -sy;
        }
        const double remaining = dx * ux + dz * uz;
        const double ex = dx - ux * remaining, ez = dz - uz * remaining;
        const double stop = std::sqrt(2.0 * kBrakeAccel * (remaining > 0.0 ? remaining : 0.0));
        double along = remaining * k.positionP * 2.5;
        if (along > stop)
            along = stop;
        if (along > cruise)
            along = cruise;
        want = Vec(ux * along + ex * k.positionP, 0.0, uz * along + ez * k.positionP);
        speedLimit = cruise;
        if (leg > 1.0) {
            yawC = ux;
            yawS = -uz;
        }
        if (remaining < 5.0 && dist < 10.0) {
            // The end of the leg: hover there, nose along it.
            yawCos_ = yawC;
            yawSin_ = yawS;
            setGoal(Mode::Hovering);
        }
    }
    if (mode_ == Mode::Hovering || mode_ == Mode::TakingOff ||
        (mode_ == Mode::Landing && phase_ == Phase::Approach && dist <= kFinalRadius) ||
        (mode_ == Mode::Landing && phase_ != Phase::Approach)) {
        // Hold the point (moving with it), closing at a speed it can stop from.
        const double stop = std::sqrt(2.0 * kBrakeAccel * dist);
        double s = dist * k.positionP;
        double limit = stop < cruise ? stop : cruise;
        if (mode_ == Mode::TakingOff && onWheels)
            limit = 0.0;
        if (s > limit)
            s = limit;
        const double f = dist > 1e-9 ? s / dist : 0.0;
        want = targetVelocity_ + Vec(dx * f, 0.0, dz * f);
    } else if (mode_ == Mode::Landing) {
        // Far from the point: head there, nose on the track.
        const double stop = std::sqrt(2.0 * kBrakeAccel * (dist - kFinalRadius * 0.5));
        double s = cruise < stop ? cruise : stop;
        want = targetVelocity_ + Vec(dx / dist * s, 0.0, dz / dist * s);
        yawC = dx / dist;
        yawS = -dz / dist;
    }

    // Height.
    double wantY = target_.y;
    if (mode_ == Mode::Landing) {
        const double overPoint = p.y + k.gearY - target_.y;  // gear height over the landing point
        const double relative = dist + hypot2(v.x - targetVelocity_.x, v.z - targetVelocity_.z) * 2.0;
        // Down a glide path to the approach height over the point; an
        // aircraft below the path holds the height it had when the landing
        // began (at least the approach height).
        const double base = target_.y - k.gearY + kApproachHeight;
        const double glide = base + kGlideSlope * (dist > 10.0 ? dist - 10.0 : 0.0);
        const double hold = start_.y > base ? start_.y : base;
        const double aim = glide < hold ? glide : hold;
        if (phase_ == Phase::Approach) {
            const double headingError = std::fabs(yawC * sy - yawS * cy) + (yawC * cy + yawS * sy < 0.0 ? 1.0 : 0.0);
            if (dist < kDescendError && relative < 2.0 * kDescendError && overPoint < kApproachHeight + 2.0 &&
                headingError < 0.05)
                phase_ = Phase::Descend;
        }
        if (phase_ == Phase::Descend) {
            if (dist > kAbortError) {
                phase_ = Phase::Approach;
            } else {
                descending = true;
                const double h = gearHeight < overPoint ? gearHeight : overPoint;
                climb = targetVelocity_.y - clamp(kSinkPerHeight * h, kMinSink, 1.5);
                if (onWheels)
                    phase_ = Phase::Touchdown;
            }
        }
        if (phase_ == Phase::Touchdown) {
            descending = true;
            climb = targetVelocity_.y - kMinSink;
        }
        wantY = aim;
    }
    if (!descending) {
        climb = clamp(kHeightP * (wantY - p.y), -kMaxDescent, kMaxClimb) + targetVelocity_.y;
        // A goal at or below the ground is flown down to it gently, as a
        // landing's last metres are.
        const double floor = -(kMinSink + kSinkPerHeight * (gearHeight > 0.0 ? gearHeight : 0.0));
        if (climb < floor)
            climb = floor;
    }

    // --- collective: climb rate, a trim the integrator finds, and a limit
    // where the rotor starts to slow (no power left).
    const double climbError = climb - v.y;
    collectiveMax_ = clamp(collectiveMax_ + dt * (rotorSpeed - kMinRotorSpeed) * 5.0, 0.1, 1.0);
    double lever;
    if (mode_ == Mode::Landing && phase_ == Phase::Touchdown) {
        lever = lever_ - kLeverDownRate * dt;
        if (lever < 0.0)
            lever = 0.0;
        if (allLoaded && lever < 0.05)
            setGoal(Mode::Landed);
    } else if (onWheels && mode_ != Mode::TakingOff && mode_ != Mode::Landing && wantY <= p.y) {
        // A goal at or under the ground it stands on: the collective comes
        // down as after a touchdown, until a goal above asks it up again.
        lever = lever_ - kLeverDownRate * dt > 0.0 ? lever_ - kLeverDownRate * dt : 0.0;
    } else {
        // On the wheels the ground stops any descent: only a wish to climb may
        // wind the trim up.
        if (!onWheels || climbError > 0.0)
            collectiveI_ = clamp(collectiveI_ + 0.3 * k.collectiveP * climbError * dt, -0.5, 0.5);
        if (k.hoverCollective + collectiveI_ > collectiveMax_)
            collectiveI_ = collectiveMax_ - k.hoverCollective;
        lever = clamp(k.hoverCollective + collectiveI_ + k.collectiveP * climbError, 0.0, collectiveMax_);
    }
    lever_ = lever;
    m.setThrottle(lever);

    // --- horizontal: wanted velocity -> acceleration -> pitch and bank, in
    // the heading's axes, where the trims (drag, the disc's lean) belong.
    double ex = want.x - v.x, ez = want.z - v.z;
    const double limitSpeed = hypot2(want.x, want.z);
    if (limitSpeed > speedLimit + 1.0 && mode_ == Mode::Cruising) {
        ex = want.x * (speedLimit / limitSpeed) - v.x;
        ez = want.z * (speedLimit / limitSpeed) - v.z;
    }
    const double eForward = ex * cy - ez * sy, eRight = ex * sy + ez * cy;
    const bool airborne = !onWheels;
    double aForward = k.velocityP * eForward + accelForwardI_;
    double aRight = k.velocityP * eRight + accelRightI_;
    const double a = hypot2(aForward, aRight);
    if (a > k.maxAccel) {
        aForward *= k.maxAccel / a;
        aRight *= k.maxAccel / a;
    } else if (airborne) {
        // The trims (drag, a wind's push on the airframe) are learnt while
        // the tilt asked for is within its limit, so that a long
        // acceleration does not wind them up.
        accelForwardI_ = clamp(accelForwardI_ + 0.25 * k.velocityP * eForward * dt, -kMaxAccelTrim, kMaxAccelTrim);
        accelRightI_ = clamp(accelRightI_ + 0.25 * k.velocityP * eRight * dt, -kMaxAccelTrim, kMaxAccelTrim);
    }
    double pitchWanted = k.hoverSinPitch - aForward / kG;
    double rollWanted = aRight / kG;
    if (onWheels) {
        // The gear holds the attitude: ask for the one it stands in.
        pitchWanted = sinPitch;
        rollWanted = sinRoll;
    }

    // --- attitude -> sticks, with the disc's lean with air speed taken out.
    const Vec wind = m.getAirframe()->wind_l;
    const Vec air = b.getVelocity_l() - wind;
    const double pitchError = pitchWanted - sinPitch, rollError = rollWanted - sinRoll;
    if (airborne) {
        pitchI_ = clamp(pitchI_ + k.pitchI * pitchError * dt, -0.6, 0.6);
        rollI_ = clamp(rollI_ + k.rollI * rollError * dt, -0.6, 0.6);
    }
    m.setStickX(k.stickXTrim - kTiltPerSpeed / kTiltPerStickX * air.x + k.pitchP * pitchError - k.pitchD * rate.z +
                pitchI_);
    m.setStickZ(kTiltPerSpeed / kTiltPerStickZ * air.z + k.rollP * rollError - k.rollD * rate.x + rollI_);

    // --- heading -> yaw rate -> pedals (a positive pedal turns the nose
    // right, the yaw falls).
    // The sine of the heading error stands for the angle: the yaw rate asked
    // for saturates at a third of a radian of error, and beyond a quarter
    // turn only the side counts.
    const double sinError = yawS * cy - yawC * sy;
    const double headingError = yawC * cy + yawS * sy > 0.0 ? sinError : (sinError >= 0.0 ? 1.0 : -1.0);
    const double yawRateWanted = clamp(k.yawRate * headingError, -kMaxYawRate, kMaxYawRate);
    const double yawRateError = yawRateWanted - rate.y;
    if (airborne)
        pedalI_ = clamp(pedalI_ + 0.5 * k.yawP * yawRateError * dt, -0.5, 0.5);
    m.setRudder(onWheels && lever < k.hoverCollective * 0.5 ? 0.0 : -(k.yawP * yawRateError + pedalI_));
    m.setWheelBrakeOnOff(onWheels);

    // --- arrival: at the goal and nearly still for a moment.
    if (mode_ == Mode::Hovering || mode_ == Mode::TakingOff) {
        const double rel = hypot2(v.x - targetVelocity_.x, v.z - targetVelocity_.z);
        const bool there = !onWheels && dist < kArriveDistance && std::fabs(p.y - target_.y) < kArriveHeight &&
                           rel < kArriveSpeed && std::fabs(v.y) < kArriveSpeed;
        held_ = there ? held_ + dt : 0.0;
        if (held_ >= kArriveHold)
            arrived_ = true;
        if (dist > 2.0 * kArriveDistance || std::fabs(p.y - target_.y) > 2.0 * kArriveHeight)
            arrived_ = false;
    } else {
        arrived_ = false;
    }
}

}  // namespace Tobrin
}  // namespace Karvex
