#include "Tobrin/AIHAirplane.h"

#include <algorithm>
#include <cmath>

#include "Halvek/Angles.h"
#include "Halvek/Atmosphere.h"
#include "Halvek/Elementary.h"

namespace Karvex {
namespace Tobrin {

using Vec = Math::Vector<3, double>;

namespace {

constexpr double kStep = 0.04;                        // s between recomputations
constexpr double kMinAirspeed = 0.1;                  // m/s at or below which a point gives no force
constexpr double kStabSetting = 0.06981317007977318;  // stabiliser setting angle, 4 degrees, rad
constexpr double kCoefLimit = 1.5;                    // bound of the sine terms: the surfaces stall beyond it

// Half the tail arm ahead of the mass centre cx, at the tail's height.
Vec forePoint(double cx, const Vec& tail) { return Vec((3.0 * cx - tail.x) / 2.0, tail.y, 0.0); }

double clampCoef(double c) { return std::max(-kCoefLimit, std::min(c, kCoefLimit)); }

// Height of world point X over the ground plane through P0 with normal n,
// measured along the normal. A normal whose n.y is 0 or not finite (a vertical
// wall, a zero or NaN vector) has no height to offer: the division by n.y
// would hand NaN or infinity to the wind query. Whenever the height does not
// come out finite, the ground is taken as level at P0's height, the height the
// drag's wind query uses anyway. A downward normal is taken as given.
double heightOverSurface(const Vec& X, const Vec& P0, const Vec& n) {
    const double h = (X.y - (P0.y - (n.x * (X.x - P0.x) + n.z * (X.z - P0.z)) / n.y)) * n.y;
    return std::isfinite(h) ? h : X.y - P0.y;
}

}  // namespace

AIHAirplane::AIHAirplane(DynamicBody* b) : AIHAirplane(b, AIHAirplaneInit()) {}

AIHAirplane::AIHAirplane(DynamicBody* b, const AIHAirplaneInit& p)
    : Optimizable(kStep),
      atmosphere(currentAtmosphere()),
      body(b),
      force_l(),
      moment_l(),
      wind_l(),
      dragCoef0(p.dragCoef0),
      dragCoef90(p.dragCoef90),
      dragArea(p.dragArea),
      tailPos_l(p.tailPos_l),
      hStabLiftFactor(p.hStabLiftFactor),
      vStabSideFactor(p.vStabSideFactor),
      hStabArea(p.hStabArea),
      vStabArea(p.vStabArea),
      forePos_l(forePoint(b->massCenter_l.x, p.tailPos_l)),
      surfacePoint_w(),
      surfaceNormal_w(0.0, 1.0, 0.0),
      tailBroken(false) {}

AIHAirplane::~AIHAirplane() = default;

void AIHAirplane::init(const AIHAirplaneInit& p) {
    dragCoef0 = p.dragCoef0;
    dragCoef90 = p.dragCoef90;
    dragArea = p.dragArea;
    tailPos_l = p.tailPos_l;
    hStabLiftFactor = p.hStabLiftFactor;
    vStabSideFactor = p.vStabSideFactor;
    hStabArea = p.hStabArea;
    vStabArea = p.vStabArea;
    forePos_l = forePoint(body->massCenter_l.x, tailPos_l);
}

void AIHAirplane::doSimulate() {
    force_l = Vec();
    moment_l = Vec();

    const Vec B = body->position_w;
    const Vec G = body->massCenter_l;  // moments are taken about today's mass centre
    const Vec& P0 = surfacePoint_w;
    const Vec& n = surfaceNormal_w;

    double pressure = 0.0, temperature = 0.0, soundSpeed = 0.0, rho = 0.0;
    atmosphere->getAirState(B, &pressure, &temperature, &soundSpeed, &rho);
    rho = Weather::usableDensity(rho);

    // The body's state as the three contributions read it, taken once: the
    // body does not move during a recomputation. v_l + w_l x p is what
    // calcSpeedInPoint_l(p) sums, and the float attitude widened once is
    // what rotate() widens element by element (its transpose, element for
    // element, is getOrientationT()).
    const Vec v_l = body->getVelocity_l();
    const Vec w_l = body->getRotateSpeed_l();
    const Math::Matrix<3, float> Mf = body->getOrientation();
    Math::Matrix<3, double> M;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            M.m[i][k] = double(Mf.m[i][k]);

    // Tail surfaces, in the air at the tail; the stabiliser is set 4 degrees nose-up.
    {
        const Vec X = B + Math::rotate(M, tailPos_l);
        wind_l = Math::rotateT(M, atmosphere->getWindVelocity(X, heightOverSurface(X, P0, n)));
        const Vec va = v_l + Math::cross(w_l, tailPos_l) - wind_l;
        const double V = Math::length(va);
        if (V > kMinAirspeed && !tailBroken) {
            double alpha = 0.0, beta = 0.0;
            calcAnglesOfAttackAndSlipByVector3D(va / V, &alpha, &beta);
            const double q = 0.5 * rho * V * V;
            const double cy = clampCoef(Portable::sin(alpha + kStabSetting) * hStabLiftFactor) * hStabArea;
            const double cz = -clampCoef(Portable::sin(beta) * vStabSideFactor) * vStabArea;
            force_l = Vec(0.0, q * cy, q * cz);
            moment_l = Math::cross(tailPos_l - G, force_l);
        }
    }

    // Fore surfaces: half a stabiliser without setting angle and a full fin.
    {
        const Vec X = B + Math::rotate(M, forePos_l);
        wind_l = Math::rotateT(M, atmosphere->getWindVelocity(X, heightOverSurface(X, P0, n)));
        const Vec va = v_l + Math::cross(w_l, forePos_l) - wind_l;
        const double V = Math::length(va);
        if (V > kMinAirspeed) {
            double alpha = 0.0, beta = 0.0;
            calcAnglesOfAttackAndSlipByVector3D(va / V, &alpha, &beta);
            const double q = 0.5 * rho * V * V;
            const double cy = clampCoef(Portable::sin(alpha) * hStabLiftFactor) * hStabArea * 0.5;
            const double cz = -clampCoef(Portable::sin(beta) * vStabSideFactor) * vStabArea;
            const Vec F(0.0, q * cy, q * cz);
            force_l += F;
            moment_l += Math::cross(forePos_l - G, F);
        }
    }

    // Airframe drag at the body's reference point, against the airflow; it
    // acts at the mass centre and so adds no moment. The wind query takes the
    // height over the surface point, without the slope.
    {
        wind_l = Math::rotateT(M, atmosphere->getWindVelocity(B, B.y - P0.y));
        const Vec va = v_l - wind_l;
        const double V = Math::length(va);
        if (V > kMinAirspeed) {
            const Vec u = va / V;
            const double s = Portable::sin(calcSolidAngleOfAttackByVector3D(u));
            const double cd = s * s * (dragCoef90 - dragCoef0) + dragCoef0;
            force_l -= u * (cd * 0.5 * rho * V * V * dragArea);
        }
    }
    // wind_l is left at the body's position for the owner's rotor.
}

}  // namespace Tobrin
}  // namespace Karvex
