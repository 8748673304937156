// Elementary functions that give the same bits on every IEEE-754 machine.
//
// The models and the platform layer call these instead of <cmath>'s sin,
// cos, atan, atan2, asin, acos, exp, pow, fmod and modf: a C library picks
// different code paths on different processors (with and without FMA, on
// other architectures) and their last bits differ, so a flight computed on
// one machine would drift from the same flight on another. These use only
// +, -, *, /, sqrt (all correctly rounded by IEEE-754) and exact operations
// (fabs, comparisons, bit moves), in a fixed order, in double precision;
// the float overloads compute in double too and round once. They must be compiled
// with -ffp-contract=off (the library's build sets it; a host that includes
// this header in its own physics must too), and no -ffast-math.
//
// Accuracy (measured against mpmath, see docs/determinism.md and
// tests/math_accuracy.py): at most 1 ulp, in the ranges below.
//   sin, cos      |x| <= 1.5 * 2^20 (1.57e6). Above it, finite x is first
//                 reduced by the double nearest 2 pi (exactly), so the
//                 result is deterministic and in [-1, 1] but drifts from
//                 the true sine by about |x| * 2^-53. Inf, NaN: NaN.
//   atan          every x. atan2: every pair; signed zeros and infinities
//                 as C99 says.
//   asin, acos    [-1, 1]; NaN outside.
//   exp           every x: +inf above 709.78, +0 below -745.13.
//   pow           x > 0, and x < 0 with integral y; as long as the result
//                 is a normal number. C99's special cases (pow(x, 0) = 1,
//                 pow(1, y) = 1, zeros, infinities, x < 0 with y not
//                 integral gives NaN).
//   fmod, modf    exact, every x (as IEEE-754 defines them).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Halvek/ElementaryConstants.h"
#include "Halvek/Export.h"

// Every double and float operation must round to its own type at once: x87
// arithmetic (i386 without SSE2, -mfpmath=387) keeps extended precision and
// would give other bits.
static_assert(FLT_EVAL_METHOD == 0, "Tobrin needs IEEE double and float arithmetic without extended precision");
static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<float>::is_iec559,
              "Tobrin needs IEEE-754 double and float");

