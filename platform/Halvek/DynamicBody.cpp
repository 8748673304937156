#include "Halvek/DynamicBody.h"

#include <cmath>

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

void DynamicBody::init(const DynamicState& s) {
    position_w = s.position;
    velocity_w = s.velocity;
    rotateSpeed_w = s.rotateSpeed;
    mass = s.mass;
    momentOfInertia_ = s.momentOfInertia;
    massCenter_l = s.massCenter;

    // Yaw about world y, then pitch about the new z, then roll about body x:
    // q = qy(yaw) * qz(pitch) * qx(roll), the convention of attitudeMatrix.
    const double hy = 0.5 * double(s.yaw), hp = 0.5 * double(s.pitch), hr = 0.5 * double(s.roll);
    const double cy = std::cos(hy), sy = std::sin(hy);
    const double cp = std::cos(hp), sp = std::sin(hp);
    const double cr = std::cos(hr), sr = std::sin(hr);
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
    const double sp = Rw_.m[0][1];
    s.pitch = float(std::asin(sp > 1.0 ? 1.0 : (sp < -1.0 ? -1.0 : sp)));
    s.yaw = float(std::atan2(-Rw_.m[0][2], Rw_.m[0][0]));
    s.roll = float(std::atan2(-Rw_.m[2][1], Rw_.m[1][1]));
    return s;
}

void DynamicBody::changeMass__MassPos_l__MOI_l(double dm, const Vec& p, const Vec& dI) {
    const double m1 = mass + dm;
    // A body whose mass vanishes keeps its mass centre: there is nothing to
    // average over.
    if (m1 != 0.0) massCenter_l = (massCenter_l * mass + p * dm) / m1;
    mass = m1;
    momentOfInertia_ += dI;
}

void DynamicBody::addForce_w(const Vec& F) { forceSum_w_ += F; }

void DynamicBody::addForce_l(const Vec& F, const Vec& p) {
    forceSum_w_ += toWorld(F);
    momentSum_l_ += Math::cross(p - massCenter_l, F);
}

void DynamicBody::addForce_l(const Vec& F) { forceSum_w_ += toWorld(F); }

void DynamicBody::addMoment_l(const Vec& M) { momentSum_l_ += M; }

Vec DynamicBody::calcSpeedInPoint_l(const Vec& p) const {
    return getVelocity_l() + Math::cross(getRotateSpeed_l(), p);
}

void DynamicBody::doSimulate() {
    const double dt = step;

    // Mass-centre state from the origin's.
    const Vec mc_w = toWorld(massCenter_l);
    Vec c = position_w + mc_w;
    Vec vc = velocity_w + Math::cross(rotateSpeed_w, mc_w);

    // Translation: velocity first, then position with the new velocity.
    const Vec acc_w = mass > 0.0 ? forceSum_w_ / mass : Vec();
    vc += acc_w * dt;
    c += vc * dt;

    // Rotation: the moment changes the body-axes angular momentum; the rate
    // follows from it, and the attitude turns by that rate. Turning about the
    // rate vector leaves the rate's body components unchanged, so the same
    // body rate holds before and after the turn.
    const Vec& I = momentOfInertia_;
    Vec w_b = getRotateSpeed_l();
    Vec L_b(I.x > 0.0 ? I.x * w_b.x : 0.0, I.y > 0.0 ? I.y * w_b.y : 0.0, I.z > 0.0 ? I.z * w_b.z : 0.0);
    L_b += momentSum_l_ * dt;
    w_b = Vec(I.x > 0.0 ? L_b.x / I.x : 0.0, I.y > 0.0 ? L_b.y / I.y : 0.0, I.z > 0.0 ? L_b.z / I.z : 0.0);

    // The gyroscopic term: in a frame turning with the body, the angular
    // momentum turns the other way, L' = L - (w x L) dt to first order. Doing
    // it as an exact rotation of L by -|w| dt keeps |L| exactly.
    const double wl = Math::length(w_b);
    const double angle = wl * dt;
    if (angle > 0.0) {
        const Vec axis = w_b / wl;
        const double ca = std::cos(-angle), sa = std::sin(-angle);
        // Rodrigues' rotation of L_b about axis by -angle.
        const Vec Lr = L_b * ca + Math::cross(axis, L_b) * sa + axis * (Math::dot(axis, L_b) * (1.0 - ca));
        const Vec w_new(I.x > 0.0 ? Lr.x / I.x : 0.0, I.y > 0.0 ? Lr.y / I.y : 0.0, I.z > 0.0 ? Lr.z / I.z : 0.0);

        // Attitude: q = q * exp(w_b dt / 2), exact for a constant body rate.
        const double h = 0.5 * angle;
        const double s = std::sin(h) / wl;
        double nw, nx, ny, nz;
        qmul(qw_, qx_, qy_, qz_, std::cos(h), w_b.x * s, w_b.y * s, w_b.z * s, nw, nx, ny, nz);
        const double n = 1.0 / std::sqrt(nw * nw + nx * nx + ny * ny + nz * nz);
        qw_ = nw * n;
        qx_ = nx * n;
        qy_ = ny * n;
        qz_ = nz * n;
        updateOrientationCache();
        w_b = w_new;
    }
    rotateSpeed_w = toWorld(w_b);

    // Back to the origin.
    const Vec mc_w1 = toWorld(massCenter_l);
    position_w = c - mc_w1;
    velocity_w = vc - Math::cross(rotateSpeed_w, mc_w1);
    acceleration_l_ = toBody(acc_w);
}

}  // namespace Karvex
