#include "Halvek/DynamicBody.h"

#include <cmath>
#include <utility>

#include "Halvek/Elementary.h"
#include "platform/Validate.h"

namespace Karvex {

using Vec = Math::Vector<3, double>;

namespace {

// Quaternion product a*b, components (w, x, y, z).
inline void qmul(double aw, double ax, double ay, double az, double bw, double bx, double by, double bz, double& rw,
                 double& rx, double& ry, double& rz) {
    rw = aw * bw - ax * bx - ay * by - az * bz;
    rx = aw * bx + ax * bw + ay * bz - az * by;
    ry = aw * by - ax * bz + ay * bw + az * bx;
    rz = aw * bz + ax * by - ay * bx + az * bw;
}

// Turns the attitude q about body axis i at the rate L_i / I_i for h seconds,
// and the body-axes momentum L the other way, so that the world momentum
// stays as it is (docs/proofs.md). The axis is a template argument so that L
// and q stay in registers.
template <int i>
inline void turnAboutAxis(double h, const double inverseInertia[3], double L[3], double q[4]) {
    constexpr int j = (i + 1) % 3, k = (j + 1) % 3;
    const double x = 0.5 * h * L[i] * inverseInertia[i];
    const double b = x * (1.0 + x * x * (1.0 / 3.0));  // tan(angle/2)
    const double d = 1.0 / (1.0 + b * b);
    const double c = (1.0 - b * b) * d;  // cos(angle)
    const double s = 2.0 * b * d;        // sin(angle)
    const double Lj = L[j], Lk = L[k];
    L[j] = c * Lj + s * Lk;
    L[k] = c * Lk - s * Lj;
    // q * (1, b e_i): the length grows by sqrt(1 + b^2); the step renormalises once at the end.
    const double w = q[0], vi = q[1 + i], vj = q[1 + j], vk = q[1 + k];
    q[0] = w - b * vi;
    q[1 + i] = vi + b * w;
    q[1 + j] = vj + b * vk;
    q[1 + k] = vk - b * vj;
}

// The symmetric composition (half, half, whole, half, half) with axis a outermost.
template <int a, int b, int c>
inline void turnFree(double dt, const double inverseInertia[3], double L[3], double q[4]) {
    turnAboutAxis<a>(0.5 * dt, inverseInertia, L, q);
    turnAboutAxis<b>(0.5 * dt, inverseInertia, L, q);
    turnAboutAxis<c>(dt, inverseInertia, L, q);
    turnAboutAxis<b>(0.5 * dt, inverseInertia, L, q);
    turnAboutAxis<a>(0.5 * dt, inverseInertia, L, q);
}

}  // namespace

DynamicBody::DynamicBody(double step) : Optimizable(step) {}

DynamicBody::~DynamicBody() = default;

void DynamicBody::updateOrientationCache() {
    const double w = qw_, x = qx_, y = qy_, z = qz_;
    // Column k of the body-to-world rotation is body axis k in world axes;
    // our matrices keep it as row k.
    Rw_.m[0][0] = 1 - 2 * (y * y + z * z);
    Rw_.m[0][1] = 2 * (x * y + w * z);
    Rw_.m[0][2] = 2 * (x * z - w * y);
    Rw_.m[1][0] = 2 * (x * y - w * z);
    Rw_.m[1][1] = 1 - 2 * (x * x + z * z);
    Rw_.m[1][2] = 2 * (y * z + w * x);
    Rw_.m[2][0] = 2 * (x * z + w * y);
    Rw_.m[2][1] = 2 * (y * z - w * x);
    Rw_.m[2][2] = 1 - 2 * (x * x + y * y);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            Tw_.m[k][i] = Rw_.m[i][k];
            orientation_.m[i][k] = float(Rw_.m[i][k]);
            orientationT_.m[k][i] = float(Rw_.m[i][k]);
        }
}

void DynamicBody::updateInertiaCache() {
    const double I[3] = {momentOfInertia_.x, momentOfInertia_.y, momentOfInertia_.z};
    for (int i = 0; i < 3; ++i) inverseInertia_[i] = I[i] > 0.0 ? 1.0 / I[i] : 0.0;
    // The splitting error is smallest, on the asymmetric bodies tried, with the
    // axis of least inertia outermost and that of most inertia innermost.
    int a = 0, b = 1, c = 2;
    if (I[b] < I[a]) std::swap(a, b);
    if (I[c] < I[b]) std::swap(b, c);
    if (I[b] < I[a]) std::swap(a, b);
    turnOrder_[0] = a;
    turnOrder_[1] = b;
    turnOrder_[2] = c;
}

void DynamicBody::init(const DynamicState& s) {
    acceleration_l_ = getAcceleration_l();
    accelerationInBody_ = true;
    position_w = s.position;
    velocity_w = s.velocity;
    rotateSpeed_w = s.rotateSpeed;
    mass = s.mass;
    momentOfInertia_ = s.momentOfInertia;
    massCenter_l = s.massCenter;
    updateInertiaCache();

    // Yaw about world y, then pitch about the new z, then roll about body x:
    // q = qy(yaw) * qz(pitch) * qx(roll), the convention of attitudeMatrix.
    const double hy = 0.5 * double(s.yaw), hp = 0.5 * double(s.pitch), hr = 0.5 * double(s.roll);
    const double cy = Portable::cos(hy), sy = Portable::sin(hy);
    const double cp = Portable::cos(hp), sp = Portable::sin(hp);
    const double cr = Portable::cos(hr), sr = Portable::sin(hr);
    double tw, tx, ty, tz;
    qmul(cy, 0, sy, 0, cp, 0, 0, sp, tw, tx, ty, tz);
    qmul(tw, tx, ty, tz, cr, sr, 0, 0, qw_, qx_, qy_, qz_);
    updateOrientationCache();
}