namespace Karvex {
namespace Portable {
namespace detail {

inline std::uint64_t bitsOf(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

inline double fromBits(std::uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// Added to a double of magnitude below 2^51, it rounds it to an integer (to
// nearest), which then sits in the low bits of the sum.
constexpr double kShifter = 0x1.8p52;
constexpr double kInf = std::numeric_limits<double>::infinity();

// s + e == a + b exactly.
inline void twoSum(double a, double b, double& s, double& e) {
    s = a + b;
    const double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// The same, when a's exponent is at least b's.
inline void fastTwoSum(double a, double b, double& s, double& e) {
    s = a + b;
    e = b - (s - a);
}

// a = h + l with h of 26 significant bits (Veltkamp), |a| < 2^995.
inline void split(double a, double& h, double& l) {
    const double t = 134217729.0 * a;
    h = t - (t - a);
    l = a - h;
}

// p + e == a * b exactly (Dekker), without a fused multiply-add.
inline void twoProduct(double a, double b, double& p, double& e) {
    p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// 2^e for -1022 <= e <= 1023.
inline double pow2(int e) { return fromBits(std::uint64_t(e + 1023) << 52); }

// v * 2^m, rounded once (exact whenever the result is a normal number or
// representable), for |m| up to 2044.
inline double scale2(double v, int m) {
    if (m >= -1022 && m <= 1023) return v * pow2(m);
    const int a = m / 2;
    return (v * pow2(a)) * pow2(m - a);
}

// The integral part of 0 <= a < 2^52, exactly.
inline double truncPositive(double a) {
    double t = (a + 0x1p52) - 0x1p52;
    if (t > a) t -= 1.0;
    return t;
}

// x = n pi/2 + (hi + lo), |hi + lo| <= pi/4 (plus rounding), for
// |x| <= kReduceMax; returns n mod 4. Cody-Waite in four pieces, the first
// three exact products, the sums kept in two doubles.
inline int reduceHalfPi(double x, double& hi, double& lo) {
    const double t = x * kTwoOverPi + kShifter;
    const double k = t - kShifter;
    const int n = int(bitsOf(t) & 3);
    const double y = x - k * kPio2_1;  // exact: k * kPio2_1 is, and y is close to it
    double s1, e1, s2, e2;
    twoSum(y, -(k * kPio2_2), s1, e1);
    twoSum(s1, -(k * kPio2_3), s2, e2);
    fastTwoSum(s2, (e1 + e2) - k * kPio2_4, hi, lo);
    return n;
}

inline double sinPoly(double z) {
    return kSin[0] + z * (kSin[1] + z * (kSin[2] + z * (kSin[3] + z * (kSin[4] + z * (kSin[5] + z * kSin[6])))));
}

inline double cosPoly(double z) {
    return kCos[0] + z * (kCos[1] + z * (kCos[2] + z * (kCos[3] + z * (kCos[4] + z * kCos[5]))));
}

// sin and cos of x, |x| <= pi/4, and of hi + lo.
inline double sinKernel(double x) {
    const double z = x * x;
    return x + (x * z) * sinPoly(z);
}

inline double sinKernel(double hi, double lo) {
    const double z = hi * hi;
    return hi + ((hi * z) * sinPoly(z) + lo * (1.0 - 0.5 * z));
}

inline double cosKernel(double x) {
    const double z = x * x;
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * z) * cosPoly(z));
}

inline double cosKernel(double hi, double lo) {
    const double z = hi * hi;
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + ((z * z) * cosPoly(z) - hi * lo));
}

// The float overloads: the argument reduced in double with two pieces of
// pi/2 (enough for a float argument, whose distance to the nearest multiple
// is never below 2^-30 or so), kernels good to 2^-35, one rounding to float.
inline double sinKernelF(double x) {
    const double z = x * x;
    return x + (x * z) * (kSinF[0] + z * (kSinF[1] + z * (kSinF[2] + z * kSinF[3])));
}

inline double cosKernelF(double x) {
    const double z = x * x;
    return (1.0 - 0.5 * z) + (z * z) * (kCosF[0] + z * (kCosF[1] + z * (kCosF[2] + z * kCosF[3])));
}

inline int reduceHalfPiF(double x, double& r) {
    const double t = x * kTwoOverPi + kShifter;
    const double k = t - kShifter;
    r = (x - k * kPio2_1) - k * kPio2F_2;
    return int(bitsOf(t) & 3);
}

HALVEK_API double fmodLarge(double ax, double ay);  // ax >= 2 ay, both finite and positive

inline double atanPoly(double z) {
    return kAtan[0] +
           z * (kAtan[1] +
                z * (kAtan[2] +
                     z * (kAtan[3] +
                          z * (kAtan[4] +
                               z * (kAtan[5] +
                                    z * (kAtan[6] +
                                         z * (kAtan[7] +
                                              z * (kAtan[8] + z * (kAtan[9] + z * (kAtan[10] + z * kAtan[11]))))))))));
}

// atan(a + al) = hi + u + rest for a >= 0 (+inf too), |al| <= ulp(a): hi is
// atan(c) for the nearest of c = 0, 1/2, 1, 3/2, infinity, u the reduced
// argument and rest the small remainder; the callers add them with one
// rounding of consequence. With Tail false al is taken as zero.
template <bool Tail>
inline void atanParts(double a, double al, double& hi, double& u, double& rest) {
    // u = n / d; where d is rounded, dl is its error, and ul takes the
    // first-order correction -u dl / d.
    double ul = 0.0, bl = 0.0;
    if (a < 0.4375) {
        u = a;
        hi = 0.0;
        if (Tail) ul = al;
    } else if (a < 0.6875) {
        const double n = Tail ? (2.0 * a - 1.0) + 2.0 * al : 2.0 * a - 1.0;
        double d, dl;
        fastTwoSum(2.0, a, d, dl);
        u = n / d;
        ul = -(u * dl) / d;
        hi = kAtanHalfHi;
        bl = kAtanHalfLo;
    } else if (a < 1.1875) {
        const double n = Tail ? (a - 1.0) + al : a - 1.0;
        double d, dl;
        twoSum(a, 1.0, d, dl);
        u = n / d;
        ul = -(u * dl) / d;
        hi = kAtanOneHi;
        bl = kAtanOneLo;
    } else if (a < 2.4375) {
        const double n = Tail ? (a - 1.5) + al : a - 1.5;
        double h, he, d, dl;
        fastTwoSum(a, 0.5 * a, h, he);
        fastTwoSum(h, 1.0, d, dl);
        u = n / d;
        ul = -(u * (dl + he)) / d;
        hi = kAtanThreeHalvesHi;
        bl = kAtanThreeHalvesLo;
    } else {
        u = -1.0 / a;
        if (Tail) ul = al / (a * a);
        hi = kPio2Hi;
        bl = kPio2Lo;
    }
    const double z = u * u;
    const double t = (u * z) * atanPoly(z);
    rest = t + (ul + bl);
}

inline double asinPoly(double z) {
    double p = kAsin[13];
    for (int i = 12; i >= 0; --i) p = kAsin[i] + z * p;
    return p;
}

// For 0 <= z <= 1/4 and s = sqrt(z): s = sh + c to about 2^-100, sh with 21
// significant bits (so that sh * sh is exact).
inline void sqrtParts(double z, double& s, double& sh, double& c) {
    s = std::sqrt(z);
    sh = fromBits(bitsOf(s) & 0xffffffff00000000ull);
    c = s > 0.0 ? (z - sh * sh) / (s + sh) : 0.0;
}

inline double expPoly(double r) { return kExp[0] + r * (kExp[1] + r * (kExp[2] + r * (kExp[3] + r * kExp[4]))); }

// exp(x + xl) for kExpUnderflow <= x <= kExpOverflow (ln 2/32 * k + r,
// 2^(k/32) from the table).
template <bool Tail>
inline double expCore(double x, double xl) {
    const double t = x * kInvLn2x32 + kShifter;
    const double k = t - kShifter;
    const int ki = int(k);
    const int j = ki & 31;
    const int m = (ki - j) / 32;
    double r = (x - k * kLn2o32_1) - k * kLn2o32_2;
    if (Tail) r = r + xl;
    const double p = r + (r * r) * expPoly(r);
    const double th = kExp2Table[2 * j], tl = kExp2Table[2 * j + 1];
    return scale2(th + (tl + th * p), m);
}

HALVEK_API double powFinite(double ax, double y);  // ax finite and positive, y finite

}  // namespace detail

// The remainder of x / y with the sign of x, exact.
inline double fmod(double x, double y) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (!(ax < detail::kInf) || !(ay > 0.0)) return (x * y) / (x * y);  // x infinite or NaN, y zero or NaN
    if (ax < ay) return x;
    double r;
    if (ax - ay < ay)  // exact (ay <= ax < 2 ay): one subtraction is the remainder
        r = ax - ay;
    else
        r = detail::fmodLarge(ax, ay);
    return std::signbit(x) ? -r : r;
}

// The fractional part of x (sign of x), the integral part to *whole.
inline double modf(double x, double* whole) {
    const double ax = std::fabs(x);
    double t, f;
    if (ax < 0x1p52) {
        t = detail::truncPositive(ax);
        f = ax - t;
    } else {
        t = ax;
        f = ax == ax ? 0.0 : ax;
    }
    *whole = std::signbit(x) ? -t : t;
    return std::signbit(x) ? -f : f;
}

namespace detail {
// x's quarter turn and its rest hi + lo for a finite |x| = ax above pi/4:
// beyond kReduceMax, x is first reduced exactly by the double nearest 2 pi.
inline int quadrant(double x, double ax, double& hi, double& lo) {
    return reduceHalfPi(ax <= kReduceMax ? x : fmod(x, kTwoPi), hi, lo);
}
}  // namespace detail

inline double sin(double x) {
    const double ax = std::fabs(x);
    if (ax <= detail::kPio4) return ax < 0x1p-26 ? x : detail::sinKernel(x);
    if (!(ax < detail::kInf)) return x - x;
    double hi, lo;
    const int n = detail::quadrant(x, ax, hi, lo);
    switch (n) {
        case 0: return detail::sinKernel(hi, lo);
        case 1: return detail::cosKernel(hi, lo);
        case 2: return -detail::sinKernel(hi, lo);
        default: return -detail::cosKernel(hi, lo);
    }
}

inline double cos(double x) {
    const double ax = std::fabs(x);
    if (ax <= detail::kPio4) return ax < 0x1p-27 ? 1.0 : detail::cosKernel(x);
    if (!(ax < detail::kInf)) return x - x;
    double hi, lo;
    const int n = detail::quadrant(x, ax, hi, lo);
    switch (n) {
        case 0: return detail::cosKernel(hi, lo);
        case 1: return -detail::sinKernel(hi, lo);
        case 2: return -detail::cosKernel(hi, lo);
        default: return detail::sinKernel(hi, lo);
    }
}

inline double atan(double x) {
    const double ax = std::fabs(x);
    if (ax < 0x1p-27) return x;
    double hi, u, rest;
    detail::atanParts<false>(ax, 0.0, hi, u, rest);  // NaN takes the last branch and stays NaN
    double r;
    if (hi == 0.0) {
        r = u + rest;
    } else {
        double s, e;
        detail::twoSum(hi, u, s, e);
        r = s + (e + rest);
    }
    return std::signbit(x) ? -r : r;
}

inline double atan2(double y, double x) {
    using namespace detail;
    if (x != x || y != y) return x + y;
    const double ax = std::fabs(x), ay = std::fabs(y);
    const bool yneg = std::signbit(y), xneg = std::signbit(x);
    double r;
    if (ay == 0.0) {
        if (!xneg) return y;
        r = kPiHi;
    } else if (ax == 0.0 || (ay == kInf && ax < kInf)) {
        r = kPio2Hi;
    } else if (ax == kInf) {
        r = ay == kInf ? (xneg ? kThreePio4 : kPio4) : (xneg ? kPiHi : 0.0);
    } else {
        const bool swap = ay > ax;
        double num = swap ? ax : ay, den = swap ? ay : ax;
        // The quotient in two doubles, q + ql = num / den to about 2^-106;
        // below 2^-60, atan q rounds to q and the remainder is not needed.
        const double q = num / den;
        double ql = 0.0;
        if (q > 0x1p-60) {
            // Scaled (exactly) so that the remainder's products neither
            // overflow nor underflow: num >= 2^-60 den here.
            if (den > 0x1p900) {
                num *= 0x1p-600;
                den *= 0x1p-600;
            } else if (den < 0x1p-900) {
                num *= 0x1p600;
                den *= 0x1p600;
            }
            double p, pe;
            twoProduct(q, den, p, pe);
            ql = ((num - p) - pe) / den;
        }
        double hi, u, rest;
        atanParts<true>(q, ql, hi, u, rest);
        // The angle is C + s * (hi + u + rest), C one of 0, pi/2, pi.
        if (!swap && !xneg && hi == 0.0) {
            r = u + rest;
        } else {
            const double ch = swap ? kPio2Hi : xneg ? kPiHi : 0.0, cl = swap ? kPio2Lo : xneg ? kPiLo : 0.0;
            const double s = (swap == xneg) ? 1.0 : -1.0;
            double a, e, a2, e2;
            twoSum(ch, s * hi, a, e);
            twoSum(a, s * u, a2, e2);
            r = a2 + ((e + e2) + (cl + s * rest));
        }
    }
    return yneg ? -r : r;
}

inline double asin(double x) {
    using namespace detail;
    const double ax = std::fabs(x);
    if (ax <= 0.5) {
        if (ax < 0x1p-26) return x;
        const double z = x * x;
        return x + (x * z) * asinPoly(z);
    }
    if (!(ax <= 1.0)) return (x - x) / (x - x);
    // asin x = pi/2 - 2 asin(sqrt((1 - x)/2)), z exact.
    const double z = 0.5 - 0.5 * ax;
    double s, sh, c;
    sqrtParts(z, s, sh, c);
    const double tail = 2.0 * c + 2.0 * ((s * z) * asinPoly(z));
    double a, e;
    twoSum(kPio2Hi, -2.0 * sh, a, e);
    const double r = a + (e + (kPio2Lo - tail));
    return std::signbit(x) ? -r : r;
}

inline double acos(double x) {
    using namespace detail;
    const double ax = std::fabs(x);
    if (ax <= 0.5) {
        if (ax < 0x1p-57) return kPio2Hi;
        const double z = x * x;
        double a, e;
        twoSum(kPio2Hi, -x, a, e);
        return a + (e + (kPio2Lo - (x * z) * asinPoly(z)));
    }
    if (!(ax <= 1.0)) return (x - x) / (x - x);
    // acos x = 2 asin(sqrt((1 - x)/2)), acos(-x) = pi - acos x; z exact.
    const double z = 0.5 - 0.5 * ax;
    double s, sh, c;
    sqrtParts(z, s, sh, c);
    const double tail = 2.0 * c + 2.0 * ((s * z) * asinPoly(z));
    if (!std::signbit(x)) return 2.0 * sh + tail;
    double a, e;
    twoSum(kPiHi, -2.0 * sh, a, e);
    return a + (e + (kPiLo - tail));
}

inline double exp(double x) {
    using namespace detail;
    if (x != x) return x + x;
    if (x > kExpOverflow) return kInf;
    if (x < kExpUnderflow) return 0.0;
    return expCore<false>(x, 0.0);
}

// x^y, C99's special cases first.
inline double pow(double x, double y) {
    using namespace detail;
    if (x > 0.0 && x < kInf && std::fabs(y) < kInf) return powFinite(x, y);  // the usual case
    if (y == 0.0 || x == 1.0) return 1.0;
    if (x != x || y != y) return x + y;
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (ay == kInf) {
        if (ax == 1.0) return 1.0;
        return ((ax < 1.0) == (y < 0.0)) ? kInf : 0.0;
    }
    bool integral = true, odd = false;
    if (ay < 0x1p53) {
        const double t = truncPositive(ay);
        integral = t == ay;
        odd = integral && (std::uint64_t(t) & 1u);
    }
    const bool negative = std::signbit(x) && odd;
    double r;
    if (ax == 0.0) {
        r = y < 0.0 ? kInf : 0.0;
    } else if (ax == kInf) {
        r = y < 0.0 ? 0.0 : kInf;
    } else if (x < 0.0 && !integral) {
        return (x - x) / (x - x);
    } else {
        r = powFinite(ax, y);
    }
    return negative ? -r : r;
}

inline float sin(float xf) {
    const double x = xf, ax = std::fabs(x);
    if (ax <= detail::kPio4) return float(detail::sinKernelF(x));
    if (!(ax <= detail::kReduceMax)) return float(sin(x));  // far, infinite or NaN
    double r;
    switch (detail::reduceHalfPiF(x, r)) {
        case 0: return float(detail::sinKernelF(r));
        case 1: return float(detail::cosKernelF(r));
        case 2: return float(-detail::sinKernelF(r));
        default: return float(-detail::cosKernelF(r));
    }
}

inline float cos(float xf) {
    const double x = xf, ax = std::fabs(x);
    if (ax <= detail::kPio4) return float(detail::cosKernelF(x));
    if (!(ax <= detail::kReduceMax)) return float(cos(x));
    double r;
    switch (detail::reduceHalfPiF(x, r)) {
        case 0: return float(detail::cosKernelF(r));
        case 1: return float(-detail::sinKernelF(r));
        case 2: return float(-detail::cosKernelF(r));
        default: return float(detail::sinKernelF(r));
    }
}
inline float atan(float x) { return float(atan(double(x))); }
inline float exp(float x) { return float(exp(double(x))); }

}  // namespace Portable
}  // namespace Karvex
