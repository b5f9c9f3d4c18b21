#pragma once

#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <cmath>

namespace Quorin::EngineCore
{
// The physics library asserts, and so ends the process, when a NaN or an infinity reaches its step:
// every number bound for it is checked where it enters the dynamics, and a refused one leaves the
// value held before.
class DYNInputCheck
{
public:
    [[nodiscard]] static bool IsFinite(float v) { return std::isfinite(v); }
    [[nodiscard]] static bool IsFinite(const Vector3& v) { return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z); }
    [[nodiscard]] static bool IsFinite(const Quaternion& q) { return IsFinite(q.x) && IsFinite(q.y) && IsFinite(q.z) && IsFinite(q.w); }
    // The collision space files a geom's box by whole cells, down to an eighth of a unit, in an int: a
    // body farther out than this from the origin makes the library abort. Floats there are units apart.
    static constexpr double kMaxCoordinate = 1e8;
    [[nodiscard]] static bool IsInWorld(double v) { return std::fabs(v) <= kMaxCoordinate; }
    [[nodiscard]] static bool IsInWorld(const Vector3& v) { return IsInWorld(v.x) && IsInWorld(v.y) && IsInWorld(v.z); }
    // A direction the library normalises: finite and of some length.
    [[nodiscard]] static bool IsDirection(const Vector3& v) { return IsFinite(v) && v.GetSquaredLength() > kMinSquaredLength; }

    // Why a finite guard box could clamp a body of the world out of it, or holds no point to clamp to;
    // nullptr when it can do neither.
    [[nodiscard]] static const char* FindBoxFault(const Vector3& min, const Vector3& max);

    // True when every value is finite; otherwise the refusal of `what` is logged.
    template <typename... Values>
    [[nodiscard]] static bool Accept(const char* what, const Values&... values)
    {
        if ((IsFinite(values) && ...))
            return true;
        LogRefused(what, "not finite");
        return false;
    }
    [[nodiscard]] static bool AcceptDirection(const char* what, const Vector3& v)
    {
        if (IsDirection(v))
            return true;
        LogRefused(what, IsFinite(v) ? "of no length" : "not finite");
        return false;
    }
    static void LogRefused(const char* what, const char* why);

private:
    static constexpr float kMinSquaredLength = 1e-12f;
};
}
