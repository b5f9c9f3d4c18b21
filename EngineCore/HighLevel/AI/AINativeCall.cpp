/*
 * Runs a native callback on behalf of Lua code. Call converts the Lua arguments into a fixed
 * array, invokes the callback through CallCatching and hands its outputs to Push one by one. The
 * callback's own return value says how many outputs to read, so it is brought into range first.
 */
#include "EngineCore/HighLevel/AI/AINativeCall.h"

#include "EngineCore/HighLevel/Scripting/ScriptArguments.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "EngineCore/LowLevel/Foundation/ForeignCall.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/QelX/AIVariable.h"

extern "C"
{
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
// What a plug-in's function throws ends at the boundary, as no result.
int CallCatching(QelX::AICallback callback, int count, const QelX::AIVariable* inputs, QelX::AIVariable* outputs)
{
    int written = 0;
    if (ForeignCall::Run([&] { written = callback(count, inputs, outputs); }))
        return written;
    Log::Warning(LogCategory::kScripting, "A native plug-in function failed with an exception");
    return 0;
}
}

int AINativeCall::Call(lua_State* state, QelX::AICallback callback, int skipped)
{
    if (!callback)
        return 0;
    const ScriptArguments arguments = ScriptArguments::FromLua(state, skipped);
    // Arguments beyond the arrays' size are dropped: with 40 given, the callback is told 32.
    const uint32 count = arguments.GetCount() < kMaxValues ? arguments.GetCount() : kMaxValues;
    QelX::AIVariable inputs[kMaxValues];
    QelX::AIVariable outputs[kMaxValues];
    for (uint32 i = 0; i < count; ++i)
        arguments.ToNative(i, inputs[i]);
    const int written = CallCatching(callback, int(count), inputs, outputs);
    // The sign is tested before the cast: -1 as unsigned would be a huge count and end up as 32
    // results.
    const uint32 results = written <= 0 ? 0 : (uint32(written) < kMaxValues ? uint32(written) : kMaxValues);
    int pushed = 0;
    // Counts just the values really pushed, because Lua takes the returned number as the count of
    // results on its stack.
    while (uint32(pushed) < results && Push(state, outputs[pushed]))
        ++pushed;
    return pushed;
}

bool AINativeCall::Push(lua_State* state, const QelX::AIVariable& value)
{
    switch (value.iType)
    {
    case QelX::AIVariable::kTypeNil: lua_pushnil(state); return true;
    case QelX::AIVariable::kTypeNumber: ScriptValues::PushNumber(state, value.fNumber); return true;
    case QelX::AIVariable::kTypeString: lua_pushstring(state, value.GetStringValue()); return true;
    case QelX::AIVariable::kTypeBoolean: lua_pushboolean(state, value.GetBooleanValue()); return true;
    // The handle's integer travels as the pointer's bits; nothing is dereferenced here.
    case QelX::AIVariable::kTypeHandle: lua_pushlightuserdata(state, reinterpret_cast<void*>(uintptr_t(value.iHandle))); return true;
    default: return false;
    }
}
}
