#include "EngineCore/LowLevel/Foundation/Frustum.h"

#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/SweptSphere.h"

#include <cmath>

namespace Quorin::EngineCore
{
void Frustum::SetFromMatrix(const Matrix44& m)
{
    // Each plane is the last column plus or minus one of the others.
    static constexpr struct
    {
        uint32 iColumn;
        float fSign;
    } kSides[kPlaneCount] = {{0, -1.0f}, {0, 1.0f}, {1, 1.0f}, {1, -1.0f}, {2, -1.0f}, {2, 1.0f}};
    for (uint32 i = 0; i < kPlaneCount; ++i)
    {
        const uint32 k = kSides[i].iColumn;
        const float sign = kSides[i].fSign;
        Plane plane(m.m[3] + sign * m.m[k], m.m[7] + sign * m.m[4 + k], m.m[11] + sign * m.m[8 + k], m.m[15] + sign * m.m[12 + k]);
        const float squaredLength = plane.GetNormal().GetSquaredLength();
        if (std::fabs(squaredLength - 1.0f) >= 1e-6f)
        {
            const float scale = squaredLength > 0.0f ? 1.0f / std::sqrt(squaredLength) : 0.0f;
            plane = Plane(plane.a * scale, plane.b * scale, plane.c * scale, plane.d * scale);
        }
        aPlanes[i] = plane;
    }
}

void Frustum::SetFromMatrices(const Matrix44& view, const Matrix44& projection)
{
    Matrix44 viewProjection;
    viewProjection.Multiply(projection, view);
    SetFromMatrix(viewProjection);
}

void Frustum::Transform(const Matrix44& m, const Matrix44* inverse)
{
    // Normals go through the inverse transpose; a singular m is used as it is.
    Matrix44 computed;
    if (!inverse)
    {
        computed.Invert(m);
        inverse = &computed;
    }
    const Vector3 rows[3] = {inverse->GetRow(0), inverse->GetRow(1), inverse->GetRow(2)};

    for (Plane& plane : aPlanes)
    {
        // The plane's point nearest the origin; dividing by |n|² keeps it on the plane for normals
        // that are not of unit length.
        const Vector3 normal = plane.GetNormal();
        const float squaredLength = normal.GetSquaredLength();
        const Vector3 foot = squaredLength > 0.0f ? normal * (-plane.d / squaredLength) : Vector3();
        Vector3 point;
        point.Project(m, foot);
        const Vector3 carried = Vector3(Dot(rows[0], normal), Dot(rows[1], normal), Dot(rows[2], normal)).Normalize();
        plane = Plane(carried.x, carried.y, carried.z, -Dot(carried, point));
    }
}

uint32 Frustum::ClassifyBox(const Box& box) const
{
    uint32 result = kBoxInside;
    for (uint32 group = 0; group < kGroupCount; ++group)
    {
        const PlaneGroup planes = GetGroup(aPlanes, group);
        if (GetCornersInside<true>(planes, box) != kGroupMask)
            return kBoxOutside;
        if (GetCornersInside<false>(planes, box) != kGroupMask)
            result = kBoxIntersecting;
    }
    return result;
}

bool Frustum::IsSweptSphereVisible(const SweptSphere& sphere) const
{
    const float r = sphere.fRadius;
    for (const Plane& plane : aPlanes)
    {
        const float e = plane.GetDistance(sphere.oStart);
        const float f = plane.GetDistance(sphere.oEnd);
        // A segment that crosses the plane, or runs within the radius of it, is never rejected by it.
        if (r * r < e * f)
        {
            const float nearer = std::fabs(e) > std::fabs(f) ? f : e;
            if (!(nearer >= -r))
                return false;
        }
    }
    return true;
}
}
