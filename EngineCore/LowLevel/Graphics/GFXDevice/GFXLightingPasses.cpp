/*
 * Projects the eight corners of a box and keeps the smallest and largest x and y.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLightingPasses.h"

#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
void GFXLightingPasses::ComputeScreenBoundsOfBox(float (&out)[4], const Matrix44& matrix, const Vector3& c, const Vector3& e)
{
    // Inverted bounds, so that the first corner replaces them.
    out[0] = out[1] = 1e6f;
    out[2] = out[3] = -1e6f;
    for (uint32 corner = 0; corner < 8; ++corner)
    {
        // Each bit of the corner number picks a side on one axis: corner 5 is +x, -y, +z.
        const Vector3 point(c.x + ((corner & 1) ? e.x : -e.x), c.y + ((corner & 2) ? e.y : -e.y), c.z + ((corner & 4) ? e.z : -e.z));
        Vector3 projected;
        projected.Project(matrix, point);
        // One such corner settles the result; the remaining ones are not projected.
        if (projected.z >= 1.0f)
        {
            out[0] = out[1] = -1.0f;
            out[2] = out[3] = 1.0f;
            return;
        }
        out[0] = projected.x < out[0] ? projected.x : out[0];
        out[1] = projected.y < out[1] ? projected.y : out[1];
        out[2] = projected.x > out[2] ? projected.x : out[2];
        out[3] = projected.y > out[3] ? projected.y : out[3];
    }
}
}
