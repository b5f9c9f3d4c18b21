/*
 * Converts a buffer's float words to 16.16 fixed point and back in place, and reads vectors and
 * colours out of it. A bit mask chosen by format says which words of each vertex change, and a
 * flag in the buffer records the form now held. Vector reads consult that flag to decode and use
 * the engine copy without locking, while the conversion and the colour scan lock the whole buffer
 * first.
 */
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cstring>
#include <limits>

namespace Quorin::EngineCore
{
namespace
{
constexpr double kFixedPointUnit = 65536.0;
constexpr float kFixedPointStep = 1.0f / 65536.0f;

// The 32-bit words of a vertex that hold floats the fixed-point path converts, bit k for word k;
// colours (word 3 of format 6, word 2 of format 16) stay as they are.
uint16 GetConvertedWords(uint8 format)
{
    switch (format)
    {
    // Eight float words from byte 0: format 1 has three for position, three for the normal and two
    // for coordinates, so bits 0 to 7 are set.
    case 1:
    case 2:
    case 17:
        return 0xFF;
    case 4:
    case 7:
        return 0x3;
    case 5:
        return 0x7;
    case 6:
        return 0x37;
    case 9:
    case 10:
        return 0x3FF;
    case 16:
        return 0x3B;
    default:
        return 0;
    }
}
}

Vector3 GFXVertexBuffer::ReadVector(uint32 index, Component component) const
{
    if (!HasComponent(component))
        return Vector3(0.0f, 0.0f, 0.0f);
    if (IsFixedPoint())
    {
        const int32* fixed = GetComponent<int32>(index, component);
        return Vector3(float(fixed[0]) * kFixedPointStep, float(fixed[1]) * kFixedPointStep, float(fixed[2]) * kFixedPointStep);
    }
    return *GetComponent<Vector3>(index, component);
}

bool GFXVertexBuffer::ConvertToFixedPoint(bool toFixed)
{
    if (IsFixedPoint() == toFixed)
        return true;
    const uint16 words = GetConvertedWords(iFormat);
    if (words && GetVertexCount())
    {
        if (!Lock(kLockReadWrite, 0, 0, 0))
            return false;
        uint8* vertex = static_cast<uint8*>(GetLockedPointer());
        // The inner loop ends after the highest set bit. Mask 0x3B of format 16 visits words 0 to
        // 5 and skips word 2.
        for (uint32 v = 0; v < GetVertexCount(); ++v, vertex += GetStride())
            for (uint32 w = 0; words >> w; ++w)
            {
                if (!((words >> w) & 1))
                    continue;
                uint8* word = vertex + 4 * w;
                if (toFixed)
                {
                    float value;
                    std::memcpy(&value, word, 4);
                    // Truncated toward zero; values past the 16.16 range saturate and a NaN becomes 0
                    // rather than being undefined.
                    const double scaled = double(value) * kFixedPointUnit;
                    int32 fixed = 0;
                    // A double holds 2147483647 exactly, where a float would round it up to
                    // 2147483648. As an example of the ordinary case, 1.5 scales to 98304.
                    if (scaled >= 2147483647.0)
                        fixed = std::numeric_limits<int32>::max();
                    else if (scaled <= -2147483648.0)
                        fixed = std::numeric_limits<int32>::min();
                    else if (scaled == scaled)
                        fixed = int32(scaled);
                    std::memcpy(word, &fixed, 4);
                }
                else
                {
                    int32 fixed;
                    std::memcpy(&fixed, word, 4);
                    // A float keeps 24 significant bits, so larger fixed values are rounded here;
                    // 98304 comes back as exactly 1.5.
                    const float value = float(fixed) * kFixedPointStep;
                    std::memcpy(word, &value, 4);
                }
            }
        Unlock();
    }
    // A failed lock returns before this point, so the flag never claims a conversion that did not
    // run.
    iFlags = uint8(toFixed ? iFlags | kFlagFixedPoint : iFlags & ~kFlagFixedPoint);
    return true;
}

void GFXVertexBuffer::ScanVertexColors(bool& color, bool& alpha)
{
    color = alpha = false;
    if (!HasComponent(kColor) || !GetVertexCount() || !Lock(kLockRead, 0, 0, 0))
        return;
    // The scan stops early once both answers are true, since no later vertex can change them.
    for (uint32 v = 0; v < GetVertexCount() && !(color && alpha); ++v)
    {
        const uint8* rgba = GetLockedComponent<uint8>(v, kColor);
        color = color || rgba[0] || rgba[1] || rgba[2];
        alpha = alpha || rgba[3] != 255;
    }
    Unlock();
}
}
