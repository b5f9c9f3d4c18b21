#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

namespace Quorin::EngineCore
{
// A rotation. A row vector v turns into v·R(q), which is q⁻¹·v·q, so a·b turns by a first, then by b.
// Positive angles turn clockwise seen from the tip of the axis; all angles are radians.
class Quaternion
{
public:
    float x;
    float y;
    float z;
    float w;

    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternion(float fX, float fY, float fZ, float fW) : x(fX), y(fY), z(fZ), w(fW) {}

    // x, y and z zero (either sign) and |w| exactly 1.
    constexpr bool IsIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && (w == 1.0f || w == -1.0f); }

    // The engine's inverse: w negated.
    constexpr Quaternion GetInverse() const { return Quaternion(x, y, z, -w); }
    constexpr Quaternion GetConjugate() const { return Quaternion(-x, -y, -z, w); }
    constexpr float GetSquaredLength() const { return x * x + y * y + z * z + w * w; }

    // The rows of R(q): the images of the x, y and z axes. A quaternion too short to carry a direction
    // counts as the identity, so a zero rotation never turns into NaNs.
    void GetAxes(Vector3& X, Vector3& Y, Vector3& Z) const
    {
        if (IsIdentity())
        {
            X = Vector3(1.0f, 0.0f, 0.0f);
            Y = Vector3(0.0f, 1.0f, 0.0f);
            Z = Vector3(0.0f, 0.0f, 1.0f);
            return;
        }
        const float s = GetRotationScale();
        const float xs = x * s, ys = y * s, zs = z * s;
        const float xx = x * xs, yy = y * ys, zz = z * zs;
        const float xy = x * ys, xz = x * zs, yz = y * zs;
        const float wx = w * xs, wy = w * ys, wz = w * zs;
        X = Vector3(1.0f - (yy + zz), xy - wz, xz + wy);
        Y = Vector3(xy + wz, 1.0f - (xx + zz), yz - wx);
        Z = Vector3(xz - wy, yz + wx, 1.0f - (xx + yy));
    }

    // 2 / |q|², or 0 (no turn) for a quaternion of (next to) no length.
    float GetRotationScale() const
    {
        const float n = GetSquaredLength();
        return n >= 1e-30f ? 2.0f / n : 0.0f;
    }

    void SetAxisAngle(const Vector3& axis, float angle);
    // Qy(y), then Qz(z), then Qx(x).
    void SetEuler(float angleX, float angleY, float angleZ);
    void GetEuler(Vector3& angles) const;
    // Roll first, then pitch, then yaw; angles under 1e-6 are skipped.
    void SetYawPitchRoll(float yaw, float pitch, float roll);
    // The rotation whose R(q) has the rows X, Y and Z.
    void SetFromAxes(const Vector3& X, const Vector3& Y, const Vector3& Z);

    // Mode 0 keeps x, y and z with w implied non-negative; mode 1 drops the largest component and keeps
    // its index in the low bits of c1 and c2.
    void Compress16(int16& c0, int16& c1, int16& c2, uint32 mode) const;
    void Decompress16(int16 c0, int16 c1, int16 c2, uint32 mode);

    constexpr Quaternion& operator*=(const Quaternion& q) { return *this = *this * q; }

    friend constexpr Quaternion operator*(const Quaternion& a, const Quaternion& b)
    {
        return Quaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    }
};

constexpr Quaternion operator+(const Quaternion& a, const Quaternion& b) { return Quaternion(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
constexpr Quaternion operator-(const Quaternion& q) { return Quaternion(-q.x, -q.y, -q.z, -q.w); }
constexpr Quaternion operator*(const Quaternion& q, float f) { return Quaternion(q.x * f, q.y * f, q.z * f, q.w * f); }
constexpr Quaternion operator*(float f, const Quaternion& q) { return q * f; }
constexpr bool operator==(const Quaternion& a, const Quaternion& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
constexpr float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// v·R(q): v + s·(u × (u × v) − w·(u × v)) with u = (x, y, z) and s = 2/|q|², the same rotation as the
// matrix rows of `GetAxes` without building them.
inline Vector3 operator*(const Vector3& v, const Quaternion& q)
{
    const Vector3 u(q.x, q.y, q.z);
    const Vector3 uv = Cross(u, v);
    const Vector3 uuv = Cross(u, uv);
    const float s = q.GetRotationScale();
    return Vector3(v.x + s * (uuv.x - q.w * uv.x), v.y + s * (uuv.y - q.w * uv.y), v.z + s * (uuv.z - q.w * uv.z));
}
}
