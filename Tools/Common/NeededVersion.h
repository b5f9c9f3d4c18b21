#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <string>

namespace Quorin::Tools
{
// The oldest file version that holds everything the options gave: each option that a newer version
// holds raises it, and the save refuses a file version below it rather than drop what was asked for.
class NeededVersion
{
public:
    // Always true, so that an option's check reads `... && Need(version, option)`.
    bool Need(uint8 version, const std::string& option);
    // False, with an error naming the option, when `version` of the file (a "scene", a "game") is too old.
    bool Check(uint8 version, const char* file) const;

private:
    uint8 iVersion = 0;
    std::string sOption;
};
}