DynamicState DynamicBody::getDynamicState() const {
    DynamicState s;
    s.position = position_w;
    s.velocity = velocity_w;
    s.rotateSpeed = rotateSpeed_w;
    s.mass = mass;
    s.momentOfInertia = momentOfInertia_;
    s.massCenter = massCenter_l;
    // Row 0 is (cos p cos y, sin p, -cos p sin y); row 1.y = cos r cos p,
    // row 2.y = -sin r cos p.
    const double cp = std::sqrt(Rw_.m[0][0] * Rw_.m[0][0] + Rw_.m[0][2] * Rw_.m[0][2]);
    s.pitch = float(Portable::atan2(Rw_.m[0][1], cp));
    if (cp > 1e-9) {
        s.yaw = float(Portable::atan2(-Rw_.m[0][2], Rw_.m[0][0]));
        s.roll = float(Portable::atan2(-Rw_.m[2][1], Rw_.m[1][1]));
    } else {
        // Nose straight up or down: yaw and roll turn about the same axis and
        // only their sum (or difference) is defined, which row 2 still holds;
        // the rows used above are rounding noise here. Give it all to the yaw.
        s.yaw = float(Portable::atan2(Rw_.m[2][0], Rw_.m[2][2]));
        s.roll = 0.0f;
    }
    return s;
}

void DynamicBody::addForce_l(const Vec& F, const Vec& p) {
    forceSum_w_ += toWorld(F);
    momentSum_l_ += Math::cross(p - massCenter_l, F);
}

Vec DynamicBody::calcSpeedInPoint_l(const Vec& p) const {
    return getVelocity_l() + Math::cross(getRotateSpeed_l(), p);
}

double DynamicBody::effectiveMass_l(const Vec& p, const Vec& d) const {
    if (!(mass > 0.0)) return 0.0;
    const Vec a = Math::cross(p - massCenter_l, d);
    const double inv =
        1.0 / mass + a.x * a.x * inverseInertia_[0] + a.y * a.y * inverseInertia_[1] + a.z * a.z * inverseInertia_[2];
    return 1.0 / inv;
}

void DynamicBody::doSimulate() {
    const double dt = step;
    // The owners clear the sums after the step; the host still wants to read them.
    lastForce_w_ = forceSum_w_;
    lastMoment_l_ = momentSum_l_;

    // Mass-centre state from the origin's.
    const Vec mc_w = toWorld(massCenter_l);
    Vec c = position_w + mc_w;
    Vec vc = velocity_w + Math::cross(rotateSpeed_w, mc_w);

    // Translation: velocity first, then position with the new velocity.
    const Vec acc_w = mass > 0.0 ? forceSum_w_ / mass : Vec();
    vc += acc_w * dt;
    c += vc * dt;

    // Rotation. The moment changes the body-axes angular momentum; L = I*w
    // holds nothing on an axis that does not turn.
    const Vec w0 = getRotateSpeed_l();
    double L[3] = {inverseInertia_[0] > 0.0 ? momentOfInertia_.x * w0.x : 0.0,
                   inverseInertia_[1] > 0.0 ? momentOfInertia_.y * w0.y : 0.0,
                   inverseInertia_[2] > 0.0 ? momentOfInertia_.z * w0.z : 0.0};
    L[0] += momentSum_l_.x * dt;
    L[1] += momentSum_l_.y * dt;
    L[2] += momentSum_l_.z * dt;

    // Torque-free turn over the step (the gyroscopic term w x I*w), composed
    // of turns about the principal axes so that the world momentum and the
    // energy are kept (docs/proofs.md; DynamicBodyTorqueFree.KeepsWorldAngularMomentumAndEnergy).
    const double* iI = inverseInertia_;
    double q[4] = {qw_, qx_, qy_, qz_};
    switch (turnOrder_[0] * 3 + turnOrder_[1]) {
        case 0 * 3 + 1: turnFree<0, 1, 2>(dt, iI, L, q); break;
        case 0 * 3 + 2: turnFree<0, 2, 1>(dt, iI, L, q); break;
        case 1 * 3 + 0: turnFree<1, 0, 2>(dt, iI, L, q); break;
        case 1 * 3 + 2: turnFree<1, 2, 0>(dt, iI, L, q); break;
        case 2 * 3 + 0: turnFree<2, 0, 1>(dt, iI, L, q); break;
        default: turnFree<2, 1, 0>(dt, iI, L, q); break;
    }
    const double n = 1.0 / std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    qw_ = q[0] * n;
    qx_ = q[1] * n;
    qy_ = q[2] * n;
    qz_ = q[3] * n;
    updateOrientationCache();
    rotateSpeed_w = toWorld(Vec(L[0] * iI[0], L[1] * iI[1], L[2] * iI[2]));

    // Back to the origin.
    const Vec mc_w1 = toWorld(massCenter_l);
    position_w = c - mc_w1;
    velocity_w = vc - Math::cross(rotateSpeed_w, mc_w1);
    acceleration_w_ = acc_w;
    accelerationInBody_ = false;

    TOBRIN_VALIDATE_THAT(std::fabs(qw_ * qw_ + qx_ * qx_ + qy_ * qy_ + qz_ * qz_ - 1.0) < 1e-12,
                         "the attitude quaternion has unit length after the step");
    TOBRIN_VALIDATE_THAT(std::isfinite(position_w.x + position_w.y + position_w.z + velocity_w.x + velocity_w.y +
                                       velocity_w.z + rotateSpeed_w.x + rotateSpeed_w.y + rotateSpeed_w.z),
                         "the body's position, velocity and rotation are finite after the step");
}

}  // namespace Karvex
