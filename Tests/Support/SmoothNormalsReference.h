#pragma once

#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <cmath>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// Smoothing by angle as its rule reads, every vertex against every other: the normalised sum, in
// vertex order, of the normals whose positions lie within 0.00001 on each axis and whose dot product
// with the vertex's own normal is at least the cosine of the angle.
inline std::vector<Vector3> SmoothNormalsAllPairs(const std::vector<Vector3>& positions, const std::vector<Vector3>& normals, float angle)
{
    const float limit = std::cos(angle);
    std::vector<Vector3> smoothed(normals.size());
    for (size_t j = 0; j < positions.size(); ++j)
    {
        Vector3 sum;
        for (size_t k = 0; k < positions.size(); ++k)
        {
            const Vector3& a = positions[k];
            const Vector3& b = positions[j];
            if (std::fabs(a.x - b.x) < 0.00001f && std::fabs(a.y - b.y) < 0.00001f && std::fabs(a.z - b.z) < 0.00001f && Dot(normals[k], normals[j]) >= limit)
                sum += normals[k];
        }
        smoothed[j] = sum.GetNormalized();
    }
    return smoothed;
}
}
