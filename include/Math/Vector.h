// Three-component vector of the base library: plain data, value semantics.
#pragma once

#include <cmath>

namespace Math {

template <int N, typename T>
struct Vector;

// The library only ever needs three components; the specialisation keeps
// x, y, z as named public fields so that records stay plain aggregates.
template <typename T>
struct Vector<3, T> {
    T x;
    T y;
    T z;

    constexpr Vector() : x(0), y(0), z(0) {}
    constexpr Vector(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    constexpr Vector operator+(const Vector& o) const { return Vector(x + o.x, y + o.y, z + o.z); }
    constexpr Vector operator-(const Vector& o) const { return Vector(x - o.x, y - o.y, z - o.z); }
    constexpr Vector operator-() const { return Vector(-x, -y, -z); }
    constexpr Vector operator*(T s) const { return Vector(x * s, y * s, z * s); }
    constexpr Vector operator/(T s) const { return Vector(x / s, y / s, z / s); }
    Vector& operator+=(const Vector& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector& operator-=(const Vector& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector& operator*=(T s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr bool operator==(const Vector& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const Vector& o) const { return !(*this == o); }
};

template <typename T>
constexpr Vector<3, T> operator*(T s, const Vector<3, T>& v) {
    return v * s;
}

template <typename T>
constexpr T dot(const Vector<3, T>& a, const Vector<3, T>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <typename T>
constexpr Vector<3, T> cross(const Vector<3, T>& a, const Vector<3, T>& b) {
    return Vector<3, T>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

template <typename T>
inline T length(const Vector<3, T>& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

}  // namespace Math
