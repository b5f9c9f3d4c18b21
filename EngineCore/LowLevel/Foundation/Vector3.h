/*
 * Scalar 3D vector arithmetic, mostly inline and usable in constant expressions. Operators and
 * products return new values, while the compound operators, Normalize and Project write into the
 * vector itself. Only Project needs the matrix type, so it is defined out of line and a forward
 * declaration is enough here.
 */
#pragma once

#include <cmath>

#if defined(__SSE2__) && !defined(QUORIN_NO_SIMD)
// Needs an SSE2 target and no QUORIN_NO_SIMD; the class below stays scalar either way.
#define QUORIN_MATH_SSE 1
#include <emmintrin.h>
#endif

namespace Quorin::EngineCore
{
class Matrix44;

// Three floats without padding: vertex buffers and file records hold them packed.
class Vector3
{
public:
    float x;
    float y;
    float z;

    constexpr Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3(float fX, float fY, float fZ) : x(fX), y(fY), z(fZ) {}

    // -0 counts as zero.
    [[nodiscard]] constexpr bool IsZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
    [[nodiscard]] constexpr float GetSquaredLength() const { return x * x + y * y + z * z; }
    [[nodiscard]] float GetLength() const { return std::sqrt(GetSquaredLength()); }

    // A zero vector stays zero.
    Vector3& Normalize()
    {
        const float length = GetLength();
        // Squares of very small components underflow, so (1e-30, 0, 0) also has length 0 and stays
        // as it is. A NaN length fails the test too.
        if (length > 0.0f)
        {
            // One division serves three components: (3, 0, 4) has length 5 and becomes about (0.6,
            // 0, 0.8).
            const float inverse = 1.0f / length;
            x *= inverse;
            y *= inverse;
            z *= inverse;
        }
        return *this;
    }
    [[nodiscard]] Vector3 GetNormalized() const { return Vector3(*this).Normalize(); }

    // (p, 1)·m divided by the resulting w; a w of exactly 0 leaves the undivided coordinates.
    void Project(const Matrix44& m, const Vector3& p);

    constexpr Vector3& operator+=(const Vector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    constexpr Vector3& operator-=(const Vector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    constexpr Vector3& operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
};

constexpr Vector3 operator+(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
constexpr Vector3 operator-(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
constexpr Vector3 operator-(const Vector3& v) { return Vector3(-v.x, -v.y, -v.z); }
constexpr Vector3 operator*(const Vector3& v, float f) { return Vector3(v.x * f, v.y * f, v.z * f); }
constexpr Vector3 operator*(float f, const Vector3& v) { return Vector3(v.x * f, v.y * f, v.z * f); }
constexpr bool operator==(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
constexpr bool operator!=(const Vector3& a, const Vector3& b) { return !(a == b); }

[[nodiscard]] constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Order matters: x cross y gives z, y cross x gives -z. Parallel or zero operands give a zero
// vector.
[[nodiscard]] constexpr Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// Component by component.
[[nodiscard]] constexpr Vector3 MultiplyComponents(const Vector3& a, const Vector3& b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }
}
