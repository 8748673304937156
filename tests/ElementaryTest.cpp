// The library's own elementary functions: the special values C99 gives them,
// signed zeros, the exact operations, and a few values hard for the range
// reduction. Their accuracy on whole ranges is tests/math_accuracy.py's.
#include "Halvek/Elementary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace P = Karvex::Portable;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 0x1.921fb54442d18p+1, kHalfPi = 0x1.921fb54442d18p+0;

// Same value and, for zeros, the same sign; NaN equals NaN.
::testing::AssertionResult same(double got, double want) {
    if (std::isnan(want) ? std::isnan(got) : (got == want && std::signbit(got) == std::signbit(want)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << got << " instead of " << want;
}

}  // namespace

TEST(Elementary, SpecialValues) {
    struct Case {
        const char* what;
        double got, want;
    };
    const Case cases[] = {
        {"sin(-0)", P::sin(-0.0), -0.0},
        {"sin(inf)", P::sin(kInf), kNaN},
        {"cos(nan)", P::cos(kNaN), kNaN},
        {"cos(-0)", P::cos(-0.0), 1.0},
        {"atan(-0)", P::atan(-0.0), -0.0},
        {"atan(-inf)", P::atan(-kInf), -kHalfPi},
        {"atan(nan)", P::atan(kNaN), kNaN},
        {"atan2(+0, +0)", P::atan2(0.0, 0.0), 0.0},
        {"atan2(-0, +0)", P::atan2(-0.0, 0.0), -0.0},
        {"atan2(+0, -0)", P::atan2(0.0, -0.0), kPi},
        {"atan2(-0, -1)", P::atan2(-0.0, -1.0), -kPi},
        {"atan2(1, -0)", P::atan2(1.0, -0.0), kHalfPi},
        {"atan2(-inf, 5)", P::atan2(-kInf, 5.0), -kHalfPi},
        {"atan2(inf, inf)", P::atan2(kInf, kInf), 0x1.921fb54442d18p-1},
        {"atan2(-inf, -inf)", P::atan2(-kInf, -kInf), -0x1.2d97c7f3321d2p+1},
        {"atan2(-3, inf)", P::atan2(-3.0, kInf), -0.0},
        {"atan2(3, -inf)", P::atan2(3.0, -kInf), kPi},
        {"atan2(nan, 1)", P::atan2(kNaN, 1.0), kNaN},
        {"asin(-1)", P::asin(-1.0), -kHalfPi},
        {"asin(-0)", P::asin(-0.0), -0.0},
        {"asin(1 + ulp)", P::asin(0x1.0000000000001p+0), kNaN},
        {"acos(1)", P::acos(1.0), 0.0},
        {"acos(-1)", P::acos(-1.0), kPi},
        {"acos(0)", P::acos(0.0), kHalfPi},
        {"acos(-2)", P::acos(-2.0), kNaN},
        {"exp(0)", P::exp(0.0), 1.0},
        {"exp(-inf)", P::exp(-kInf), 0.0},
        {"exp(710)", P::exp(710.0), kInf},
        {"exp(-746)", P::exp(-746.0), 0.0},
        {"exp(nan)", P::exp(kNaN), kNaN},
        {"pow(nan, 0)", P::pow(kNaN, 0.0), 1.0},
        {"pow(1, nan)", P::pow(1.0, kNaN), 1.0},
        {"pow(-1, -inf)", P::pow(-1.0, -kInf), 1.0},
        {"pow(0.5, inf)", P::pow(0.5, kInf), 0.0},
        {"pow(0.5, -inf)", P::pow(0.5, -kInf), kInf},
        {"pow(-0, -3)", P::pow(-0.0, -3.0), -kInf},
        {"pow(-0, 3)", P::pow(-0.0, 3.0), -0.0},
        {"pow(-0, 2)", P::pow(-0.0, 2.0), 0.0},
        {"pow(0, -0.5)", P::pow(0.0, -0.5), kInf},
        {"pow(-inf, 3)", P::pow(-kInf, 3.0), -kInf},
        {"pow(-inf, -2)", P::pow(-kInf, -2.0), 0.0},
        {"pow(-2, 0.5)", P::pow(-2.0, 0.5), kNaN},
        {"pow(10, 400)", P::pow(10.0, 400.0), kInf},
        {"pow(10, -400)", P::pow(10.0, -400.0), 0.0},
        {"fmod(inf, 1)", P::fmod(kInf, 1.0), kNaN},
        {"fmod(1, 0)", P::fmod(1.0, 0.0), kNaN},
        {"fmod(-2, inf)", P::fmod(-2.0, kInf), -2.0},
        {"fmod(-6, 3)", P::fmod(-6.0, 3.0), -0.0},
    };
    for (const Case& c : cases) EXPECT_TRUE(same(c.got, c.want)) << c.what;
}

// Exact results come out exact, and the values where range reduction
// cancels most: the doubles nearest pi and pi/2 (their sine and cosine are
// the rounding of pi, 2^-53 and 2^-54 in size, from mpmath).
TEST(Elementary, ExactAndHardValues) {
    EXPECT_TRUE(same(P::sin(kPi), 0x1.1a62633145c07p-53));
    EXPECT_TRUE(same(P::cos(kHalfPi), 0x1.1a62633145c07p-54));
    EXPECT_TRUE(same(P::sin(-kPi), -0x1.1a62633145c07p-53));
    EXPECT_TRUE(same(P::sin(1e6), -0x1.6664b2568d867p-2));
    EXPECT_TRUE(same(P::exp(1.0), 0x1.5bf0a8b145769p+1));
    EXPECT_TRUE(same(P::pow(2.0, 10.0), 1024.0));
    EXPECT_TRUE(same(P::pow(-1.5, 3.0), -3.375));
    EXPECT_TRUE(same(P::pow(0.25, -0.5), 2.0));
    EXPECT_TRUE(same(P::pow(9.0, 0.5), 3.0));
    // Remainders, checked with exact rational arithmetic.
    EXPECT_TRUE(same(P::fmod(1e300, 7.0), 1.0));
    EXPECT_TRUE(same(P::fmod(0x1.5p+200, 0x1.3p-3), 0x1.cp-5));
    EXPECT_TRUE(same(P::fmod(12345 * 0x1p-1074, 7 * 0x1p-1074), 4 * 0x1p-1074));
    EXPECT_TRUE(same(P::fmod(-100.0, 0x1.921fb54442d18p+2), -0x1.7024610015b98p+2));
    EXPECT_TRUE(same(P::fmod(10.0, 6.0), 4.0));
    double whole = 0.0;
    EXPECT_TRUE(same(P::modf(-3.25, &whole), -0.25));
    EXPECT_TRUE(same(whole, -3.0));
    EXPECT_TRUE(same(P::modf(-kInf, &whole), -0.0));
    EXPECT_TRUE(same(whole, -kInf));
    EXPECT_TRUE(same(P::modf(0x1p60 + 0x1p9, &whole), 0.0));
    EXPECT_TRUE(same(P::modf(kNaN, &whole), kNaN));
    EXPECT_TRUE(same(whole, kNaN));
}

// Far outside the reduction's range the sine is still finite and bounded,
// and odd; the float overloads keep the float type.
TEST(Elementary, FarArgumentsAndFloats) {
    for (double x : {2e6, 1e10, 1e300, 0x1.fffffffffffffp+1023}) {
        const double s = P::sin(x), c = P::cos(x);
        EXPECT_TRUE(s >= -1.0 && s <= 1.0) << x;
        EXPECT_TRUE(c >= -1.0 && c <= 1.0) << x;
        EXPECT_TRUE(same(P::sin(-x), -s)) << x;
    }
    static_assert(std::is_same_v<decltype(P::sin(1.0f)), float>);
    static_assert(std::is_same_v<decltype(P::exp(1.0f)), float>);
    EXPECT_EQ(P::cos(0.5f), 0x1.c1528p-1f);  // cos 0.5 = 0.87758256..., rounded to float
    EXPECT_EQ(P::atan(-3.0f), float(P::atan(-3.0)));
}
