#include "EngineCore/HighLevel/Dynamics/DYNInputCheck.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
void DYNInputCheck::LogRefused(const char* what, const char* why)
{
    Log::WarningF(LogCategory::kNone, "Dynamics input refused (%s %s): the value held stays", what, why);
}
}
