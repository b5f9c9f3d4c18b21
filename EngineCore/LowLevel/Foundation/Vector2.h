/*
 * Small vector arithmetic that also works in constant expressions. The compound operators change
 * the left operand and return it, while the free ones build a new value; apart from Dot and the
 * comparison they work component by component.
 */
#pragma once

namespace Quorin::EngineCore
{
// Two floats; the layout is the one file records and vertex data use.
class Vector2
{
public:
    float x;
    float y;

    constexpr Vector2() : x(0.0f), y(0.0f) {}
    constexpr Vector2(float fX, float fY) : x(fX), y(fY) {}

    constexpr Vector2& operator+=(const Vector2& v) { x += v.x; y += v.y; return *this; }
    constexpr Vector2& operator-=(const Vector2& v) { x -= v.x; y -= v.y; return *this; }
    constexpr Vector2& operator*=(float f) { x *= f; y *= f; return *this; }
};

constexpr Vector2 operator+(const Vector2& a, const Vector2& b) { return Vector2(a.x + b.x, a.y + b.y); }
constexpr Vector2 operator-(const Vector2& a, const Vector2& b) { return Vector2(a.x - b.x, a.y - b.y); }
constexpr Vector2 operator-(const Vector2& v) { return Vector2(-v.x, -v.y); }
constexpr Vector2 operator*(const Vector2& v, float f) { return Vector2(v.x * f, v.y * f); }
constexpr Vector2 operator*(float f, const Vector2& v) { return Vector2(v.x * f, v.y * f); }
// Exact comparison: -0 equals 0, NaN equals nothing, and two results that differ by rounding are
// unequal.
constexpr bool operator==(const Vector2& a, const Vector2& b) { return a.x == b.x && a.y == b.y; }
[[nodiscard]] constexpr float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
}
