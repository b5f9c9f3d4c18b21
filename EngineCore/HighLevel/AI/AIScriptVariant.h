#pragma once

#include "EngineCore/HighLevel/AI/AINativeValues.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"

namespace Quorin::EngineCore
{
// A script function's variant result ("vValue"): an engine variable given by its type, nil when
// there is none.
struct AIScriptVariant
{
    const AIVariable* pValue = nullptr;
};

namespace ScriptFaces
{
template <>
struct Result<AIScriptVariant>
{
    static void Push(lua_State* state, AIScriptVariant value)
    {
        if (value.pValue)
            AINativeValues::PushLua(state, *value.pValue);
        else
            ScriptValues::PushNil(state);
    }
    static void Set(QelX::AIVariable& out, AIScriptVariant value)
    {
        if (value.pValue)
            AINativeValues::ToNative(*value.pValue, out);
        else
            ScriptValues::SetNil(out);
    }
};
}
}
