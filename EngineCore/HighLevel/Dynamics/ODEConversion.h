#pragma once

#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <ode/ode.h>

namespace Quorin::EngineCore
{
// Engine floats to the library's doubles and back. The engine's quaternion (x, y, z, w) is the
// library's (w, x, y, z) = (-w, x, y, z).
class ODEConversion
{
public:
    static void ToODE(const Quaternion& q, dQuaternion out)
    {
        out[0] = -q.w;
        out[1] = q.x;
        out[2] = q.y;
        out[3] = q.z;
    }
    [[nodiscard]] static Quaternion ToQuaternion(const dReal* q) { return Quaternion(float(q[1]), float(q[2]), float(q[3]), float(-q[0])); }
    [[nodiscard]] static Vector3 ToVector(const dReal* v) { return Vector3(float(v[0]), float(v[1]), float(v[2])); }
};
}
