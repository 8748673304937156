// How the library's vectors and fixed arrays cross into Python: a vector is a
// 3-tuple of floats going out and anything with three numbers coming in
// (tuple, list, numpy array); a wrong length is a ValueError, a non-number a
// TypeError.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <type_traits>

#include "Math/Vector.h"

namespace tobrin_py {
using Vec3 = Math::Vector<3, double>;
}

namespace pybind11 {
namespace detail {

template <>
struct type_caster<tobrin_py::Vec3> {
    PYBIND11_TYPE_CASTER(tobrin_py::Vec3, const_name("tuple[float, float, float]"));

    bool load(handle src, bool convert) {
        if (!src || isinstance<str>(src) || isinstance<bytes>(src) || !PySequence_Check(src.ptr()))
            return false;
        const auto seq = reinterpret_borrow<sequence>(src);
        if (seq.size() != 3)
            throw value_error("a vector has 3 components (x, y, z), got " + std::to_string(seq.size()));
        double v[3];
        for (std::size_t i = 0; i < 3; ++i) {
            make_caster<double> c;
            if (!c.load(seq[i], convert))
                return false;
            v[i] = cast_op<double>(c);
        }
        value = Math::Vector<3, double>(v[0], v[1], v[2]);
        return true;
    }

    static handle cast(const Math::Vector<3, double>& v, return_value_policy, handle) {
        return make_tuple(v.x, v.y, v.z).release();
    }
};

}  // namespace detail
}  // namespace pybind11

namespace tobrin_py {

// A number, or a TypeError that names the field.
inline double toDouble(const pybind11::handle& src, const char* name) {
    pybind11::detail::make_caster<double> c;
    if (!c.load(src, true))
        throw pybind11::type_error(std::string(name) + " takes numbers");
    return pybind11::detail::cast_op<double>(c);
}

// A fixed C++ array as nested tuples, and back from nested sequences of the
// same shape.
template <class T, std::size_t N>
pybind11::tuple toTuple(const T (&a)[N]) {
    pybind11::tuple t(N);
    for (std::size_t i = 0; i < N; ++i) {
        if constexpr (std::is_array_v<T>)
            t[i] = toTuple(a[i]);
        else
            t[i] = pybind11::float_(a[i]);
    }
    return t;
}

template <class T, std::size_t N>
void fromSequence(const pybind11::handle& src, T (&a)[N], const char* name) {
    if (pybind11::isinstance<pybind11::str>(src) || !PySequence_Check(src.ptr()))
        throw pybind11::type_error(std::string(name) + " takes a sequence");
    const auto seq = pybind11::reinterpret_borrow<pybind11::sequence>(src);
    if (seq.size() != N)
        throw pybind11::value_error(std::string(name) + " needs " + std::to_string(N) + " entries, got " +
                                    std::to_string(seq.size()));
    for (std::size_t i = 0; i < N; ++i) {
        if constexpr (std::is_array_v<T>)
            fromSequence(seq[i], a[i], name);
        else
            a[i] = toDouble(seq[i], name);
    }
}

}  // namespace tobrin_py
