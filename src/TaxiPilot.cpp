#include "Tobrin/TaxiPilot.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Halvek/Elementary.h"
#include "Tobrin/AIAerodyneFM.h"

namespace Karvex {
namespace Tobrin {

using Vec = Math::Vector<3, double>;

namespace {

constexpr double kPlanDecel = 0.8;     // m/s^2 it plans to stop with (the brakes give far more)
constexpr double kLateralAccel = 1.5;  // m/s^2 at most in a turn
constexpr double kMinSpeed = 1.5;      // m/s it creeps at, at the least, while far from the point
constexpr double kSpeedP = 0.8;        // traction per m/s of speed error, 1/s
constexpr double kSpeedI = 0.3;        // 1/s^2
constexpr double kBrakeMargin = 0.5;   // m/s over the wanted speed before it brakes
constexpr double kStopRadius = 0.6;    // m: on the point
constexpr double kArriveRadius = 2.5;  // m
constexpr double kStillSpeed = 0.1;    // m/s: as slow as a tyre that sticks
constexpr double kMaxSpeed = 30.0;     // m/s
constexpr double kBreakaway = 0.15;    // m/s: above the speed at which a tyre sticks (0.1)

inline double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline bool finite(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

TaxiPilot::TaxiPilot() = default;

void TaxiPilot::taxiTo(const Vec& point, double speed) {
    if (!finite(point) || !std::isfinite(speed) || !(speed > 0.0))
        throw std::invalid_argument("TaxiPilot::taxiTo: point must be finite and speed positive");
    if (goal_ != Goal::Point || !(point == target_)) {
        fresh_ = true;
        arrived_ = false;
    }
    goal_ = Goal::Point;
    target_ = point;
    speed_ = clamp(speed, 0.5, kMaxSpeed);
}

void TaxiPilot::stop() {
    if (goal_ != Goal::Stop)
        arrived_ = false;
    goal_ = Goal::Stop;
}

void TaxiPilot::fly(AIAerodyneFM& m, double dt) {
    if (goal_ == Goal::None || !(dt > 0.0) || !(dt <= 1.0))
        return;
    const DynamicBody& b = *m.getDynamicBody();
    const Vec p = b.position_w;
    const Vec v = b.velocity_w;
    if (!finite(p) || !finite(v))
        return;

    const AIGearPost* left = m.getGearPost(1);
    const AIGearPost* right = m.getGearPost(2);
    const AIGearPost* support = m.getGearPost(0);
    const bool onWheels = left->normalForce > 0.0 || right->normalForce > 0.0;
    const double speedNow = std::sqrt(v.x * v.x + v.z * v.z);
    const auto hold = [&] {
        m.setThrottle(0.0);
        m.setSteering(0.0);
        m.setWheelBrakeOnOff(true);
        tractionI_ = 0.0;
    };
    if (!onWheels || !m.isGroundMobility() || m.getFreeze() != AIFreezeNone) {
        hold();
        arrived_ = false;
        return;
    }

    const Math::Matrix<3, float> R = b.getOrientation();
    double fx = R.m[0][0], fz = R.m[0][2];
    const double fn = std::sqrt(fx * fx + fz * fz);
    if (!(fn > 1e-6)) {
        hold();
        return;
    }
    fx /= fn;
    fz /= fn;
    const double forward = v.x * fx + v.z * fz;  // m/s along the nose

    if (goal_ == Goal::Stop) {
        hold();
        arrived_ = speedNow < kStillSpeed;
        return;
    }
    if (fresh_) {
        fresh_ = false;
        start_ = p;
    }

    // Along the line from the leg's start to the point: steer for a point
    // ahead on it (pure pursuit), so that an error across the line is flown
    // out rather than followed.
    const double dx = target_.x - p.x, dz = target_.z - p.z;
    const double dist = std::sqrt(dx * dx + dz * dz);
    double ux = target_.x - start_.x, uz = target_.z - start_.z;
    const double leg = std::sqrt(ux * ux + uz * uz);
    if (leg > 1e-6) {
        ux /= leg;
        uz /= leg;
    } else {
        ux = fx;
        uz = fz;
    }
    const double remaining = dx * ux + dz * uz;
    const double wheelbase = support ? support->pos_l.x - left->pos_l.x : 0.0;
    // Far enough ahead for the wheelbase (a shorter reach makes a long
    // aircraft weave), and for the speed.
    const double lookahead = clamp(std::max(1.5 * speed_, 2.0 * wheelbase), 6.0, 60.0);
    double ax, az;  // the point steered for, relative to the aircraft
    if (remaining > lookahead) {
        ax = dx - ux * (remaining - lookahead);
        az = dz - uz * (remaining - lookahead);
    } else {
        ax = dx;
        az = dz;
    }
    const double an = std::sqrt(ax * ax + az * az);
    // Sine of the angle from the nose to that point, + to the left.
    const double sinAlpha = an > 1e-6 ? (fx * az - fz * ax) / an * -1.0 : 0.0;
    const double ahead = an > 1e-6 ? (fx * ax + fz * az) / an : 1.0;
    const double curvature = 2.0 * sinAlpha / (an > lookahead ? an : lookahead);

    // On the point, or past it and close: stop there.
    if (dist < kStopRadius || (dist < kArriveRadius && remaining <= 0.0)) {
        hold();
        arrived_ = speedNow < kStillSpeed && dist < kArriveRadius;
        return;
    }
    arrived_ = false;

    // Steering: the wheel angle that flies the pursuit arc, as a fraction of
    // the leg's limit (+ turns the nose right, the yaw falls).
    const double limit = support ? double(support->yawLim) : 0.0;
    double steer = 0.0;
    if (limit > 0.0 && wheelbase > 0.0) {
        const double wheel = Portable::atan(wheelbase * curvature);  // + to the left
        steer = clamp(-wheel / limit, -1.0, 1.0);
    }
    if (ahead < 0.0)
        steer = sinAlpha >= 0.0 ? -1.0 : 1.0;  // the point is behind: turn round at full lock
    m.setSteering(steer);

    // Speed: the one asked for, less for a turn and to stop on the point.
    double want = speed_;
    const double stopping = std::sqrt(2.0 * kPlanDecel * (dist - kStopRadius > 0.0 ? dist - kStopRadius : 0.0));
    if (want > stopping)
        want = stopping < 0.5 ? 0.5 : stopping;
    const double k = std::fabs(curvature) > 1e-6 ? std::fabs(curvature) : 1e-6;
    const double turning = std::sqrt(kLateralAccel / k);
    if (want > turning)
        want = turning > kMinSpeed ? turning : kMinSpeed;
    if (ahead < 0.0 && want > 2.0 * kMinSpeed)
        want = 2.0 * kMinSpeed;

    const double error = want - forward;
    const bool brake = error < -kBrakeMargin;
    m.setWheelBrakeOnOff(brake);
    double push = 0.0;
    if (!brake) {
        push = kSpeedP * error + tractionI_;
        // The trim is learnt only while the push is within its limits.
        if (push < kMaxTraction && push > 0.0)
            tractionI_ = clamp(tractionI_ + kSpeedI * error * dt, 0.0, kMaxTraction);
        push = clamp(push, 0.0, kMaxTraction);
    }
    m.setThrottle(push / kMaxTraction);
    if (push > 0.0) {
        // A standing tyre is anchored until it rolls at kBreakaway: the
        // first push of a start gives it that speed at once, as an engine's
        // breakaway thrust would in a second or so.
        double dv = push * dt;
        if (forward + dv < kBreakaway)
            dv = kBreakaway - forward;
        const Vec pushed(v.x + fx * dv, v.y, v.z + fz * dv);
        m.setPositionState(p, pushed, float(m.getYaw()), float(m.getPitch()), float(m.getRoll()));
    }
}

}  // namespace Tobrin
}  // namespace Karvex
