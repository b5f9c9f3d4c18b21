#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
class Plane;
class Quaternion;
class Vector2;

// Sixteen floats row after row; points are row vectors multiplied on the left, rows 0 to 2 are the
// images of the axes and elements 12 to 14 the translation. That is OpenGL's column-major layout of
// the same transform, so the device takes the floats as they are.
class Matrix44
{
public:
    float m[16];

    constexpr Matrix44() : m{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f} {}
    constexpr Matrix44(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9, float m10,
                       float m11, float m12, float m13, float m14, float m15)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}
    {
    }

    void SetIdentity() { *this = Matrix44(); }

    // this = B·A: B applies first, then A. `this` may be A or B.
    void Multiply(const Matrix44& A, const Matrix44& B);

    // Gauss-Jordan elimination with partial pivoting; only an exactly zero pivot fails, and a failure
    // leaves the matrix as it was.
    bool Invert();
    bool Invert(const Matrix44& source)
    {
        *this = source;
        return Invert();
    }

    // Strided vertex data in place or into another buffer (strides in bytes): vectors through the
    // 3 × 3 block, points with the translation too (no division by w).
    void TransformVectors(uint32 count, const void* source, uint32 sourceStride, void* destination, uint32 destinationStride) const;
    void TransformPoints(uint32 count, const void* source, uint32 sourceStride, void* destination, uint32 destinationStride) const;

    void TransformVector4(float* output, const float* input) const
    {
        const float x = input[0], y = input[1], z = input[2], w = input[3];
        for (int c = 0; c < 4; ++c)
            output[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + w * m[12 + c];
    }
    void TransformVector3(float* output, const float* input) const
    {
        const float x = input[0], y = input[1], z = input[2];
        for (int c = 0; c < 3; ++c)
            output[c] = x * m[c] + y * m[4 + c] + z * m[8 + c];
    }
    void TransformPoint3(float* output, const float* input) const
    {
        const float x = input[0], y = input[1], z = input[2];
        for (int c = 0; c < 3; ++c)
            output[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    }
    [[nodiscard]] Vector3 TransformVector(const Vector3& v) const
    {
        return Vector3(v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9], v.x * m[2] + v.y * m[6] + v.z * m[10]);
    }
    [[nodiscard]] Vector3 TransformPoint(const Vector3& p) const
    {
        return Vector3(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                       p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
    }

    // A placement: the three axis rows and the translation, right column 0, 0, 0, 1.
    void SetRows(const Vector3& X, const Vector3& Y, const Vector3& Z, const Vector3& t)
    {
#if QUORIN_MATH_SSE
        // Whole-row stores, so that a following Multiply reads them back without a store-forwarding stall.
        _mm_storeu_ps(m, _mm_setr_ps(X.x, X.y, X.z, 0.0f));
        _mm_storeu_ps(m + 4, _mm_setr_ps(Y.x, Y.y, Y.z, 0.0f));
        _mm_storeu_ps(m + 8, _mm_setr_ps(Z.x, Z.y, Z.z, 0.0f));
        _mm_storeu_ps(m + 12, _mm_setr_ps(t.x, t.y, t.z, 1.0f));
#else
        *this = Matrix44{X.x, X.y, X.z, 0.0f, Y.x, Y.y, Y.z, 0.0f, Z.x, Z.y, Z.z, 0.0f, t.x, t.y, t.z, 1.0f};
#endif
    }
    [[nodiscard]] Vector3 GetRow(uint32 row) const { return Vector3(m[4 * row], m[4 * row + 1], m[4 * row + 2]); }
    void SetRow(uint32 row, const Vector3& v)
    {
        m[4 * row] = v.x;
        m[4 * row + 1] = v.y;
        m[4 * row + 2] = v.z;
    }

    // Placement matrices: applied to a row vector, scale, then shear, then rotation, then translation.
    void CreateTranslationRotation(const Vector3& t, const Quaternion& q);
    // The rotation applies before the existing 3 × 3 block; row 3 and the right column stay.
    void Rotate(const Quaternion& q);
    void CreateTransfo(const Vector3& t, const Quaternion& q, const Vector3& scale, const Vector3& shear);
    // The exact inverse of `CreateTransfo` without shear; with shear only close to it.
    void CreateTransfoInv(const Vector3& t, const Quaternion& q, const Vector3& scale, const Vector3& shear);
    // Both at once: this = CreateTransfo, inverse = CreateTransfoInv, from one rotation matrix.
    void CreateTransfoWithInverse(Matrix44& inverse, const Vector3& t, const Quaternion& q, const Vector3& scale, const Vector3& shear);
    // A placement under a parent: this = Multiply(parent, CreateTransfo(...)) and
    // inverse = Multiply(CreateTransfoInv(...), parentInverse), without storing the local matrices.
    void CreateTransfoUnder(const Matrix44& parent, const Matrix44& parentInverse, Matrix44& inverse, const Vector3& t, const Quaternion& q,
                            const Vector3& scale, const Vector3& shear);
    // Splits into translation, rotation, scale and shear; false (outputs untouched) when the matrix has no
    // usable w or a flat axis.
    [[nodiscard]] bool Decompose(Vector3& t, Quaternion& q, Vector3& scale, Vector3& shear) const;

    // Z points from the target to the position; X = up × Z is not normalised.
    void CreateLookAt(const Vector3& position, const Vector3& target, const Vector3& up, const Vector3& scale);
    // Y is the axis; Z points from the target towards the position at right angles to the axis.
    void CreateAxisAligned(const Vector3& position, const Vector3& target, const Vector3& axis, const Vector3& scale);

    // OpenGL conventions: the camera looks down -z.
    void CreateFrustumProjection(float left, float right, float bottom, float top, float near, float far);
    // phi is half the vertical field of view; m0 = m5·a/phi.
    void CreatePerspectiveProjection(float a, float phi, float near, float far, bool zeroToOneDepth);
    // The sub-rectangle (x0, y0)-(x1, y1) of the view window, in fractions of it.
    void CreatePerspectiveProjectionOffset(float a, float phi, float near, float far, float x0, float y0, float x1, float y1);
    void CreatePerspectiveProjectionShifted(float a, float phi, float near, float far, float shift, float distance);
    // Spans under 1e-6 give 0 in place of infinities.
    void CreateOrthographicProjection(const Vector2& min, const Vector2& max, float near, float far, bool zeroToOneDepth);
    // The identity with its third column replaced by the plane carried through m (planar reflections).
    void CreateClipPlaneMatrix(const Matrix44& source, const Plane& plane, bool flag);
};

#if QUORIN_MATH_SSE
namespace Matrix44SSE
{
// row·A for the rows of A in registers.
[[nodiscard]] inline __m128 RowTimes(__m128 row, __m128 a0, __m128 a1, __m128 a2, __m128 a3)
{
    __m128 sum = _mm_mul_ps(_mm_shuffle_ps(row, row, 0x00), a0);
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(row, row, 0x55), a1));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(row, row, 0xAA), a2));
    return _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(row, row, 0xFF), a3));
}
}
#endif

inline void Matrix44::Multiply(const Matrix44& A, const Matrix44& B)
{
#if QUORIN_MATH_SSE
    const __m128 a0 = _mm_loadu_ps(A.m);
    const __m128 a1 = _mm_loadu_ps(A.m + 4);
    const __m128 a2 = _mm_loadu_ps(A.m + 8);
    const __m128 a3 = _mm_loadu_ps(A.m + 12);
    __m128 b[4];
    for (int r = 0; r < 4; ++r)
        b[r] = _mm_loadu_ps(B.m + 4 * r);
    for (int r = 0; r < 4; ++r)
        _mm_storeu_ps(m + 4 * r, Matrix44SSE::RowTimes(b[r], a0, a1, a2, a3));
#else
    float result[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result[4 * r + c] = B.m[4 * r] * A.m[c] + B.m[4 * r + 1] * A.m[4 + c] + B.m[4 * r + 2] * A.m[8 + c] + B.m[4 * r + 3] * A.m[12 + c];
    for (int i = 0; i < 16; ++i)
        m[i] = result[i];
#endif
}
}
