/*
 * Builds script variables for tests, either from a raw type and value or through the variable's
 * own setters.
 */
#pragma once

#include "EngineCore/QelX/AIVariable.h"

#include <cstdint>

namespace Quorin::EngineCore::Testing
{
// Native arguments as plug-ins write them.
inline QelX::AIVariable Native(std::uint8_t type, std::uint64_t value)
{
    // Both fields are set directly, so a test can pair any type with any 64-bit value, even a
    // mismatched one.
    QelX::AIVariable variable;
    variable.iType = type;
    variable.iValue = value;
    return variable;
}
inline QelX::AIVariable Number(float value)
{
    QelX::AIVariable variable;
    variable.SetNumberValue(value);
    return variable;
}
inline QelX::AIVariable Text(const char* value)
{
    QelX::AIVariable variable;
    variable.SetStringValue(value);
    return variable;
}
inline QelX::AIVariable Boolean(bool value)
{
    QelX::AIVariable variable;
    variable.SetBooleanValue(value);
    return variable;
}
inline QelX::AIVariable Handle(std::uint64_t value)
{
    // Unlike with `Native`, the caller gives no type here.
    QelX::AIVariable variable;
    variable.SetHandleValue(value);
    return variable;
}
}
