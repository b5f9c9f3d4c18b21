#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLightingPasses.h"

#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
GFXLightingPasses::Limits GFXLightingPasses::ChooseLimits(const Settings& settings, bool perPixel, uint32 perPass)
{
    const uint32* caps = perPixel ? settings.aPixel : settings.aVertex;
    // An engine option may set 0: a pass still takes one light, or no light would ever be drawn.
    perPass = perPass ? perPass : 1;
    Limits limits = {perPass, {}};
    for (uint32 list = 0; list < kListCount; ++list)
        limits.aCaps[list] = caps[list] < perPass ? caps[list] : perPass;
    return limits;
}

uint32 GFXLightingPasses::CountPasses(const Limits& limits, const uint32 (&counts)[kListCount], bool lit)
{
    if (!lit)
        return 1;
    uint32 total = 0, most = 0;
    const auto term = [&most](uint32 count, uint32 cap)
    {
        if (count != 0 && cap != 0 && (count - 1) / cap > most)
            most = (count - 1) / cap;
    };
    for (uint32 list = 0; list < kListCount; ++list)
    {
        term(counts[list], limits.aCaps[list]);
        total += counts[list];
    }
    term(total, limits.iPerPass);
    return most + 1;
}

void GFXLightingPasses::TakePass(const Limits& limits, const uint32 (&counts)[kListCount], Cursor& cursor)
{
    uint32 room = limits.iPerPass;
    for (uint32 list = 0; list < kListCount; ++list)
    {
        const uint32 left = counts[list] > cursor.aNext[list] ? counts[list] - cursor.aNext[list] : 0;
        uint32 take = left < limits.aCaps[list] ? left : limits.aCaps[list];
        take = take < room ? take : room;
        cursor.aFirst[list] = cursor.aNext[list];
        cursor.aTaken[list] = take;
        cursor.aNext[list] += take;
        room -= take;
    }
}

void GFXLightingPasses::ComputeScreenBoundsOfBox(float (&out)[4], const Matrix44& matrix, const Vector3& c, const Vector3& e)
{
    out[0] = out[1] = 1e6f;
    out[2] = out[3] = -1e6f;
    for (uint32 corner = 0; corner < 8; ++corner)
    {
        const Vector3 point(c.x + ((corner & 1) ? e.x : -e.x), c.y + ((corner & 2) ? e.y : -e.y), c.z + ((corner & 4) ? e.z : -e.z));
        Vector3 projected;
        projected.Project(matrix, point);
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
