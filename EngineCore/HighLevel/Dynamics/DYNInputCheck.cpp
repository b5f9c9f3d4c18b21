/*
 * Judges whether a guard box holds any point and reaches the world, and words the log line for
 * refused input.
 */
#include "EngineCore/HighLevel/Dynamics/DYNInputCheck.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
const char* DYNInputCheck::FindBoxFault(const Vector3& min, const Vector3& max)
{
    const float* low = &min.x;
    const float* high = &max.x;
    for (int i = 0; i < 3; ++i)
        if (low[i] > high[i])
            return "empty";
    // A range of 2e8 to 3e8 is refused, while -3e8 to 3e8 passes.
    for (int i = 0; i < 3; ++i)
        if (low[i] > kMaxCoordinate || high[i] < -kMaxCoordinate)
            return "too far out";
    return nullptr;
}

void DYNInputCheck::LogRefused(const char* what, const char* why)
{
    Log::WarningF(LogCategory::kNone, "Dynamics input refused (%s %s): the value held stays", what, why);
}
}
