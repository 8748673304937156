// Records with a distinct value in every number of every field, each within
// the field's bounds and unlike the default, so that a field lost, swapped
// or copied to the wrong place on any way through the bindings shows.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "FieldList.h"

namespace tobrin_test {

// Number k of a record: awkward mantissas (thirds), both signs where the
// bounds allow, and a subnormal in a field that takes any value.
inline double distinctNumber(const Karvex::Tobrin::fields::FieldInfo& f, int k) {
    if (f.max >= Karvex::Tobrin::fields::kAny)
        return k == 0 ? 4.9e-324 : (k % 2 ? -1.0 : 1.0) * (k + 1.0 / 3.0) * 1e-3;
    const double fraction = 0.05 + 0.9 * std::fmod(k * 0.618033988749895, 1.0);
    return f.min + (f.max - f.min) * fraction / 3.0 * 2.0;
}

// Gives each field it visits its distinct values, counting on from the last:
// integers one step from what they hold (wrapping within the bounds),
// numbers distinctNumber. Visiting the C++ record and the C struct in list
// order gives both the same values.
struct DistinctFill {
    int k = 0;
    template <class T>
    void operator()(const Karvex::Tobrin::fields::FieldInfo& f, T& member) {
        if constexpr (std::is_integral_v<T>) {
            const long span = long(f.max) - long(f.min) + 1;
            member = T(long(f.min) + (long(member) - long(f.min) + 1 + k) % span);
            ++k;
        } else {
            Karvex::Tobrin::fields::forEachNumber(member, [this, &f](double& v) { v = distinctNumber(f, k++); });
        }
    }
};

template <class R>
R distinctRecord() {
    R r;
    DistinctFill fill;
    Karvex::Tobrin::fields::forEachField(r, fill);
    return r;
}

// Every number and integer of a record as bits, in list order, with its
// field's name: two records agree when these agree.
struct FieldBits {
    std::string name;
    std::vector<unsigned long long> bits;
};

template <class R>
std::vector<FieldBits> bitsOf(const R& r) {
    std::vector<FieldBits> out;
    Karvex::Tobrin::fields::forEachField(r, [&out](const Karvex::Tobrin::fields::FieldInfo& f, const auto& member) {
        using T = std::remove_const_t<std::remove_reference_t<decltype(member)>>;
        FieldBits b{f.name, {}};
        if constexpr (std::is_integral_v<T>) {
            b.bits.push_back(static_cast<unsigned long long>(member));
        } else {
            Karvex::Tobrin::fields::forEachNumber(member, [&b](const double& v) {
                unsigned long long u;
                std::memcpy(&u, &v, sizeof u);
                b.bits.push_back(u);
            });
        }
        out.push_back(b);
    });
    return out;
}

// Every listed field of a and b has the same bits (a failure names the field).
template <class R>
void expectSameBits(const R& a, const R& b) {
    const auto x = bitsOf(a), y = bitsOf(b);
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(x[i].bits, y[i].bits) << x[i].name;
}

}  // namespace tobrin_test
