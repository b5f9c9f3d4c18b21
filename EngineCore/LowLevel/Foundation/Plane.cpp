#include "EngineCore/LowLevel/Foundation/Plane.h"

#include <cmath>

namespace Quorin::EngineCore
{
bool Plane::ComputeIntersectionPoint(const Plane& second, const Plane& third, Vector3& point) const
{
    const Vector3 n1 = GetNormal(), n2 = second.GetNormal(), n3 = third.GetNormal();
    const Vector3 n2n3 = Cross(n2, n3);
    const float determinant = Dot(n1, n2n3);
    // Parallel normals, or planes of no number at all (a view with no field), meet in no point.
    if (!(std::fabs(determinant) >= 1e-6f))
        return false;
    point = (n2n3 * -d - Cross(n3, n1) * second.d - Cross(n1, n2) * third.d) * (1.0f / determinant);
    return true;
}
}
