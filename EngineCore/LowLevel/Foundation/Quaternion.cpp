/*
 * Converts quaternions to and from angles, axes and a form of three 16-bit integers. The setters
 * overwrite the whole quaternion. `SetEuler` and `GetEuler` are a pair and share one order of
 * turns, while `SetYawPitchRoll` builds its result by products. `Compress16` and `Decompress16`
 * must be given the same mode, as the integers do not record it; both modes leave out one
 * component and rebuild it from unit length, so they expect a unit quaternion.
 */
#include "EngineCore/LowLevel/Foundation/Quaternion.h"

#include <bit>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// The compressed form's scale factors are fixed bit patterns so that files written anywhere read back alike.
const float kSqrt2 = std::bit_cast<float>(0x3FB504D5u);             // 1.41421
const float kDecompressDropped = std::bit_cast<float>(0x37B5067Bu); // 1 / (32767 · 1.41421)
const float kDecompressPlain = std::bit_cast<float>(0x38000100u);   // 1 / 32767

// Truncation towards zero, held to the 16-bit range (a NaN stores 0) so that bad input cannot wrap around.
int16 TruncateToInt16(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 32767.0f)
        return 32767;
    if (value <= -32768.0f)
        return -32768;
    return int16(value);
}

float ImpliedComponent(float a, float b, float c)
{
    const float d = 1.0f - a * a - b * b - c * c;
    // A remainder this small is returned without a root, so a slight rounding excess over unit
    // length gives a tiny negative number and not NaN.
    return d > 1e-6f ? std::sqrt(d) : d;
}

float ClampUnit(float value) { return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value); }
}

void Quaternion::SetAxisAngle(const Vector3& axis, float angle)
{
    const float n2 = axis.GetSquaredLength();
    // Written negated so that a NaN axis also ends here, as does one no longer than about 0.001.
    if (!(n2 > 1e-6f))
    {
        *this = Quaternion();
        return;
    }
    const float h = angle * 0.5f;
    float s = std::sin(h);
    // Dividing the sine normalises the axis: (0, 0, 2) turned by pi has n2 = 4, so s is 0.5 and z
    // comes out as 1.
    if (std::fabs(n2 - 1.0f) >= 1e-6f)
        s /= std::sqrt(n2);
    *this = Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(h));
}

void Quaternion::SetEuler(float angleX, float angleY, float angleZ)
{
    const float cx = std::cos(angleX * 0.5f), sx = std::sin(angleX * 0.5f);
    const float cy = std::cos(angleY * 0.5f), sy = std::sin(angleY * 0.5f);
    const float cz = std::cos(angleZ * 0.5f), sz = std::sin(angleZ * 0.5f);
    x = cx * sy * sz + sx * cy * cz;
    y = sx * cy * sz + cx * sy * cz;
    z = cx * cy * sz - sx * sy * cz;
    w = cx * cy * cz - sx * sy * sz;
}

void Quaternion::GetEuler(Vector3& angles) const
{
    const float t = x * y + z * w;
    const float n = GetSquaredLength();
    const float halfPi = 1.57079632679489661923f;
    // Near a quarter turn about z, the x and y turns share one axis and only their combination is
    // known. It all goes to y: angles of 30, 40 and 90 degrees read back as 0, 70 and 90. Scaling
    // by `n` lets the test hold for quaternions not of unit length.
    if (t > 0.49999f * n)
    {
        angles = Vector3(0.0f, 2.0f * std::atan2(x, w), halfPi);
        return;
    }
    if (t < -0.49999f * n)
    {
        angles = Vector3(0.0f, -2.0f * std::atan2(x, w), -halfPi);
        return;
    }
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    angles.x = std::atan2(2.0f * (x * w - y * z), ww - xx + yy - zz);
    angles.y = std::atan2(2.0f * (y * w - x * z), ww + xx - yy - zz);
    angles.z = std::asin(2.0f * t / n);
}

void Quaternion::SetYawPitchRoll(float yaw, float pitch, float roll)
{
    const float halfYaw = yaw * 0.5f;
    *this = Quaternion(0.0f, std::sin(halfYaw), 0.0f, std::cos(halfYaw));
    if (std::fabs(pitch) >= 1e-6f)
    {
        // Each further turn multiplies from the left; the product depends on order, so swapping
        // sides or steps gives another rotation.
        const float half = pitch * 0.5f;
        *this = Quaternion(std::sin(half), 0.0f, 0.0f, std::cos(half)) * *this;
    }
    if (std::fabs(roll) >= 1e-6f)
    {
        const float half = roll * 0.5f;
        *this = Quaternion(0.0f, 0.0f, std::sin(half), std::cos(half)) * *this;
    }
}

