#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// One row of a package's constant table.
struct ScriptAPIConstant
{
    static constexpr uint32 kTypeNumber = 1;
    static constexpr uint32 kTypeString = 2;

    const char* pName;
    // Number or string; any other type reads as nil.
    uint32 iType;
    union
    {
        float fValue;
        const char* pText;
    };
    uint32 iFlags;
};

// A number constant's row; flags 1 in an internal or deprecated list.
[[nodiscard]] constexpr ScriptAPIConstant ScriptAPINumber(const char* name, float value, uint32 flags = 0) { return {name, ScriptAPIConstant::kTypeNumber, {value}, flags}; }
}
