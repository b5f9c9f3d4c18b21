#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace Quorin::Testing
{
inline EngineCore::AIVariable Number(float value)
{
    EngineCore::AIVariable variable;
    variable.SetNumberValue(value);
    return variable;
}

inline EngineCore::AIVariable Text(const char* value)
{
    EngineCore::AIVariable variable;
    variable.SetStringValue(value);
    return variable;
}

inline EngineCore::AIVariable Boolean(bool value)
{
    EngineCore::AIVariable variable;
    variable.SetBooleanValue(value);
    return variable;
}

// A table of copies of the values, in order.
inline EngineCore::AIVariable List(std::initializer_list<EngineCore::AIVariable> values)
{
    EngineCore::AIVariable::Table elements;
    for (const EngineCore::AIVariable& value : values)
        elements.Add(value);
    EngineCore::AIVariable variable;
    variable.SetTableValue(elements);
    return variable;
}

// A value as the tests compare it: numbers to float precision, nil as the empty text, a table as
// its elements' types and values in brackets.
inline std::string Shown(const EngineCore::AIVariable& value)
{
    using EngineCore::AIVariable;
    if (const AIVariable::Table* elements = value.GetTableValue())
    {
        std::string text = "[";
        for (uint32 i = 0; i < elements->GetCount(); ++i)
            text += (i ? "," : "") + std::to_string((*elements)[i].GetType()) + ":" + Shown((*elements)[i]);
        return text + "]";
    }
    if (value.GetType() == AIVariable::kTypeBoolean)
        return value.GetBooleanValue() ? "true" : "false";
    if (value.GetType() != AIVariable::kTypeNumber)
        return value.GetStringValue().GetBuffer();
    char number[64];
    std::snprintf(number, sizeof number, "%.9g", double(value.GetNumberValue()));
    return number;
}

// "name=type:value" for each variable of the user's environment, in table order.
inline std::vector<std::string> Environment(const EngineCore::GamePlayer* user)
{
    std::vector<std::string> lines;
    const auto& variables = user->GetEnvironment().oVariables;
    for (uint32 i = 0; i < variables.GetCount(); ++i)
    {
        const EngineCore::AIVariable& value = variables.GetAt(i);
        lines.push_back(std::string(variables.GetKeyAt(i).GetBuffer()) + "=" + std::to_string(value.GetType()) + ":" + Shown(value));
    }
    return lines;
}
}
