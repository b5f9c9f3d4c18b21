#include "EngineCore/HighLevel/AI/AIVariableAccess.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AINativeValues.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Scripting/ScriptArguments.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "EngineCore/QelX/AIVariable.h"

#include <cstring>

extern "C"
{
#include <lua.h>
}

namespace Quorin::EngineCore
{
int AIVariableAccess::SetGet(lua_State* state) noexcept
{
    uint32 length = 0;
    const char* name = ScriptValues::LuaString(state, 1, length);
    // The name ends at its first NUL, as a C string does.
    return SetGetNamed(state, name, uint32(std::strlen(name)), 2);
}

int AIVariableAccess::SetGetNamed(lua_State* state, const char* name, uint32 length, int valueIndex)
{
    AIInstance* instance = AIInstance::GetRunningInstance();
    return SetGetVariable(state, instance ? instance->GetDeclaredVariable(name, length) : nullptr, valueIndex);
}

int AIVariableAccess::SetGetVariable(lua_State* state, AIVariable* variable, int valueIndex)
{
    if (!variable)
    {
        lua_pushnil(state);
        return 1;
    }
    // A number into a number variable is most writes: stored as the general road would store it.
    const bool number = variable->GetType() == AIVariable::kTypeNumber;
    if (lua_gettop(state) == valueIndex)
    {
        if (number && lua_type(state, valueIndex) == LUA_TNUMBER)
            variable->SetNumberValue(float(lua_tonumber(state, valueIndex)));
        else if (variable->GetType() == AIVariable::kTypeString && lua_type(state, valueIndex) == LUA_TNUMBER)
        {
            // Lua's own text for the number ("1234567"), converted on a copy so the argument stays a number.
            lua_pushvalue(state, valueIndex);
            QelX::AIVariable text;
            text.SetStringValue(lua_tostring(state, -1));
            AINativeValues::FromNative(text, *variable);
            lua_pop(state, 1);
        }
        else
        {
            QelX::AIVariable value;
            ScriptArguments::FromLua(state, valueIndex - 1).ToNative(0, value);
            AINativeValues::FromNative(value, *variable);
        }
    }
    // Most reads are of numbers: pushed as `PushLua` pushes them, without its walk over the types.
    if (number)
        ScriptValues::PushNumber(state, variable->GetNumberValue());
    else
        AINativeValues::PushLua(state, *variable);
    return 1;
}
}
