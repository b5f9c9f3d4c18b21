/*
 * Carries a point through a 4x4 matrix into local arrays before writing, so `p` may be this same
 * vector.
 */
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include "EngineCore/LowLevel/Foundation/Matrix44.h"

namespace Quorin::EngineCore
{
void Vector3::Project(const Matrix44& m, const Vector3& p)
{
    float in[4] = {p.x, p.y, p.z, 1.0f};
    float out[4];
    m.TransformVector4(out, in);
    const float divisor = out[3] == 0.0f ? 1.0f : out[3];
    x = out[0] / divisor;
    y = out[1] / divisor;
    z = out[2] / divisor;
}
}
