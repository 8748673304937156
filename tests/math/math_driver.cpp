// Reads "name" then one argument (or two) per line in C99 hex notation and
// prints Karvex::Portable's result for each, also in hex, for
// tests/math_accuracy.py to compare against mpmath.
#include <Halvek/Elementary.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace P = Karvex::Portable;

int main() {
    char name[32];
    if (std::scanf("%31s", name) != 1) return 2;
    const std::string f = name;
    char a[64], b[64];
    while (std::scanf("%63s", a) == 1) {
        const double x = std::strtod(a, nullptr);
        double r;
        if (f == "atan2" || f == "pow" || f == "fmod") {
            if (std::scanf("%63s", b) != 1) return 2;
            const double y = std::strtod(b, nullptr);
            r = f == "atan2" ? P::atan2(x, y) : f == "pow" ? P::pow(x, y) : P::fmod(x, y);
        } else if (f == "sin") r = P::sin(x);
        else if (f == "cos") r = P::cos(x);
        else if (f == "atan") r = P::atan(x);
        else if (f == "asin") r = P::asin(x);
        else if (f == "acos") r = P::acos(x);
        else if (f == "exp") r = P::exp(x);
        else if (f == "modf") { double w; r = P::modf(x, &w); std::printf("%a ", w); }
        else if (f == "sinf") r = P::sin(float(x));
        else if (f == "cosf") r = P::cos(float(x));
        else if (f == "atanf") r = P::atan(float(x));
        else if (f == "expf") r = P::exp(float(x));
        else return 2;
        std::printf("%a\n", r);
    }
    return 0;
}
