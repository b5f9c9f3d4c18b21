/*
 * Builds the bounded copy of a name that log lines print, in a buffer inside the object, cutting
 * by bytes.
 */
#include "EngineCore/LowLevel/Foundation/LogName.h"

#include "EngineCore/LowLevel/Foundation/String.h"

#include <cstdio>
#include <cstring>

namespace Quorin::EngineCore
{
LogName::LogName(const String& name) : LogName(name.GetBuffer(), name.GetCharCount()) {}

LogName::LogName(const char* name, uint32 length)
{
    if (!name)
        length = 0;
    if (length <= kMaxShown)
    {
        std::memcpy(aText, name ? name : "", length);
        aText[length] = '\0';
        return;
    }
    std::memcpy(aText, name, kMaxShown);
    // The largest length gives 27 characters, which fit the 32 bytes left with their terminator.
    std::snprintf(aText + kMaxShown, sizeof aText - kMaxShown, "... (%u characters)", length);
}
}
