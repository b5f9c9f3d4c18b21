#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// A light that reaches the object being drawn, as the renderer hands it to the device.
struct GFXLight
{
    static constexpr uint16 kKindDirectional = 2;
    // Flags: unshaded, put first in its list, second group.
    static constexpr uint16 kFlagUnshaded = 0x100;
    static constexpr uint16 kFlagFirst = 0x200;
    static constexpr uint16 kFlagSecondGroup = 0x400;

    uint16 iKind;
    uint16 iFlags;
    float aVector[3];
    float fInverseRange;
    uint32 iColor;
};
}
