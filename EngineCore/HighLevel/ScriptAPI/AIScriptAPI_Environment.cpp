/*
 * Reads, writes, lists and removes a player's environment variables for scripts. A lookup by name
 * first passes IsWholeName, so a name cut short by a NUL acts like that of a missing variable.
 * Reads search the variable map and leave it as it is, while a write asks the player for the
 * variable, which may add it.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Environment.h"

#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scripting/ScriptArguments.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kStatusNone = 1;

const AIVariable* Find(const GamePlayer& user, const ScriptText& name)
{
    return AIScriptAPI_Environment::IsWholeName(name) ? user.GetEnvironment().oVariables.Get(name.ToString()) : nullptr;
}
}

// strlen stops at the first NUL, so the five characters "ab\0cd" measure 2 against a length of 5
// and are refused. An empty name with a pointer that is not null passes.
bool AIScriptAPI_Environment::IsWholeName(const ScriptText& name) { return name.pText && std::strlen(name.pText) == name.iLength; }

String AIScriptAPI_Environment::GetVariableNameAt(const GamePlayer& user, uint32 index)
{
    const auto& variables = user.GetEnvironment().oVariables;
    return index < variables.GetCount() ? variables.GetKeyAt(index) : String();
}

bool AIScriptAPI_Environment::SetVariable(GamePlayer& user, const ScriptText& name, const ScriptArguments& value, const char* invalidTypeWarning)
{
    AIVariable* variable = IsWholeName(name) ? user.GetEnvironmentVariable(name.ToString()) : nullptr;
    if (!variable)
        return false;
    // An empty run counts as nil and ends in the warning, without value 0 being read.
    switch (value.GetCount() ? value.GetType(0) : ScriptArguments::kTypeNil)
    {
    case ScriptArguments::kTypeBoolean: variable->SetBooleanValue(value.GetBoolean(0)); return true;
    case ScriptArguments::kTypeNumber: variable->SetNumberValue(value.GetNumber(0)); return true;
    case ScriptArguments::kTypeString:
    {
        const ScriptText text = value.GetText(0);
        // The length handed over counts the closing NUL: "abc" goes in with 4.
        variable->SetStringValue(text.pText, text.iLength + 1);
        return true;
    }
    default: Log::Warning(LogCategory::kScripting, invalidTypeWarning); return false;
    }
}

AIScriptVariant AIScriptAPI_Environment::GetVariable(const GamePlayer& user, const ScriptText& name)
{
    const AIVariable* variable = Find(user, name);
    const bool plain = variable && (variable->GetType() == AIVariable::kTypeNumber || variable->GetType() == AIVariable::kTypeString ||
                                    variable->GetType() == AIVariable::kTypeBoolean);
    return {plain ? variable : nullptr};
}

void AIScriptAPI_Environment::UnsetVariable(GamePlayer& user, const ScriptText& name)
{
    if (!IsWholeName(name))
        return;
    const String text = name.ToString();
    if (text.FindFirst("*") == kNotFound)
    {
        user.UnsetEnvironmentVariable(text);
        return;
    }
    // With the keys "a1", "a2" and "b", the pattern "a*" removes twice at index 0, then steps past
    // "b" and ends.
    const auto& variables = user.GetEnvironment().oVariables;
    // After a removal the next name has moved to the same index.
    for (uint32 i = 0; i < variables.GetCount();)
        if (variables.GetKeyAt(i).WildcardMatch(text.GetBuffer()))
            user.UnsetEnvironmentVariableAt(i);
        else
            ++i;
}

uint32 AIScriptAPI_Environment::GetVariableStatus(const GamePlayer& user, const ScriptText& name)
{
    const AIVariable* variable = Find(user, name);
    return variable ? variable->GetStatus() : kStatusNone;
}
}
