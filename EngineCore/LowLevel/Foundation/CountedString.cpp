/*
 * Logs the warning for a text its tag's budget refused, with its length and tag name.
 */
#include "EngineCore/LowLevel/Foundation/CountedString.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
void LogRefusedText(uint8 tag, uint32 length)
{
    Log::WarningF(LogCategory::kNone, "Not enough memory for a text of %u bytes under the \"%s\" budget", length, Memory::GetTagName(tag));
}
}
