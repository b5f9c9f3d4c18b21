#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// A calendar time in local time. Filled from a file, the sub-second field is 0.
struct DateTime
{
    uint16 iYear = 0;
    // 0 to 11.
    uint16 iMonth = 0;
    uint16 iWeekday = 0;
    uint16 iDay = 0;
    uint16 iHour = 0;
    uint16 iMinute = 0;
    uint16 iSecond = 0;
    uint16 iMillisecond = 0;
};
}
