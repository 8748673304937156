// 3x3 matrix of the base library, row-major, indexed M[row][column].
//
// As an orientation, row i is body axis i expressed in world axes, so a
// body-axes vector p has the world components p.x*row0 + p.y*row1 + p.z*row2:
// that is what rotate() computes. The transposed matrix carries world vectors
// into body axes with the same rotate().
#pragma once

#include "Math/Vector.h"

namespace Math {

template <int N, typename T>
struct Matrix {
    T m[N][N];

    T* operator[](int row) { return m[row]; }
    const T* operator[](int row) const { return m[row]; }

    static constexpr Matrix identity() {
        Matrix r{};
        for (int i = 0; i < N; ++i) r.m[i][i] = T(1);
        return r;
    }

    Matrix transposed() const {
        Matrix r{};
        for (int i = 0; i < N; ++i)
            for (int k = 0; k < N; ++k) r.m[i][k] = m[k][i];
        return r;
    }
};

// p.x*row0 + p.y*row1 + p.z*row2, in double precision whatever the matrix's
// element type (float elements are widened before use).
template <typename T, typename V>
inline Vector<3, V> rotate(const Matrix<3, T>& M, const Vector<3, V>& p) {
    return Vector<3, V>(p.x * V(M.m[0][0]) + p.y * V(M.m[1][0]) + p.z * V(M.m[2][0]),
                        p.x * V(M.m[0][1]) + p.y * V(M.m[1][1]) + p.z * V(M.m[2][1]),
                        p.x * V(M.m[0][2]) + p.y * V(M.m[1][2]) + p.z * V(M.m[2][2]));
}

// The same with the transposed matrix, p.x*column0 + p.y*column1 + p.z*column2:
// rotateT(M, p) equals rotate(M.transposed(), p) to the bit (the same
// products, summed in the same order) without building the transpose.
template <typename T, typename V>
inline Vector<3, V> rotateT(const Matrix<3, T>& M, const Vector<3, V>& p) {
    return Vector<3, V>(p.x * V(M.m[0][0]) + p.y * V(M.m[0][1]) + p.z * V(M.m[0][2]),
                        p.x * V(M.m[1][0]) + p.y * V(M.m[1][1]) + p.z * V(M.m[1][2]),
                        p.x * V(M.m[2][0]) + p.y * V(M.m[2][1]) + p.z * V(M.m[2][2]));
}

template <typename T, typename V>
inline Vector<3, V> row(const Matrix<3, T>& M, int r) {
    return Vector<3, V>(V(M.m[r][0]), V(M.m[r][1]), V(M.m[r][2]));
}

}  // namespace Math
