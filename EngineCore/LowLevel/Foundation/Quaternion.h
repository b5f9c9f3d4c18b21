#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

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
    [[nodiscard]] constexpr bool IsIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && (w == 1.0f || w == -1.0f); }

    // The engine's inverse: w negated.
    [[nodiscard]] constexpr Quaternion GetInverse() const { return Quaternion(x, y, z, -w); }
    [[nodiscard]] constexpr Quaternion GetConjugate() const { return Quaternion(-x, -y, -z, w); }
    [[nodiscard]] constexpr float GetSquaredLength() const { return x * x + y * y + z * z + w * w; }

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

    // 2 / |q|². Near unit length the first order 2 - 2·(|q|² - 1) is within a float's rounding of the
    // quotient and spares the division. A quaternion of (next to) no length gets a large finite scale:
    // its x, y and z products are 0, so it does not turn instead of turning into NaNs.
    static constexpr float kMinimumSquaredLength = 1e-30f;
    [[nodiscard]] float GetRotationScale() const
    {
        const float n = GetSquaredLength();
        const float e = n - 1.0f;
        if (e < 1e-4f && e > -1e-4f)
            return 2.0f - 2.0f * e;
        return 2.0f / (n > kMinimumSquaredLength ? n : kMinimumSquaredLength);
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
        // The three vector lanes written alike, so that the compiler can run them side by side.
        return Quaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                          a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    }
};

constexpr Quaternion operator+(const Quaternion& a, const Quaternion& b) { return Quaternion(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
constexpr Quaternion operator-(const Quaternion& q) { return Quaternion(-q.x, -q.y, -q.z, -q.w); }
constexpr Quaternion operator*(const Quaternion& q, float f) { return Quaternion(q.x * f, q.y * f, q.z * f, q.w * f); }
constexpr Quaternion operator*(float f, const Quaternion& q) { return q * f; }
constexpr bool operator==(const Quaternion& a, const Quaternion& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
[[nodiscard]] constexpr float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The fraction t of the way from a to b along the shorter arc; linear weights where the arc is too
// short for its sine. Not normalised: callers that need a unit rotation normalise once at the end.
[[nodiscard]] inline Quaternion Slerp(const Quaternion& a, Quaternion b, float t)
{
    float d = Dot(a, b);
    if (d < 0.0f)
    {
        b = -b;
        d = -d;
    }
    float weightA = 1.0f - t;
    float weightB = t;
    if (1.0f - d > 1e-6f)
    {
        const float theta = std::acos(d);
        const float sinTheta = std::sin(theta);
        weightA = std::sin((1.0f - t) * theta) / sinTheta;
        weightB = std::sin(t * theta) / sinTheta;
    }
    return weightA * a + weightB * b;
}

// v·R(q): v + s·(u × (u × v) − w·(u × v)) with u = (x, y, z) and s = 2/|q|², the same rotation as the
// rows of `GetAxes` without building them.
inline Vector3 operator*(const Vector3& v, const Quaternion& q)
{
#if QUORIN_MATH_SSE
    // a × b is (a·b.yzx − a.yzx·b).yzx; the w lanes of the products cancel to 0.
    const __m128 qv = _mm_loadu_ps(&q.x);
    const __m128 vv = _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x)), _mm_load_ss(&v.z));
    const __m128 qYzx = _mm_shuffle_ps(qv, qv, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 uvZxy = _mm_sub_ps(_mm_mul_ps(qv, _mm_shuffle_ps(vv, vv, _MM_SHUFFLE(3, 0, 2, 1))), _mm_mul_ps(qYzx, vv));
    const __m128 uv = _mm_shuffle_ps(uvZxy, uvZxy, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 uvYzx = _mm_shuffle_ps(uvZxy, uvZxy, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 uuvZxy = _mm_sub_ps(_mm_mul_ps(qv, uvYzx), _mm_mul_ps(qYzx, uv));
    const __m128 uuv = _mm_shuffle_ps(uuvZxy, uuvZxy, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 w = _mm_shuffle_ps(qv, qv, _MM_SHUFFLE(3, 3, 3, 3));

    // 2/|q|² in every lane, held finite for a quaternion of no length (whose u × v terms are 0 anyway).
    const __m128 squares = _mm_mul_ps(qv, qv);
    const __m128 pairs = _mm_add_ps(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128 n = _mm_add_ps(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128 s = _mm_div_ps(_mm_set1_ps(2.0f), _mm_max_ps(n, _mm_set1_ps(Quaternion::kMinimumSquaredLength)));

    const __m128 r = _mm_add_ps(vv, _mm_mul_ps(s, _mm_sub_ps(uuv, _mm_mul_ps(w, uv))));
    return Vector3(_mm_cvtss_f32(r), _mm_cvtss_f32(_mm_shuffle_ps(r, r, _MM_SHUFFLE(1, 1, 1, 1))), _mm_cvtss_f32(_mm_movehl_ps(r, r)));
#else
    const float s = q.GetRotationScale();
    const Vector3 u(q.x, q.y, q.z);
    const Vector3 uv = Cross(u, v);
    const Vector3 uuv = Cross(u, uv);
    return Vector3(v.x + s * (uuv.x - q.w * uv.x), v.y + s * (uuv.y - q.w * uv.y), v.z + s * (uuv.z - q.w * uv.z));
#endif
}
}
