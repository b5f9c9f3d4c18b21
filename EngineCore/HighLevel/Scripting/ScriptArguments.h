#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

struct lua_State;

namespace QelX
{
struct AIVariable;
}

namespace Quorin::EngineCore
{
struct ScriptText;

// The trailing "..." arguments of a script function, from either face, read by the same rules as
// named arguments. Index 0 is the first argument of the run.
class ScriptArguments
{
public:
    enum Type : uint8
    {
        kTypeNil,
        kTypeNumber,
        kTypeString,
        kTypeBoolean,
        kTypeHandle,
        // Lua tables, functions, full userdata, threads; native values of unknown types.
        kTypeOther
    };

    static ScriptArguments FromLua(lua_State* state, int first);
    [[nodiscard]] static ScriptArguments FromNative(int count, const QelX::AIVariable* arguments, int first);

    [[nodiscard]] uint32 GetCount() const { return iCount; }
    [[nodiscard]] Type GetType(uint32 index) const;
    [[nodiscard]] float GetNumber(uint32 index) const;
    [[nodiscard]] ScriptText GetText(uint32 index) const;
    [[nodiscard]] bool GetBoolean(uint32 index) const;
    [[nodiscard]] uint64 GetHandle(uint32 index) const;
    // What the handle at `index` names when it is of `kind` in the current table; null for anything
    // else. One look at the value instead of its type, handle and target apart.
    [[nodiscard]] void* GetTarget(uint32 index, uint8 kind) const;
    // The argument as a plug-in sees it; strings point at the caller's text, other values are nil.
    void ToNative(uint32 index, QelX::AIVariable& out) const;

private:
    lua_State* pState = nullptr;
    const QelX::AIVariable* pNative = nullptr;
    // The first argument's Lua stack position, or its native index.
    int iFirst = 0;
    uint32 iCount = 0;
};
}
