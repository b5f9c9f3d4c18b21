#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// One mode of a display, as the platform reports it. The further value is passed through untouched.
struct DisplayMode
{
    uint16 iWidth = 0;
    uint16 iHeight = 0;
    uint32 iValue = 0;
};
}
