#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class String;

// A name from outside (a script's path, file or resource name) as log lines show it: whole when it is
// short, else its beginning and its length, so that a script cannot fill the log with one call.
class LogName
{
public:
    // Characters of a name shown whole; a longer one shows as many, then "... (N characters)".
    static constexpr uint32 kMaxShown = 256;

    explicit LogName(const String& name);
    LogName(const char* name, uint32 length);

    [[nodiscard]] const char* GetBuffer() const { return aText; }

private:
    char aText[kMaxShown + 32];
};
}
