/*
 * Gives one view of a run of arguments that lies either on a Lua stack or in a native array. The
 * two factories set where the run starts and how long it is; after that a non-null pState sends
 * each getter to the Lua side, and the conversions themselves are those of ScriptValues. Nothing
 * is copied, so the view holds only while the stack slots or the array stay in place.
 */
#include "EngineCore/HighLevel/Scripting/ScriptArguments.h"

#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "EngineCore/QelX/AIVariable.h"

extern "C"
{
#include <lua.h>
}

namespace Quorin::EngineCore
{
ScriptArguments ScriptArguments::FromLua(lua_State* state, int first)
{
    ScriptArguments arguments;
    arguments.pState = state;
    // `first` is the number of arguments before the run, and Lua positions start at 1: with first
    // 2 and top 5, index 0 is position 3 and the count is 3.
    arguments.iFirst = first + 1;
    const int top = lua_gettop(state);
    // Fewer arguments than `first` give an empty run; the plain difference would wrap to a huge
    // unsigned count.
    arguments.iCount = top > first ? uint32(top - first) : 0;
    return arguments;
}

ScriptArguments ScriptArguments::FromNative(int count, const QelX::AIVariable* values, int first)
{
    ScriptArguments arguments;
    arguments.pNative = values;
    // Native indices start at 0, so no 1 is added here.
    arguments.iFirst = first;
    arguments.iCount = count > first ? uint32(count - first) : 0;
    return arguments;
}

ScriptArguments::Type ScriptArguments::GetType(uint32 index) const
{
    // The value's actual type, without conversion: the string "12" is a string, not a number. The
    // index must be below GetCount(), as neither side checks it.
    if (pState)
        switch (lua_type(pState, iFirst + int(index)))
        {
        case LUA_TNIL: return kTypeNil;
        case LUA_TNUMBER: return kTypeNumber;
        case LUA_TSTRING: return kTypeString;
        case LUA_TBOOLEAN: return kTypeBoolean;
        case LUA_TLIGHTUSERDATA: return kTypeHandle;
        default: return kTypeOther;
        }
    switch (pNative[iFirst + int(index)].iType)
    {
    case QelX::AIVariable::kTypeNil: return kTypeNil;
    case QelX::AIVariable::kTypeNumber: return kTypeNumber;
    case QelX::AIVariable::kTypeString: return kTypeString;
    case QelX::AIVariable::kTypeBoolean: return kTypeBoolean;
    case QelX::AIVariable::kTypeHandle: return kTypeHandle;
    default: return kTypeOther;
    }
}

float ScriptArguments::GetNumber(uint32 index) const
{
    return pState ? ScriptValues::LuaNumber(pState, iFirst + int(index)) : ScriptValues::NativeNumber(pNative[iFirst + int(index)]);
}

ScriptText ScriptArguments::GetText(uint32 index) const
{
    ScriptText text;
    text.pText = pState ? ScriptValues::LuaString(pState, iFirst + int(index), text.iLength)
                        : ScriptValues::NativeString(pNative[iFirst + int(index)], text.iLength);
    return text;
}

bool ScriptArguments::GetBoolean(uint32 index) const
{
    return pState ? ScriptValues::LuaBoolean(pState, iFirst + int(index)) : ScriptValues::NativeBoolean(pNative[iFirst + int(index)]);
}

uint64 ScriptArguments::GetHandle(uint32 index) const
{
    return pState ? ScriptValues::LuaHandle(pState, iFirst + int(index)) : ScriptValues::NativeHandle(pNative[iFirst + int(index)]);
}

void* ScriptArguments::GetTarget(uint32 index, uint8 kind) const
{
    return pState ? ScriptValues::LuaTarget(pState, iFirst + int(index), kind) : ScriptValues::NativeTarget(pNative[iFirst + int(index)], kind);
}

void ScriptArguments::ToNative(uint32 index, QelX::AIVariable& out) const
{
    if (!pState)
    {
        // A native value is passed on whole, whatever its type.
        out = pNative[iFirst + int(index)];
        return;
    }
    const int position = iFirst + int(index);
    // Choosing by actual type matters for strings: lua_tostring on a number would turn the stack
    // slot itself into a string.
    switch (GetType(index))
    {
    case kTypeNumber: out.SetNumberValue(float(lua_tonumber(pState, position))); break;
    // The text belongs to Lua, so `out` must not be used once the string may be collected.
    case kTypeString: out.SetStringValue(lua_tostring(pState, position)); break;
    case kTypeBoolean: out.SetBooleanValue(lua_toboolean(pState, position) != 0); break;
    case kTypeHandle: out.SetHandleValue(GetHandle(index)); break;
    default: out.SetNil(); break;
    }
}
}
