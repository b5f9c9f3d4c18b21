#pragma once

#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// What the camera ray through a pixel of a shadow picture meets: a receiver in a caster's shadow, a
// receiver in the light, or anything else.
enum class ShadowSeen : uint8
{
    kOther,
    kShadow,
    kLit
};

// The camera ray through (x, y), in pixels of a read-back picture `size` wide, from the near plane.
inline void CameraRay(const Matrix44& viewProjection, float x, float y, uint32 size, Vector3& origin, Vector3& direction)
{
    Matrix44 inverse;
    inverse.Invert(viewProjection);
    const float nx = 2.0f * x / float(size) - 1.0f, ny = 1.0f - 2.0f * y / float(size);
    Vector3 far;
    origin.Project(inverse, Vector3(nx, ny, 0.0f));
    far.Project(inverse, Vector3(nx, ny, 0.5f));
    direction = (far - origin).GetNormalized();
}

// The picture a shadow pass should leave over `plain` (RGBA, `size` square): each receiver pixel in a
// shadow times the shadow colour (0xRRGGBBAA), each one in the light with its alpha taken away (a lit
// receiver gives none); a pixel whose corners `look` finds different lies on an edge and is taken as
// `shadowed` drew it. Counts the shadowed and the lit pixels.
inline std::vector<uint8> ShadowedReference(const std::vector<uint8>& plain, const std::vector<uint8>& shadowed, uint32 size, uint32 shadowColor,
                                            const std::function<ShadowSeen(float x, float y)>& look, uint32& inShadow, uint32& lit)
{
    std::vector<uint8> expected = plain;
    inShadow = lit = 0;
    for (uint32 y = 0; y < size; ++y)
        for (uint32 x = 0; x < size; ++x)
        {
            const ShadowSeen centre = look(float(x) + 0.5f, float(y) + 0.5f);
            bool edge = false;
            for (const auto& [dx, dy] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}})
                edge |= look(float(x) + dx, float(y) + dy) != centre;
            uint8* texel = &expected[(y * size + x) * 4];
            if (edge)
            {
                std::copy_n(&shadowed[(y * size + x) * 4], 4, texel);
                continue;
            }
            if (centre == ShadowSeen::kLit)
            {
                ++lit;
                texel[3] = 0;
            }
            if (centre != ShadowSeen::kShadow)
                continue;
            ++inShadow;
            for (uint32 c = 0; c < 3; ++c)
                texel[c] = uint8(std::lround(float(texel[c]) * float((shadowColor >> (24 - 8 * c)) & 0xFF) / 255.0f));
        }
    return expected;
}
}