void Quaternion::SetFromAxes(const Vector3& X, const Vector3& Y, const Vector3& Z)
{
    const float trace = X.x + Y.y + Z.z;
    // For orthonormal axes the trace plus 1 is 4w², so here the root exceeds 1 and the division is
    // well conditioned.
    if (trace > 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f);
        const float f = 0.5f / s;
        x = (Z.y - Y.z) * f;
        y = (X.z - Z.x) * f;
        z = (Y.x - X.y) * f;
        w = s * 0.5f;
        return;
    }
    const float M[3][3] = {{X.x, X.y, X.z}, {Y.x, Y.y, Y.z}, {Z.x, Z.y, Z.z}};
    // Otherwise the largest diagonal entry picks the largest of x, y and z, which keeps `s` at 1
    // or more. A half turn about z has the diagonal -1, -1, 1: i = 2, s = 2 and z = 1.
    int i = X.x < Y.y ? 1 : 0;
    if (M[i][i] < Z.z)
        i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const float s = std::sqrt(M[i][i] - (M[j][j] + M[k][k]) + 1.0f);
    const float f = 0.5f / s;
    float q[3];
    q[i] = s * 0.5f;
    q[j] = (M[i][j] + M[j][i]) * f;
    q[k] = (M[i][k] + M[k][i]) * f;
    x = q[0];
    y = q[1];
    z = q[2];
    w = (M[k][j] - M[j][k]) * f;
}

void Quaternion::Compress16(int16& c0, int16& c1, int16& c2, uint32 mode) const
{
    if (mode == 0)
    {
        // Negating all four components keeps the rotation, and `Decompress16` takes the positive
        // root for w.
        const float sign = w < 0.0f ? -1.0f : 1.0f;
        c0 = TruncateToInt16(sign * (x * 32767.0f));
        c1 = TruncateToInt16(sign * (y * 32767.0f));
        c2 = TruncateToInt16(sign * (z * 32767.0f));
        return;
    }
    const float q[4] = {x, y, z, w};
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z), aw = std::fabs(w);
    int dropped;
    if (aw > ax && aw > ay && aw > az)
        dropped = 3;
    else if (az > ax && az > ay)
        dropped = 2;
    else if (ay > ax)
        dropped = 1;
    else
        dropped = 0;
    // With the largest component dropped, the others are at most 1/√2 in size, so √2 spreads them
    // over the full range. The sign makes the dropped one positive, as its root will be.
    const float factor = q[dropped] < 0.0f ? -kSqrt2 : kSqrt2;
    int16 kept[3];
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != dropped)
            kept[n++] = TruncateToInt16(ClampUnit(q[i] * factor) * 32767.0f);
    c0 = kept[0];
    // The low bits of c1 and c2 carry the dropped index, at the cost of one step of precision. For
    // (0, 0, 0, 1) the index is 3, stored as 0, 1, 1.
    c1 = int16((kept[1] & ~1) | ((dropped >> 1) & 1));
    c2 = int16((kept[2] & ~1) | (dropped & 1));
}

void Quaternion::Decompress16(int16 c0, int16 c1, int16 c2, uint32 mode)
{
    if (mode == 0)
    {
        x = float(c0) * kDecompressPlain;
        y = float(c1) * kDecompressPlain;
        z = float(c2) * kDecompressPlain;
        w = ImpliedComponent(x, y, z);
        return;
    }
    const float a = float(c0) * kDecompressDropped;
    // The index bit is cleared before scaling, as it is no part of the value.
    const float b = float(int16(c1 & ~1)) * kDecompressDropped;
    const float c = float(int16(c2 & ~1)) * kDecompressDropped;
    const float dropped = ImpliedComponent(a, b, c);
    switch (((c1 & 1) << 1) | (c2 & 1))
    {
    case 0: *this = Quaternion(dropped, a, b, c); break;
    case 1: *this = Quaternion(a, dropped, b, c); break;
    case 2: *this = Quaternion(a, b, dropped, c); break;
    default: *this = Quaternion(a, b, c, dropped); break;
    }
}
}
