// The out-of-line parts of Halvek/Elementary.h: the long remainder and the
// body of pow.
#include "Halvek/Elementary.h"

namespace Karvex {
namespace Portable {
namespace detail {

namespace {

constexpr std::uint64_t kMantissa = (std::uint64_t(1) << 52) - 1;
constexpr std::uint64_t kHidden = std::uint64_t(1) << 52;

// a = m * 2^(e - 1075) with 2^52 <= m < 2^53, for finite a > 0.
void unpack(double a, std::uint64_t& m, int& e) {
    const std::uint64_t b = bitsOf(a);
    e = int(b >> 52);
    m = b & kMantissa;
    if (e == 0) {  // subnormal
        e = 1;
        while (!(m & kHidden)) {
            m <<= 1;
            --e;
        }
    } else {
        m |= kHidden;
    }
}

// log(a) = hi + lo to about 2^-100 absolute, for finite a > 0. Rough (the
// quotient's tail left out, about 2^-61 absolute) asks for less: enough for
// a power of at most 8, whose error it multiplies by at most 8.
template <bool Rough>
void logParts(double a, double& hi, double& lo) {
    std::uint64_t b = bitsOf(a);
    int e = int(b >> 52) - 1023;
    if (e == -1023) {  // subnormal: scale it into the normal range first
        b = bitsOf(a * 0x1p54);
        e = int(b >> 52) - 1023 - 54;
    }
    const int i = int((b >> 45) & 127);
    const double m = fromBits((b & kMantissa) | (std::uint64_t(1023) << 52));  // [1, 2)
    // c = 1 + (i + 1/2)/128, the table's point nearest m.
    const double c = fromBits((std::uint64_t(1023) << 52) | (std::uint64_t(i) << 45) | (std::uint64_t(1) << 44));
    // f = (m - c)/(m + c) in two doubles; m - c is exact, m + c = s + sl.
    const double num = m - c;
    double s, sl;
    fastTwoSum(c, m, s, sl);
    const double fh = num / s;
    double fl = 0.0;
    if (!Rough) {
        double p, pe;
        twoProduct(fh, s, p, pe);
        fl = (((num - p) - pe) - fh * sl) / s;
    }
    // log m = log c + 2 atanh f = log c + 2f + f w G(w), w = f^2.
    const double w = fh * fh;
    const double g = (fh * w) * (kLog[0] + w * (kLog[1] + w * kLog[2]));
    const double ed = double(e);
    double s1, t1, s2, t2;
    twoSum(ed * kLn2Hi, kLogTable[2 * i], s1, t1);
    twoSum(s1, 2.0 * fh, s2, t2);
    const double rest = (t1 + t2) + (ed * kLn2Lo + (kLogTable[2 * i + 1] + (Rough ? g : 2.0 * fl + g)));
    twoSum(s2, rest, hi, lo);
}

}  // namespace

double fmodLarge(double ax, double ay) {
    std::uint64_t mx, my;
    int ex, ey;
    unpack(ax, mx, ex);
    unpack(ay, my, ey);
    // mx * 2^(ex - ey) mod my, one bit at a time; mx < 2 my throughout.
    for (; ex > ey; --ex) {
        if (mx >= my) mx -= my;
        mx <<= 1;
    }
    if (mx >= my) mx -= my;
    if (mx == 0) return 0.0;
    return scale2(double(mx), ey - 1075);  // exact: the remainder is representable
}

double powFinite(double ax, double y) {
    if (ax == 1.0) return 1.0;  // exactly, for every y (the log below is only near 0 there)
    double lh, ll;
    if (std::fabs(y) <= 8.0)
        logParts<true>(ax, lh, ll);
    else
        logParts<false>(ax, lh, ll);
    const double approx = y * lh;
    if (approx > kExpOverflow) return kInf;
    if (approx < kExpUnderflow) return 0.0;
    double zh, zl;
    twoProduct(y, lh, zh, zl);
    zl = zl + y * ll;
    double h, l;
    fastTwoSum(zh, zl, h, l);
    return expCore<true>(h, l);  // near the top, its scaling overflows to +inf where the result does
}

}  // namespace detail
}  // namespace Portable
}  // namespace Karvex
