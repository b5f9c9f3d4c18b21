/*
 * Lets a script call a function that the host registered with the kernel. Lua and plug-ins enter
 * through separate faces, but both run CallClientFunction, which looks up the name, converts the
 * arguments to native values, runs the callback and passes its outputs to a results object. That
 * object alone knows whether a value is pushed on the Lua stack or written to an output slot.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_SystemClientCall.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"
#include "EngineCore/QelX/AIFunction.h"

extern "C"
{
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
// Where the host function's results go: pushed for Lua, written as outputs for plug-ins.
struct LuaResults
{
    lua_State* pState;

    // The index goes unused for Lua: a push lands on top of the stack, so results have to arrive
    // in ascending order and without gaps.
    void Nil(uint32) { ScriptValues::PushNil(pState); }
    void Number(uint32, float value) { ScriptValues::PushNumber(pState, value); }
    void Text(uint32, const char* text, uint32 length) { ScriptValues::PushString(pState, text, length); }
    void Boolean(uint32, bool value) { ScriptValues::PushBoolean(pState, value); }
    // The host's handle number as it is: it is the script's own handle handed back.
    void Handle(uint32, uint64 handle) { lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(handle))); }
};

struct NativeResults
{
    QelX::AIVariable* pOutputs;

    void Nil(uint32 index) { ScriptValues::SetNil(pOutputs[index]); }
    void Number(uint32 index, float value) { ScriptValues::SetNumber(pOutputs[index], value); }
    void Text(uint32 index, const char* text, uint32 length) { ScriptValues::SetString(pOutputs[index], text, length); }
    void Boolean(uint32 index, bool value) { ScriptValues::SetBoolean(pOutputs[index], value); }
    void Handle(uint32 index, uint64 handle) { pOutputs[index].SetHandleValue(handle); }
};

// Expects a non-null text and counts up to its first zero byte: "abc" gives 3.
uint32 Length(const char* text)
{
    uint32 length = 0;
    while (text[length])
        ++length;
    return length;
}

// `arguments` holds the name first, then the values for the host function.
template <typename Results>
int CallClientFunction(const ScriptArguments& arguments, Results results)
{
    const String name(arguments.GetCount() ? arguments.GetText(0).pText : "");
    const QelX::AIFunction* function = Kernel::GetInstance()->GetClientFunction(name);
    if (!function || !function->pCallback)
    {
        Log::WarningF(LogCategory::kScripting, "Could not find client function '%s'", LogName(name).GetBuffer());
        return 0;
    }
    constexpr uint32 kMax = AIScriptAPI_SystemClientCall::kMaxValues;
    QelX::AIVariable inputs[kMax];
    QelX::AIVariable outputs[kMax];
    // The name is not counted: 41 arguments leave 40 values, cut to 32. Testing for more than 1
    // first keeps the unsigned subtraction from wrapping when there are none.
    const uint32 count = arguments.GetCount() > 1 ? (arguments.GetCount() - 1 < kMax ? arguments.GetCount() - 1 : kMax) : 0;
    // An argument of another type is skipped but keeps its slot, so the values after it do not
    // shift.
    for (uint32 i = 0; i < count; ++i)
        if (arguments.GetType(i + 1) != ScriptArguments::kTypeOther)
            arguments.ToNative(i + 1, inputs[i]);
    const int written = function->pCallback(int(count), inputs, outputs);
    // A host function cannot make the script read past the slots it was given.
    const uint32 slots = written <= 0 ? 0 : (uint32(written) < kMax ? uint32(written) : kMax);
    uint32 converted = 0;
    for (; converted < slots; ++converted)
    {
        const QelX::AIVariable& value = outputs[converted];
        switch (value.iType)
        {
        case QelX::AIVariable::kTypeNil: results.Nil(converted); break;
        case QelX::AIVariable::kTypeNumber: results.Number(converted, value.fNumber); break;
        case QelX::AIVariable::kTypeString:
        {
            const char* text = value.GetStringValue();
            results.Text(converted, text, Length(text));
            break;
        }
        case QelX::AIVariable::kTypeBoolean: results.Boolean(converted, value.GetBooleanValue()); break;
        case QelX::AIVariable::kTypeHandle: results.Handle(converted, value.iHandle); break;
        // Stops at a type that cannot be handed on and reports only what went before: if the third
        // of five is unknown, the script gets two.
        default: return int(converted);
        }
    }
    return int(converted);
}

// The room is reserved before the host function runs, so a full stack means that it is not called
// at all.
int CallLua(lua_State* state)
{
    // Lua promises room for 20 values only.
    if (!lua_checkstack(state, int(AIScriptAPI_SystemClientCall::kMaxValues)))
        return 0;
    return CallClientFunction(ScriptArguments::FromLua(state, 0), LuaResults{state});
}

int CallNative(int count, const QelX::AIVariable* arguments, QelX::AIVariable* outputs)
{
    return CallClientFunction(ScriptArguments::FromNative(count, arguments, 0), NativeResults{outputs});
}
}

const ScriptRawFaces AIScriptAPI_SystemClientCall::kFaces{&CallLua, &CallNative};
}
